// Runs a command with one simulated removable key drive plugged in: the
// tests' drive simulation (a private mount namespace, a tmpfs drive, a small
// sysfs tree), so that the real host finds a key drive. The command and its
// children see the drive; its root folder is in the environment variable
// KEY_DRIVE. Usage: simulated_key_drive SERIAL COMMAND [ARGUMENT...]
// Exits with the command's exit status, or 2 when the drive cannot be made.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "simulated_drive.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: simulated_key_drive SERIAL COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    SimulatedDrives drives;
    if (!drives.Available()) {
        std::fprintf(stderr, "simulated_key_drive: %s\n", drives.WhyUnavailable().c_str());
        return 2;
    }
    const std::string root = drives.Plug(argv[1]);
    SimulatedDrives::KeyFolder(root);
    ::setenv("KEY_DRIVE", root.c_str(), 1);

    // A child rather than exec: the drive and its folders go when this returns.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("simulated_key_drive: exec");
        std::_Exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
