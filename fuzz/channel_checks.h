// SPDX-License-Identifier: MIT
#pragma once
// The text reader and the tag file's two passes held against the plain
// statement of the rules, for the fuzz targets that make a tag file: every
// line, every field, and the count with a fetch of chosen lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"
#include "fuzz_input.h"

namespace lumeko_fuzz {

// Every line, then a read past the end, which must fail and leave the file
// ended.
inline void check_lines(const InputFile& input, const ReferenceLines& expected) {
    lumeko::TextReader file;
    file.open_for_reading(input.path());
    std::size_t count = 0;
    try {
        while (!file.at_end_of_file()) {
            const std::string line = file.read_line();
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

// A file that starts as UTF-32 is refused as it is opened.
inline bool refused_as_utf32(const InputFile& input, const std::string& bytes) {
    if (!lumeko_reference::starts_as_utf32(bytes)) return false;
    lumeko::TextReader file;
    try {
        file.open_for_reading(input.path());
    } catch (const lumeko::RunFailure&) {
        return true;
    }
    oracle_failed("a UTF-32 file was read");
}

inline void check_fields(const InputFile& input, const std::string& bytes) {
    const ReferenceFields expected = reference_fields(bytes);
    lumeko::TextReader file;
    file.open_for_reading(input.path());
    std::size_t count = 0;
    try {
        while (const std::optional<std::string> field = file.read_field()) {
            if (count >= expected.items.size() || *field != expected.items[count]) oracle_failed("field differs");
            ++count;
        }
        if (expected.too_long) oracle_failed("a field too long was read");
    } catch (const lumeko::RunFailure&) {
        if (!expected.too_long) oracle_failed("a field failed that should be read");
    }
    if (count != expected.items.size()) oracle_failed("field count differs");
}

// The two passes as a run makes them: count the taglines, then fetch each
// wanted one from the nearest remembered line end.
inline void check_passes(const InputFile& input, const ReferenceLines& expected,
                         const std::vector<std::uint64_t>& wanted) {
    lumeko::TextReader file;
    lumeko::TagFilePasses passes;
    file.open_for_reading(input.path());
    std::uint64_t count = 0;
    try {
        count = passes.count_taglines(file);
    } catch (const lumeko::RunFailure&) {
        if (!expected.too_long) oracle_failed("counting failed on a good file");
        return;
    }
    file.close_file();
    if (expected.too_long || count != expected.tagline_count()) oracle_failed("count differs");
    const std::vector<std::string> taglines = expected.taglines();
    for (const std::uint64_t number : wanted) {
        if (number == 0 || number > count) continue;
        file.open_for_reading(input.path());
        const std::string line = passes.fetch_tagline(file, number);
        file.close_file();
        if (line != taglines[number - 1]) oracle_failed("fetched tagline differs");
    }
}

}  // namespace lumeko_fuzz
