// SPDX-License-Identifier: MIT
// How many taglines of a tag file reach callers with a question mark: a
// UTF-8 tagline holding a character the conversion to code page 437 can
// show no other way. One row a file: its name, its taglines (the lines with
// text), how many of them show a "?" so, and the share in percent.
//
//   unshown TAGFILE...

#include <cstdio>
#include <fstream>
#include <string>

#include "dos/code_page_437.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: unshown TAGFILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "unshown: cannot read %s\n", argv[i]);
            return 1;
        }
        unsigned long taglines = 0;
        unsigned long unshown = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            ++taglines;
            if (!lumeko::converted_to_code_page_437(line).unshown.empty()) ++unshown;
        }
        std::printf("%s\t%lu\t%lu\t%.1f%%\n", argv[i], taglines, unshown,
                    taglines == 0 ? 0.0 : 100.0 * static_cast<double>(unshown) / static_cast<double>(taglines));
    }
    return 0;
}
