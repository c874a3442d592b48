// SPDX-License-Identifier: MIT
// Arbitrary CONFIG.TAG contents: either a path for each display file,
// exactly the first fields in order, or the error trap; never a crash or a
// partial answer.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "fuzz_input.h"
#include "phases/configuration.h"
#include "phases/display_files.h"

using namespace lumeko_fuzz;

namespace {

// CONFIG.TAG is read from the current directory: the target has one of
// its own, but only while it runs an input. libFuzzer reads the corpus
// between inputs, from paths that may be relative to where it started.
class InScratchDirectory {
public:
    InScratchDirectory() {
        static const int started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (started_in < 0 || chdir(scratch_directory().c_str()) != 0) std::abort();
        started_in_ = started_in;
    }
    ~InScratchDirectory() {
        if (fchdir(started_in_) != 0) std::abort();
    }
    InScratchDirectory(const InScratchDirectory&) = delete;
    InScratchDirectory& operator=(const InScratchDirectory&) = delete;

private:
    int started_in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InScratchDirectory scratch;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FILE* out = std::fopen(lumeko::kConfigurationFile, "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) std::abort();

    const ReferenceFields expected = reference_fields(bytes);
    const bool has_all = expected.items.size() >= lumeko::kDisplayFileCount;
    lumeko::RunState state;
    lumeko::TextReader file;
    lumeko::DisplaySet display;
    try {
        lumeko::read_configuration(state, file, display);
    } catch (const lumeko::RunFailure&) {
        if (has_all) oracle_failed("a field for each display file, yet a failure");
        return 0;
    }
    if (!has_all) oracle_failed("fewer fields than display files, yet no failure");
    for (std::size_t row = 0; row < lumeko::kDisplayFileCount; ++row)
        if (state.DisplayPaths[row].Path != expected.items[row]) oracle_failed("paths differ from the fields");
    return 0;
}
