#pragma once
// The random draw that picks the line of the day: a 24-bit linear
// congruential generator seeded from the time of day. Its arithmetic is
// fixed to the bit, so two runs that read the same time of day choose the
// same line of the same tag file.

#include <cstdint>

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

class RandomGenerator {
public:
    static constexpr std::uint32_t kStartState = 0x050000;

    // Bits 8 to 23 of the state come from the time of day; bits 0 to 7 are
    // kept.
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
