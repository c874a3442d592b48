// SPDX-License-Identifier: MIT
#pragma once
// splitmix64: tiny, and the same sequence from the same seed on every
// platform, which the standard library's distributions do not promise. The
// made-up tag files of the tests, the fuzz targets and the benchmarks come
// from it, so a failing case can be made again from its seed alone.

#include <cstddef>
#include <cstdint>

namespace lumeko_test {

struct Mixer {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

}  // namespace lumeko_test
