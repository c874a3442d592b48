// SPDX-License-Identifier: MIT
// The file work of one run and nothing else, the least a run could cost:
// CONFIG.TAG read, the tag file read twice, a new display file of about a
// picture's size written for each line of CONFIG.TAG, each synced, renamed
// over the old ones, and their directory synced. No lookup by the DOS rules, no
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

// The bytes of the last block read, as a CONFIG.TAG is one block.
ssize_t read_whole(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t last = 0;
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) last = got;
    close(fd);
    return last;
}

// The display names, one a line, each ended in place; plain names with CR
// LF ends are all the benchmarks' CONFIG.TAG holds.
constexpr int kMostNames = 16;
char configuration[4096];
int names_in(const char* bytes, ssize_t size, const char* (&names)[kMostNames]) {
    if (size < 0 || static_cast<std::size_t>(size) >= sizeof configuration) return 0;
    std::memcpy(configuration, bytes, static_cast<std::size_t>(size));
    configuration[size] = '\0';
    int count = 0;
    for (char* line = std::strtok(configuration, "\r\n"); line && count < kMostNames;
         line = std::strtok(nullptr, "\r\n"))
        names[count++] = line;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const char* names[kMostNames];
    const int count = argc == 2 ? names_in(block, read_whole("CONFIG.TAG"), names) : 0;
    if (count == 0 || read_whole(argv[1]) < 0 || read_whole(argv[1]) < 0) {
        std::fprintf(stderr, "usage: file_work TAGFILE, beside CONFIG.TAG\n");
        return 2;
    }
    int files[kMostNames];
    std::memset(block, 'x', 806);
    for (int i = 0; i < count; ++i) {
        int& fd = files[i];
        fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, block, 806) != 806) return 1;
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    for (int i = 0; i < count; ++i)
        if (fsync(files[i]) != 0) return 1;
    for (int i = 0; i < count; ++i) {
        char temporary[64];
        std::snprintf(temporary, sizeof temporary, ".file-work-%d-%d", static_cast<int>(getpid()), i);
        if (linkat(files[i], "", AT_FDCWD, temporary, AT_EMPTY_PATH) != 0 || rename(temporary, names[i]) != 0) return 1;
        close(files[i]);
    }
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || fsync(directory) != 0) return 1;
    close(directory);
    return 0;
}
