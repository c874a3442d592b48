// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets share: the input bytes as a file the text
// reader can open (an in-memory file, so no disk is worn), a scratch
// directory that goes with the process, and independent, whole-buffer
// statements of the line and field rules to check the buffered reader
// against (the line rules are the tests' own, in support/line_reference.h).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/line_reference.h"

namespace lumeko_fuzz {

using lumeko_reference::reference_file_lines;
using lumeko_reference::reference_lines;
using lumeko_reference::ReferenceLines;

constexpr std::size_t kLongest = lumeko_reference::kLongestText;

// The data is everything before the first Ctrl-Z.
inline std::string data_of(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

// The fields read_field gives.
struct ReferenceFields {
    std::vector<std::string> items;
    bool too_long = false;  // reading stops with a failure after items
};

inline std::string trimmed_field(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline ReferenceFields reference_fields(const std::string& bytes) {
    if (lumeko_reference::starts_as_utf32(bytes)) return {};  // refused: nothing is read
    const std::string data = data_of(lumeko_reference::reference_text_of(bytes));
    ReferenceFields out;
    std::size_t pos = lumeko_reference::byte_order_mark_length(data);
    auto skip_spaces = [&] {
        while (pos < data.size() && data[pos] == ' ') ++pos;
    };
    // A CR LF, a CR or an LF, if one is there.
    auto skip_line_end = [&] {
        if (pos < data.size() && data[pos] == '\r') ++pos;
        else if (pos < data.size() && data[pos] == '\n') ++pos;
        else return;
        if (data[pos - 1] == '\r' && pos < data.size() && data[pos] == '\n') ++pos;
    };
    for (;;) {
        skip_spaces();
        if (pos >= data.size()) return out;
        std::string text;
        if (data[pos] == '"') {
            std::size_t close = data.find('"', pos + 1);
            std::string inside = data.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
            for (char c : inside)
                if (c != '\0') text += c;
            if (inside.size() > kLongest) {
                out.too_long = true;
                return out;
            }
            if (close == std::string::npos) {
                out.items.push_back(text);
                return out;
            }
            pos = close + 1;
            skip_spaces();
            if (pos < data.size() && data[pos] == ',') ++pos;
            else skip_line_end();
            out.items.push_back(text);
            continue;
        }
        std::size_t length = 0;  // every byte of the field, the NULs too
        while (pos < data.size()) {
            if (data[pos] == '\r' || data[pos] == '\n') {
                skip_line_end();
                break;
            }
            const char c = data[pos++];
            if (c == ',') break;
            ++length;
            if (c != '\0') text += c;
        }
        if (length > kLongest) {
            out.too_long = true;
            return out;
        }
        out.items.push_back(trimmed_field(text));
    }
}

// A directory of the target's own for the files it writes, in memory where
// the system has a tmpfs. It goes, with whatever is in it, when the process
// exits or an oracle fails; only a crash inside the code under test leaves
// it behind.
inline std::string& scratch_path() {
    static std::string path;
    return path;
}

inline void remove_scratch_directory() {
    std::string& path = scratch_path();
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    path.clear();
}

inline const std::string& scratch_directory() {
    std::string& path = scratch_path();
    if (path.empty()) {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/lumeko-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        std::atexit(remove_scratch_directory);
    }
    return path;
}

// The fuzz input as a file of its own in the scratch directory, rewritten
// for each input: a real file, since lumeko looks its paths up one
// directory at a time and a descriptor's /proc link leads nowhere there.
class InputFile {
public:
    InputFile() : path_(scratch_directory() + "/INPUT.TXT") {}
    void set(const std::string& bytes) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) std::abort();
        if (!bytes.empty() && pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        close(fd);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

[[noreturn]] inline void oracle_failed(const char* what) {
    std::fprintf(stderr, "oracle: %s\n", what);
    remove_scratch_directory();
    std::abort();
}

}  // namespace lumeko_fuzz
