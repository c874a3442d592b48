// Arbitrary CONFIG.TAG contents: either three paths, exactly the first
// three fields, or the error trap; never a crash or a partial answer.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "run/configuration.h"
#include "run/error_trap.h"

using namespace lumeko_fuzz;

namespace {

// CONFIG.TAG is read from the current directory: give the target one of
// its own, in memory where the system has a tmpfs.
void enter_scratch_directory() {
    static bool entered = false;
    if (entered) return;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/lumeko-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    entered = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_scratch_directory();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FILE* out = std::fopen(lumeko::kConfigurationFile, "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
        std::abort();

    const Split expected = reference_fields(bytes);
    const bool has_three = expected.items.size() >= 3;
    lumeko::RunState state;
    lumeko::TextFile file;
    try {
        lumeko::read_configuration(state, file);
    } catch (const lumeko::RunFailure&) {
        if (has_three) oracle_failed("three fields, yet a failure");
        return 0;
    }
    if (!has_three) oracle_failed("fewer than three fields, yet no failure");
    if (state.AsciiPath != expected.items[0] || state.AnsiPath != expected.items[1] ||
        state.RipPath != expected.items[2])
        oracle_failed("paths differ from the fields");
    return 0;
}
