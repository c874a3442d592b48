// SPDX-License-Identifier: MIT
// What a run asks of Linux besides files and the console: the break key
// and termination signals, the clock, the processor, random bytes and the
// command line.

#if defined(__arm__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif
// glibc's table of what the processor can do; its header is C that GCC's
// C++ takes and clang's does not (_Bool), so clang builds ask the processor.
#if defined(__x86_64__) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define LUMEKO_C_LIBRARY_KNOWS_X86 1
#endif
#endif

#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/linux/clock_calls.h"
#include "platform/system.h"

namespace lumeko::platform {

// The break key (SIGINT) and the signals that end a run, on a POSIX system.
// Every signal whose default action would kill the run on its own (Ctrl-\,
// a timer a wrapper script set, a CPU limit of the BBS account, a UPS
// daemon's power signal, a real-time signal of a supervisor) is noted
// instead, so the run ends through its clean-up: the temporary goes, the
// old or the new display set stays whole, the terminal gets its attributes
// back, and the exit status still names it.

namespace {

// Written by the handler, hence file-wide state:
// a signal handler has nowhere else to put what it saw.
volatile std::sig_atomic_t first_signal = 0;

extern "C" void note_signal(int number) {
    if (first_signal == 0) first_signal = number;
}

// The signals the kernel raises for a fault of the run itself (a bad
// address, a trap instruction, a refused system call) are noted only when
// another process sent them (si_code 0 or below: kill, sigqueue, tgkill).
// After a real fault nothing of the run can be trusted to clean up: its
// default action ends the run at once, as if no handler were there.
extern "C" void note_signal_unless_a_fault(int number, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code <= 0) {
        note_signal(number);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    // Blocked until the handler returns, then acted on by default: for a
    // trap or a refused call, whose instruction is not run again.
    raise(number);
}

// The signals whose default action ends a run and that no fault raises,
// less SIGKILL and SIGSTOP (nobody can note them), SIGABRT (the run's own
// abort) and SIGPIPE and SIGXFSZ (ignored: they become write failures).
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kFaultSignals[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};

}  // namespace

void start_noting_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on a pipe or a slow device must return
    // so the run can act on the signal at once.
    action.sa_flags = 0;
    for (int number : kEndingSignals) sigaction(number, &action, nullptr);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaction(number, &action, nullptr);
    struct sigaction unless_a_fault {};
    unless_a_fault.sa_sigaction = note_signal_unless_a_fault;
    sigemptyset(&unless_a_fault.sa_mask);
    unless_a_fault.sa_flags = SA_SIGINFO;
    for (int number : kFaultSignals) sigaction(number, &unless_a_fault, nullptr);
    // A console that went away (a closed pipe) must not kill the run in the
    // middle of replacing a display file.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit (ulimit -f) then fails with EFBIG,
    // as on a full disk, and reaches the error trap.
    std::signal(SIGXFSZ, SIG_IGN);
}

int noted_signal() { return first_signal; }

// A signal cuts the sleep short.
void pause_unless_signalled(std::chrono::milliseconds length) {
    act_on_pending_signal();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
    const timespec step{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(length - seconds).count())};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
    act_on_pending_signal();
}

// The local time of day on a POSIX system.

LocalTime local_time_of_day() {
    tm local{};
    long nanoseconds = 0;
    local_clock(local, nanoseconds);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(nanoseconds / 10'000'000)};
}

// What the processor can do, on a POSIX system.

bool processor_has_neon() {
#if defined(__aarch64__)
    return true;  // part of the architecture
#elif defined(__arm__) && defined(__linux__)
    // A 32-bit ARM processor may lack it (a Raspberry Pi 1 or Zero does);
    // the kernel tells in the hardware capabilities it hands each program.
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    return false;
#endif
}

bool processor_has_avx2() {
#if defined(LUMEKO_C_LIBRARY_KNOWS_X86)
    // The C library asked the processor at start-up; asking again costs a
    // trip to the hypervisor per question on a virtual machine.
    return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Unpredictable bytes from the kernel on a POSIX system.

bool random_bytes(unsigned char* into, std::size_t size) {
    // GRND_NONBLOCK: before the kernel's pool is ready (early in boot) this
    // fails with EAGAIN instead of holding the run. A kernel without the
    // call, or a short read, is a failure too; the caller has a fallback.
    const ssize_t got = kernel_random_bytes(into, size);
    return got >= 0 && static_cast<std::size_t>(got) == size;
}

// The command line on a POSIX system: the shell has already split it into
// arguments, and the spaces between them are gone.

std::optional<std::string> system_command_tail() { return std::nullopt; }

// The working directory on a POSIX system.

void change_directory(const std::string& path) {
    if (chdir(path.c_str()) != 0) fail_about(path, std::strerror(errno));
}

}  // namespace lumeko::platform
