// SPDX-License-Identifier: MIT
#include "phases/random_generator.h"

#include "platform/system.h"

#include <cstring>

namespace lumeko {

namespace {

constexpr std::uint32_t kStateMask = 0xFFFFFF;  // 24 bits
constexpr unsigned kStateBits = 24;
constexpr std::uint32_t kMultiplier = 0xFD43FD;
constexpr std::uint32_t kIncrement = 0xC39EC3;

// The 16 bits the time of day puts into the state: the seconds since
// midnight, with hundredths, as a single-precision number, widened to
// double precision and its two most significant 16-bit words XORed.
std::uint32_t time_bits(const TimeOfDay& time) {
    const std::int32_t hundredths_since_midnight = ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 100 +
                                                   time.hundredths;
    // Below 2^24, so exact as a float; the float division then rounds the
    // true quotient once, to single precision.
    const float seconds = static_cast<float>(hundredths_since_midnight) / 100.0f;
    const double widened = seconds;
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof widened, "double is 64 bits");
    std::memcpy(&bits, &widened, sizeof bits);
    return static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
}

}  // namespace

TimeOfDay read_clock() {
    const platform::LocalTime now = platform::local_time_of_day();
    // A leap second (60) is still the last second of the minute here, so
    // the seed stays inside the day.
    return {now.hours, now.minutes, now.seconds > 59 ? 59 : now.seconds, now.hundredths};
}

void RandomGenerator::seed_from_source(const RandomSource& source, const Clock& clock) {
    unsigned char bytes[3] = {};
    if (!source(bytes, sizeof bytes)) {
        seed_random(clock());
        return;
    }
    state_ = (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
}

void RandomGenerator::seed_random(const TimeOfDay& time) { state_ = (state_ & 0xFF) | (time_bits(time) << 8); }

std::uint32_t RandomGenerator::draw_state() {
    // 32-bit arithmetic wraps modulo 2^32, a multiple of 2^24, so the mask
    // leaves exactly the state modulo 2^24.
    state_ = (state_ * kMultiplier + kIncrement) & kStateMask;
    return state_;
}

std::uint64_t RandomGenerator::draw_line_number(std::uint64_t count) { return line_for_state(draw_state(), count); }

std::uint64_t RandomGenerator::line_for_state(std::uint32_t state, std::uint64_t count) {
    // floor(state * count / 2^24) without overflow for any 64-bit count:
    // split count at bit 24 so each partial product stays below 2^64.
    const std::uint64_t s = state;
    const std::uint64_t high = count >> kStateBits;
    const std::uint64_t low = count & kStateMask;
    return s * high + ((s * low) >> kStateBits) + 1;
}

}  // namespace lumeko
