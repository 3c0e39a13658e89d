// Runs a command with one simulated removable key drive plugged in, for the
// browser tests: the drive and the private mount namespace that holds it are
// the test suites' own (SimulatedDrives), and a browser started by the command
// starts hosts that see the drive. The drive's root folder is handed to the
// command in DRIVESIGN_TEST_DRIVE.
//
//   with_simulated_drive SERIAL COMMAND [ARGUMENT...]
//
// Exits with the command's status, or 77 when drives cannot be simulated here
// (the reason on standard error), or 125 when the command cannot be run.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulated_drive.h"

namespace {

constexpr int kCannotSimulate = 77;
constexpr int kCannotRun = 125;

bool IsMountPoint(const std::string& folder) {
    struct stat self {
    }, parent{};
    return ::stat(folder.c_str(), &self) == 0 && ::stat((folder + "/..").c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

int WaitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return kCannotRun;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SERIAL COMMAND [ARGUMENT...]\n", argv[0]);
        return kCannotRun;
    }
    SimulatedDrives drives;
    if (!drives.Available()) {
        std::fprintf(stderr, "removable drives cannot be simulated here: %s\n", drives.WhyUnavailable().c_str());
        return kCannotSimulate;
    }
    const std::string root = drives.Plug(argv[1]);
    if (!IsMountPoint(root)) {
        std::fprintf(stderr, "the simulated drive could not be mounted at %s\n", root.c_str());
        return kCannotSimulate;
    }
    ::setenv("DRIVESIGN_TEST_DRIVE", root.c_str(), 1);
    const pid_t child = ::fork();
    if (child < 0) return kCannotRun;
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::fprintf(stderr, "cannot run %s: %s\n", argv[2], std::strerror(errno));
        std::_Exit(kCannotRun);
    }
    return WaitFor(child);
}
