// SPDX-License-Identifier: MIT
#pragma once
// The random draw that picks the line of the day: a 24-bit linear
// congruential generator, its whole state seeded from the system's random
// source, so that every state and so every line is equally likely at any
// time of day. Its arithmetic is fixed to the bit: seeded alike, two runs
// choose the same line of the same tag file.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lumeko {

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

// The local time of day from the system clock, hundredths taken from the
// sub-second part.
TimeOfDay read_clock();

// Fills the bytes with unpredictable ones; false when it has none to give.
using RandomSource = std::function<bool(unsigned char* into, std::size_t size)>;
// The time of day, asked for only when the random source has failed.
using Clock = std::function<TimeOfDay()>;

class RandomGenerator {
public:
    static constexpr std::uint32_t kStartState = 0x050000;

    // All 24 bits of the state from three bytes of the source, the first
    // the highest. Without them, seed_random(clock()): a run never fails or
    // waits for want of randomness. The clock is read only then, so a run
    // with random bytes never looks at the time zone.
    void seed_from_source(const RandomSource& source, const Clock& clock);
    // Bits 8 to 23 of the state come from the time of day; bits 0 to 7 are
    // kept. Only 2^16 states follow from it, so it is the fallback.
    void seed_random(const TimeOfDay& time);
    // Advances the state once; the draw r is the new state / 2^24.
    std::uint32_t draw_state();
    // Draws once and picks a line: line_for_state of the new state.
    std::uint64_t draw_line_number(std::uint64_t count);
    // floor(r * count) + 1 for r = state / 2^24, exactly, for any count:
    // 1 <= result <= count (1 for a count of 0).
    static std::uint64_t line_for_state(std::uint32_t state, std::uint64_t count);
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_ = kStartState;
};

}  // namespace lumeko
