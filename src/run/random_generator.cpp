#include "run/random_generator.h"

namespace lumeko {

TimeOfDay read_clock() { return {}; }
void RandomGenerator::seed_random(const TimeOfDay&) {}
std::uint32_t RandomGenerator::draw_state() { return state_; }
std::uint64_t RandomGenerator::draw_line_number(std::uint64_t) { return 1; }

}  // namespace lumeko
