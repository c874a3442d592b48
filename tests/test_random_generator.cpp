// SPDX-License-Identifier: MIT
// The draw, to the bit: values worked out by hand from the generator's
// arithmetic, the seed from the random source or, without it, the time of
// day, and the fairness of the line pick over all 2^24 states.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "phases/random_generator.h"

namespace {

using lumeko::RandomGenerator;
using lumeko::TimeOfDay;

struct Draw {
    const char* when;
    TimeOfDay time;
    std::uint32_t seeded;  // state after seeding from the start state 0x050000
    std::uint32_t drawn;   // state after the first draw
    std::uint64_t line_of_5;
};

// Worked by hand. Seeding: t = hundredths since midnight / 100 as a float,
// widened; the XOR of the double's two top 16-bit words becomes bits 8-23.
// Drawing: S = (S * 0xFD43FD + 0xC39EC3) mod 2^24; line = floor(S * N / 2^24) + 1.
const Draw kDraws[] = {
    // t = 0.0: every bit 0, so S = 0x000000; the draw gives the increment,
    // 0xC39EC3 = 12820163; 12820163 * 5 / 2^24 = 3.82, line 4.
    {"midnight", {0, 0, 0, 0}, 0x000000, 0xC39EC3, 4},
    // 8639999 / 100 = 86399.99, float step 2^-7 above 2^16: 11059198.72
    // steps round to 11059199 = 0xA8BFFF, 86399.9921875. Double: exponent
    // 0x40F, fraction 0x28BFFF << 29, bits 0x40F517FF E0000000; 0x40F5 ^
    // 0x17FF = 0x570A. 0x570A00 * 0xFD43FD + 0xC39EC3 mod 2^24 = 0x6680C3
    // = 6717635; * 5 / 2^24 = 2.002, line 3.
    {"last hundredth of the day", {23, 59, 59, 99}, 0x570A00, 0x6680C3, 3},
    // 43200 = 0xA8C0 exactly: exponent 0x40E, bits 0x40E51800 00000000;
    // 0x40E5 ^ 0x1800 = 0x58E5. Drawn 0x8CEFC3 = 9236419; * 5 / 2^24 =
    // 2.75, line 3.
    {"noon", {12, 0, 0, 0}, 0x58E500, 0x8CEFC3, 3},
    // 0.49 as a float is 0x3EFAE148 (rounded up, 0.49000000954); widened,
    // bits 0x3FDF5C29 00000000; 0x3FDF ^ 0x5C29 = 0x63F6. Skipping the
    // float would give 0x3FDF5C28... and 0x63F7. Drawn 0xEFBCC3 =
    // 15711427; * 5 / 2^24 = 4.68, line 5.
    {"half a second past midnight, single precision matters", {0, 0, 0, 49}, 0x63F600, 0xEFBCC3, 5},
};

TEST(RandomGenerator, DrawsWorkedOutByHand) {
    for (const Draw& d : kDraws) {
        RandomGenerator random;
        ASSERT_EQ(random.state(), 0x050000u);
        random.seed_random(d.time);
        EXPECT_EQ(random.state(), d.seeded) << d.when;
        // The same time of day again: the same line of the same file.
        for (int run = 0; run < 2; ++run) {
            RandomGenerator again;
            again.seed_random(d.time);
            again.draw_state();
            EXPECT_EQ(again.state(), d.drawn) << d.when;
        }
        EXPECT_EQ(random.draw_line_number(5), d.line_of_5) << d.when;
        EXPECT_EQ(random.state(), d.drawn) << d.when;
    }
}

TEST(RandomGenerator, SeedingKeepsTheLowByte) {
    RandomGenerator random;
    random.draw_state();  // 0x050000 * 0xFD43FD + 0xC39EC3: low byte 0xC3
    random.seed_random({12, 0, 0, 0});
    EXPECT_EQ(random.state(), 0x58E5C3u);
}

// Without the system's random bytes (early in boot, say) the run seeds
// from the time of day exactly as seed_random does, even when the source
// wrote something before giving up.
TEST(RandomGenerator, SeedFallsBackOnTheTimeOfDayWhenTheSourceFails) {
    struct Failing {
        const char* name;
        lumeko::RandomSource source;
    };
    const Failing failing[] = {
        {"no bytes", [](unsigned char*, std::size_t) { return false; }},
        {"bytes written, then a failure",
         [](unsigned char* into, std::size_t size) {
             std::fill(into, into + size, 0xA5);
             return false;
         }},
    };
    for (const Failing& f : failing) {
        for (const Draw& d : kDraws) {
            RandomGenerator random;
            random.seed_from_source(f.source, [&] { return d.time; });
            EXPECT_EQ(random.state(), d.seeded) << f.name << ", " << d.when;
        }
    }
}

// Three bytes from the source are the whole state, the first the highest,
// and the clock is not even read.
TEST(RandomGenerator, SeedFromTheSourceSetsAll24Bits) {
    struct Case {
        std::array<unsigned char, 3> bytes;
        std::uint32_t state;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00}, 0x000000}, {{0xFF, 0xFF, 0xFF}, 0xFFFFFF},
        {{0x12, 0x34, 0x56}, 0x123456}, {{0x00, 0x00, 0x01}, 0x000001},  // the low byte the time of day never sets
        {{0x80, 0x00, 0x00}, 0x800000},
    };
    for (const Case& c : cases) {
        for (const Draw& d : kDraws) {
            std::size_t asked = 0;
            bool clock_read = false;
            RandomGenerator random;
            random.seed_from_source(
                [&](unsigned char* into, std::size_t size) {
                    asked = size;
                    std::copy_n(c.bytes.begin(), std::min(size, c.bytes.size()), into);
                    return true;
                },
                [&] {
                    clock_read = true;
                    return d.time;
                });
            EXPECT_EQ(asked, 3u);
            EXPECT_FALSE(clock_read) << d.when;
            EXPECT_EQ(random.state(), c.state) << d.when;
        }
    }
}

// Every state comes round once before the first repeats, so over a day of
// runs no line is out of reach.
TEST(RandomGenerator, VisitsAllStatesInOnePeriod) {
    RandomGenerator random;
    std::vector<bool> seen(1u << 24);
    for (std::uint32_t n = 0; n < (1u << 24); ++n) {
        const std::uint32_t s = random.draw_state();
        ASSERT_FALSE(seen[s]) << "state " << s << " again after " << n << " draws";
        seen[s] = true;
    }
    EXPECT_EQ(random.state(), RandomGenerator::kStartState);
}

TEST(RandomGenerator, EveryLineHasTheSameShareOfStatesWithinOne) {
    for (std::uint64_t count : {1u, 3u, 5u, 7u, 1000u, (1u << 24) - 1}) {
        // Indexed by line number: every count here fits a 32-bit size_t.
        std::vector<std::uint32_t> states_per_line(static_cast<std::size_t>(count) + 1);
        for (std::uint32_t s = 0; s < (1u << 24); ++s) {
            const std::uint64_t line = RandomGenerator::line_for_state(s, count);
            ASSERT_GE(line, 1u);
            ASSERT_LE(line, count);
            ++states_per_line[static_cast<std::size_t>(line)];
        }
        std::uint32_t fewest = UINT32_MAX, most = 0;
        for (std::size_t line = 1; line <= count; ++line) {
            fewest = std::min(fewest, states_per_line[line]);
            most = std::max(most, states_per_line[line]);
        }
        EXPECT_LE(most - fewest, 1u) << count << " lines";
    }
}

TEST(RandomGenerator, LinePickIsExactForHugeCounts) {
    struct Case {
        std::uint32_t state;
        std::uint64_t count;
        std::uint64_t line;
    };
    // floor(state * count / 2^24) + 1 in exact arithmetic; the first two
    // overflow a plain 64-bit product.
    const Case cases[] = {
        {0xFFFFFF, UINT64_MAX, 18446742974197923840u},
        {0xABCDEF, (std::uint64_t{1} << 45) + 12345, 23612620808285u},
        {0x800000, 3, 2},
        {1, 1u << 24, 2},
        {0, 0, 1},  // an empty tag file still draws line 1, which then fails
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RandomGenerator::line_for_state(c.state, c.count), c.line) << c.state << " of " << c.count;
    }
}

#ifndef _WIN32
// The clock gives the local time of day, not UTC: without random bytes, a
// BBS in another time zone gets its own line of the day. (Windows takes
// the zone from its settings, not from TZ.)
TEST(ReadClock, GivesLocalTime) {
    const char* saved = std::getenv("TZ");
    const std::string saved_tz = saved ? saved : "";
    auto minutes_in = [](const char* zone) {
        setenv("TZ", zone, 1);
        const TimeOfDay t = lumeko::read_clock();
        EXPECT_GE(t.hours, 0);
        EXPECT_LE(t.hours, 23);
        EXPECT_GE(t.hundredths, 0);
        EXPECT_LE(t.hundredths, 99);
        return t.hours * 60 + t.minutes;
    };
    int difference = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {  // a minute may turn in between
        const int utc = minutes_in("UTC0");
        const int east = minutes_in("<+0530>-5:30");
        difference = ((east - utc) % 1440 + 1440) % 1440;
        if (difference == 330) break;
    }
    if (saved) {
        setenv("TZ", saved_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    EXPECT_EQ(difference, 330);
}
#endif

}  // namespace
