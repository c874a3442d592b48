// SPDX-License-Identifier: MIT
// Named temporaries on Linux: the process id and the boot in the name, so a
// later run can tell whether the run that made one still lives.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entries.h"
#include "platform/handles.h"
#include "platform/linux/held_entries.h"
#include "platform/linux/interrupted_call.h"
#include "platform/stale_temporaries.h"

namespace lumeko::platform {

namespace {

constexpr std::string_view kPrefix = ".lumeko-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kBootDigits = 32;
// Where the kernel says which boot this is: a new UUID at every boot.
constexpr const char* kBootIdFile = "/proc/sys/kernel/random/boot_id";

// This boot's id without its hyphens, read once; nothing without /proc.
const std::optional<std::string>& this_boot() {
    static const std::optional<std::string> boot = []() -> std::optional<std::string> {
        const int fd = retry_interrupted([] { return open(kBootIdFile, O_RDONLY | O_CLOEXEC); });
        if (fd < 0) return std::nullopt;
        char text[64];
        const ssize_t got = retry_interrupted([&] { return read(fd, text, sizeof text); });
        close(fd);
        std::string digits;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = text[i];
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits.push_back(c);
            else if (c != '-' && c != '\n') return std::nullopt;
        }
        if (digits.size() != kBootDigits) return std::nullopt;
        return digits;
    }();
    return boot;
}

// The run's own process id, asked once: every name it makes carries it.
long this_process() {
    static const long pid = static_cast<long>(getpid());
    return pid;
}

bool all_of_digits(std::string_view text, std::string_view digits) {
    return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

struct MadeBy {
    long pid = 0;
    std::string boot;  // 32 zeros where that run could not tell its boot
};

// What a name of the pattern tells of the run that made it; nothing for
// any other name.
std::optional<MadeBy> made_by(std::string_view name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    std::vector<std::string_view> parts;
    for (std::size_t dash; (dash = name.find('-')) != std::string_view::npos; name.remove_prefix(dash + 1))
        parts.push_back(name.substr(0, dash));
    parts.push_back(name);
    if (parts.size() != 4 || !all_of_digits(parts[0], "0123456789") || parts[0].size() > 9 ||
        parts[1].size() != kBootDigits || !all_of_digits(parts[1], "0123456789abcdef") ||
        !all_of_digits(parts[2], "0123456789abcdef") || !all_of_digits(parts[3], "0123456789"))
        return std::nullopt;
    return MadeBy{std::stol(std::string(parts[0])), std::string(parts[1])};
}

// A run is gone once its boot has ended, or its process has. Another
// process of the same id that lives is taken for that run: its temporary
// stays. This run has made none yet, so one of its own id is a run before.
bool run_is_gone(const MadeBy& run) {
    const std::optional<std::string>& boot = this_boot();
    if (boot && run.boot != std::string(kBootDigits, '0') && run.boot != *boot) return true;
    if (run.pid <= 0) return false;
    if (run.pid == this_process()) return true;
    return kill(static_cast<pid_t>(run.pid), 0) != 0 && errno == ESRCH;
}

// The names in the directory that are of the pattern, read straight from
// the kernel: a DIR stream would cost three more calls at every run.
std::vector<std::string> names_of_the_pattern(const HeldDirectory& directory) {
    std::vector<std::string> found;
    const int fd = retry_interrupted(
        [&] { return openat(static_cast<int>(directory.handle()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return found;
    alignas(dirent64) char block[8192];
    for (ssize_t got; (got = getdents64(fd, block, sizeof block)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            const std::string_view name = entry->d_name;
            if (name.substr(0, kPrefix.size()) == kPrefix) found.emplace_back(name);
            at += entry->d_reclen;
        }
    }
    close(fd);
    return found;
}

}  // namespace

std::string temporary_name(unsigned attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::optional<std::string>& boot = this_boot();
    char name[128];
    std::snprintf(name, sizeof name, ".lumeko-%ld-%s-%lx-%u.tmp", this_process(),
                  boot ? boot->c_str() : std::string(kBootDigits, '0').c_str(), static_cast<unsigned long>(now.tv_nsec),
                  attempt);
    return name;
}

// The entry is opened without following it and judged by what that
// opening finds; then its name is unlinked, the one way Linux removes a
// file. To put another file under that name in between, one must be able
// to remove the runner's entry (the sticky bit of a shared directory keeps
// everyone else from it), and could as well remove one's own.
void remove_stale_temporaries(const HeldDirectory& directory) {
    const int at = static_cast<int>(directory.handle());
    for (const std::string& name : names_of_the_pattern(directory)) {
        const std::optional<MadeBy> run = made_by(name);
        if (!run || !run_is_gone(*run)) continue;
        const int fd = retry_interrupted([&] { return openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
        if (fd < 0) continue;
        // A mount point is no temporary of the run's, and what is mounted
        // there is not asked what it is.
        struct stat st;
        const bool own_file = !mounted_over(directory, fd) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                              st.st_nlink == 1 && st.st_uid == geteuid();
        close(fd);
        if (own_file) unlinkat(at, name.c_str(), 0);
    }
}

}  // namespace lumeko::platform
