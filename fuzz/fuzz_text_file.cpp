// SPDX-License-Identifier: MIT
// Arbitrary bytes through the text-file reader: it must never crash, never
// read after a Ctrl-Z, and split lines and fields exactly as the plain
// statement of the rules does.

#include <cstdint>
#include <string>

#include "channel_checks.h"
#include "fuzz_input.h"

using namespace lumeko_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    input.set(bytes);
    if (refused_as_utf32(input, bytes)) return 0;
    const ReferenceLines expected = reference_file_lines(bytes);
    check_lines(input, expected);
    check_fields(input, bytes);
    // The counting pass counts exactly the lines with text read_line gives,
    // and the fetch pass, with its shortcut through the counted line ends,
    // reaches the first, the middle and the last ones.
    const std::uint64_t taglines = expected.tagline_count();
    check_passes(input, expected, {1, taglines / 2, taglines > 0 ? taglines - 1 : 0, taglines});
    return 0;
}
