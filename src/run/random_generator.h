#pragma once
// The random draw that picks the line of the day: a 24-bit linear
// congruential generator seeded from the time of day.

#include <cstdint>

namespace lumeko {

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

// The local time of day, from the system clock.
TimeOfDay read_clock();

class RandomGenerator {
public:
    void seed_random(const TimeOfDay& time);
    // Advances the state once; the draw r is state / 2^24.
    std::uint32_t draw_state();
    // floor(r * count) + 1, without rounding.
    std::uint64_t draw_line_number(std::uint64_t count);
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_ = 0x050000;
};

}  // namespace lumeko
