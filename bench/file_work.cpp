// SPDX-License-Identifier: MIT
// The file work of one run and nothing else, the least a run could cost:
// CONFIG.TAG read, the tag file read twice, three new display files of
// about a picture's size written beside it, each synced, renamed over the
// old ones, and their directory synced. No lookup by the DOS rules, no
// check of who owns what, no lock, no console, nothing of the C++ library.
// bench/run times lumeko beside it, so what lumeko adds to the file work
// shows apart from what the file work itself costs.
//
//   file_work TAGFILE      in the directory of CONFIG.TAG

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

char block[128 * 1024];

bool read_whole(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !read_whole("CONFIG.TAG") || !read_whole(argv[1]) || !read_whole(argv[1])) {
        std::fprintf(stderr, "usage: file_work TAGFILE, beside CONFIG.TAG\n");
        return 2;
    }
    const char* const names[3] = {"TAGLINE.ASC", "TAGLINE.ANS", "TAGLINE.RIP"};
    int files[3];
    std::memset(block, 'x', 806);
    for (int& fd : files) {
        fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, block, 806) != 806) return 1;
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    for (const int fd : files)
        if (fsync(fd) != 0) return 1;
    for (int i = 0; i < 3; ++i) {
        char temporary[64];
        std::snprintf(temporary, sizeof temporary, ".file-work-%d-%d", static_cast<int>(getpid()), i);
        if (linkat(files[i], "", AT_FDCWD, temporary, AT_EMPTY_PATH) != 0 || rename(temporary, names[i]) != 0)
            return 1;
        close(files[i]);
    }
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || fsync(directory) != 0) return 1;
    close(directory);
    return 0;
}
