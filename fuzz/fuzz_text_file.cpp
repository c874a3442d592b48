// SPDX-License-Identifier: MIT
// Arbitrary bytes through the text-file reader: it must never crash, never
// read after a Ctrl-Z, and split lines and fields exactly as the plain
// statement of the rules does.

#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "run/error_trap.h"
#include "run/tag_file_passes.h"
#include "run/text_file.h"

using namespace lumeko_fuzz;

namespace {

void check_lines(const InputFile& input, const std::string& bytes) {
    const ReferenceLines expected = reference_lines(bytes);
    lumeko::TextFile file;
    file.open_for_reading(input.path());
    std::size_t count = 0;
    try {
        while (!file.at_end_of_file()) {
            std::string line = file.read_line();
            if (count >= expected.texts.size() || line != expected.texts[count]) oracle_failed("line differs");
            ++count;
        }
    } catch (const lumeko::RunFailure&) {
        if (!expected.too_long || count != expected.texts.size()) oracle_failed("unexpected line failure");
        return;
    }
    if (expected.too_long || count != expected.texts.size()) oracle_failed("line count differs");
    bool failed = false;
    try {
        file.read_line();
    } catch (const lumeko::RunFailure&) {
        failed = true;
    }
    if (!failed || !file.at_end_of_file()) oracle_failed("reading past the end must fail and stay ended");
}

void check_fields(const InputFile& input, const std::string& bytes) {
    const ReferenceFields expected = reference_fields(bytes);
    lumeko::TextFile file;
    file.open_for_reading(input.path());
    std::size_t count = 0;
    try {
        for (;;) {
            std::string field = file.read_field();
            if (count >= expected.items.size() || field != expected.items[count]) oracle_failed("field differs");
            ++count;
        }
    } catch (const lumeko::RunFailure&) {
        if (count != expected.items.size()) oracle_failed("field count differs");
    }
}

// The counting pass counts exactly the lines read_line gives, and the
// fetch pass, with its shortcut through the counted line ends, reaches
// every one of them.
void check_counting_and_fetch(const InputFile& input, const std::string& bytes) {
    const ReferenceLines expected = reference_lines(bytes);
    lumeko::TextFile file;
    lumeko::TagFilePasses passes;
    file.open_for_reading(input.path());
    std::uint64_t count = 0;
    try {
        count = passes.count_lines(file);
    } catch (const lumeko::RunFailure&) {
        if (!expected.too_long) oracle_failed("counting failed on a good file");
        return;
    }
    file.close_all_files();
    if (expected.too_long || count != expected.count()) oracle_failed("count differs");
    for (std::uint64_t wanted : {std::uint64_t{1}, count / 2, count > 0 ? count - 1 : 0, count}) {
        if (wanted == 0 || wanted > count) continue;
        file.open_for_reading(input.path());
        const std::string line = passes.fetch_line(file, wanted);
        file.close_file();
        if (line != expected.texts[wanted - 1]) oracle_failed("fetched line differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    input.set(bytes);
    check_lines(input, bytes);
    check_fields(input, bytes);
    check_counting_and_fetch(input, bytes);
    return 0;
}
