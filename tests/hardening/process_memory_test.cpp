// No other process of the host's user can read the host's memory: while the
// host waits for its request, a process of the same non-root user (its own
// parent, which the kernel's Yama policy would otherwise let through) cannot
// attach to it with ptrace, and the host's core size limit is zero.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace Hardening {
namespace {

// The exit statuses of the process that plays the same user's debugger.
enum Outcome {
    kRefused = 0,      // attach refused with EPERM, core limit zero
    kAttached = 1,     // ptrace attached to the host
    kOtherError = 2,   // attach failed with another error
    kCoreAllowed = 3,  // the host's core size limit is not zero
    kSetUpFailed = 4,  // the user, the host or its pipe could not be set up
};

constexpr uid_t kNobody = 65534;

// Runs as the same-user debugger: starts the host with standard input a pipe,
// writes part of a frame header and waits until the host has read it, so
// that the host is blocked reading its request, then tries to attach.
[[noreturn]] void PlaySameUserDebugger(const std::string& host) {
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                            ::setresuid(kNobody, kNobody, kNobody) != 0)) {
        ::_exit(kSetUpFailed);
    }
    int input[2];
    if (::pipe(input) != 0) ::_exit(kSetUpFailed);
    const pid_t hostPid = ::fork();
    if (hostPid < 0) ::_exit(kSetUpFailed);
    if (hostPid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::close(input[0]);
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(input[1]);
        ::execl(host.c_str(), host.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    if (::write(input[1], "\x10\x00", 2) != 2) ::_exit(kSetUpFailed);
    int unread = 2;
    for (int tries = 0; tries < 1000 && unread > 0; ++tries) {
        ::usleep(10000);
        if (::ioctl(input[1], FIONREAD, &unread) != 0) ::_exit(kSetUpFailed);
    }
    if (unread > 0) ::_exit(kSetUpFailed);

    Outcome outcome = kRefused;
    if (::ptrace(PTRACE_ATTACH, hostPid, nullptr, nullptr) == 0) {
        ::waitpid(hostPid, nullptr, __WALL);
        ::ptrace(PTRACE_DETACH, hostPid, nullptr, nullptr);
        outcome = kAttached;
    } else if (errno != EPERM) {
        outcome = kOtherError;
    }
    rlimit core{};
    if (outcome == kRefused &&
        (::prlimit(hostPid, RLIMIT_CORE, nullptr, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0)) {
        outcome = kCoreAllowed;
    }
    ::close(input[1]);  // the host answers the cut frame and ends
    ::waitpid(hostPid, nullptr, 0);
    ::_exit(outcome);
}

TEST(ProcessMemory, SameUserCannotAttachWhileTheHostWaitsForInput) {
    // A copy the user nobody may run, wherever the build folder lies.
    const TempDir folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string host = folder / "drivesign-host";
    std::filesystem::copy_file(DRIVESIGN_HOST_BINARY, host);
    ::chmod(host.c_str(), 0755);

    const pid_t debugger = ::fork();
    ASSERT_GE(debugger, 0);
    if (debugger == 0) PlaySameUserDebugger(host);
    int status = 0;
    ASSERT_EQ(::waitpid(debugger, &status, 0), debugger);
    ASSERT_TRUE(WIFEXITED(status));
    const char* const meanings[] = {"refused", "attached to the host", "attach failed with another error than EPERM",
                                    "the host may dump core", "set-up failed"};
    const int outcome = WEXITSTATUS(status);
    ASSERT_LE(outcome, kSetUpFailed);
    EXPECT_EQ(meanings[outcome], std::string(meanings[kRefused]));
}

}  // namespace
}  // namespace Hardening
