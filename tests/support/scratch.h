#pragma once
// Shared test fixtures: a scratch directory that disappears after the test,
// and one way to run the built lumeko in it and see what it did.

#include <functional>
#include <string>
#include <vector>

namespace lumeko_test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;  // "" and a test failure if missing
    bool exists(const std::string& name) const;
    void make_dir(const std::string& name) const;
    // Names in the directory (sorted, without . and ..), to spot stray files.
    std::vector<std::string> listing(const std::string& subdir = "") const;

private:
    std::string path_;
};

struct RunResult {
    std::string out;  // everything the program wrote to standard output
    int status = -1;  // exit status, or 128 + signal number if killed
};

struct RunOptions {
    // Bytes a file may grow to (RLIMIT_FSIZE, with SIGXFSZ ignored), so a
    // write fails the way it does on a full disk; negative for no limit.
    long long file_size_limit = -1;
    // Called in the parent once the child has started (to send signals).
    std::function<void(int pid)> while_running;
};

// Runs the built program with its working directory in dir, standard input
// from /dev/null and standard output into a pipe.
RunResult run_lumeko(const ScratchDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace lumeko_test
