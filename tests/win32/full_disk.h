// SPDX-License-Identifier: MIT
#pragma once
// The full disk that full_disk_double.cpp links in place of the system's.

#include <cstddef>

namespace lumeko_test {

inline constexpr std::size_t kRoomEnough = ~std::size_t{0};
// Bytes the disk still takes before a write fails.
extern std::size_t disk_room;

}  // namespace lumeko_test
