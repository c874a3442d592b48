// SPDX-License-Identifier: MIT
// Writes a tag file of the kind sysops collect: CR LF taglines of 20 to 79
// bytes, made of words, the same bytes every time for the same seed; with
// --lf, the same taglines as a Unix editor saves them, LF ended.
//
//   make_tagfile [--lf] SEED LINES OUTPUT
//   make_tagfile [--lf] SEED --bytes N OUTPUT   (as many whole lines as fit in N bytes)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/mixer.h"

namespace {

using lumeko_test::Mixer;

// clang-format off
const char* const kWords[] = {
    "modem",  "BBS",     "sysop",   "caller",  "baud",   "ANSI",  "door",   "echo",
    "netmail", "FidoNet", "upload",  "download", "ZMODEM", "node",  "ratio",  "carrier",
    "lost",   "the",     "a",       "is",      "my",     "your",  "never",  "always",
    "hang",   "up",      "on",      "at",      "2400",   "14.4k", "RIP",    "tagline",
    "coffee", "midnight", "phone",  "bill",    "busy",   "signal", "of",    "and",
    "why",    "does",    "it",      "work",    "again",  "QWK",   "packet", "offline",
};
// clang-format on
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string make_tagline(Mixer& mix) {
    const std::size_t length = 20 + mix.below(60);  // 20 to 79 bytes
    std::string line;
    while (line.size() < length) {
        if (!line.empty()) line += ' ';
        line += kWords[mix.below(kWordCount)];
    }
    line.resize(length);
    if (line.back() == ' ') line.back() = '!';
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const bool lf_only = argc > 1 && std::strcmp(argv[1], "--lf") == 0;
    if (lf_only) {
        --argc;
        ++argv;
    }
    bool by_bytes = argc == 5 && std::strcmp(argv[2], "--bytes") == 0;
    if (argc != 4 && !by_bytes) {
        std::fprintf(stderr,
                     "usage: make_tagfile [--lf] SEED LINES OUTPUT | make_tagfile [--lf] SEED --bytes N OUTPUT\n");
        return 2;
    }
    Mixer mix{std::strtoull(argv[1], nullptr, 10)};
    const std::uint64_t goal = std::strtoull(argv[by_bytes ? 3 : 2], nullptr, 10);
    std::FILE* out = std::fopen(argv[by_bytes ? 4 : 3], "wb");
    if (out == nullptr) {
        std::perror(argv[by_bytes ? 4 : 3]);
        return 1;
    }
    std::uint64_t lines = 0, bytes = 0;
    for (;;) {
        std::string line = make_tagline(mix);
        line += lf_only ? "\n" : "\r\n";
        if (by_bytes ? bytes + line.size() > goal : lines == goal) break;
        std::fwrite(line.data(), 1, line.size(), out);
        bytes += line.size();
        ++lines;
    }
    if (std::fclose(out) != 0) {
        std::perror("write");
        return 1;
    }
    return 0;
}
