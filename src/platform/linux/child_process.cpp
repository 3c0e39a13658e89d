#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/file_descriptor.h"

extern char** environ;

namespace Platform {
namespace {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// A pipe whose ends are closed on exec; false with errno set when none can be made.
bool MakePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = FileDescriptor(fds[0]);
    pipe.write = FileDescriptor(fds[1]);
    return true;
}

// Reads fd until the writer closes it (true), more than maxBytes would be
// read (true), or the deadline passes (false).
bool ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, std::size_t maxBytes,
                     std::string& output) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd readable = {fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[4096];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return true;
        if (output.size() + static_cast<std::size_t>(count) > maxBytes) return true;
        output.append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace

ChildExchange ExchangeWithProgram(const std::string& path, const std::string& input, std::chrono::seconds timeout,
                                  std::size_t maxOutputBytes) {
    ChildExchange exchange;
    Pipe toChild, fromChild;
    if (!MakePipe(toChild) || !MakePipe(fromChild)) {
        exchange.reason = std::string("cannot make a pipe: ") + std::strerror(errno);
        return exchange;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild.read.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild.write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        exchange.reason = std::strerror(spawned);
        return exchange;
    }
    toChild.read.Close();
    fromChild.write.Close();

    // A program that stops reading early must not kill this one with SIGPIPE.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    // A program that does not read its input shows in its output, or the lack of one.
    [[maybe_unused]] const ssize_t sent = ::write(toChild.write.Get(), input.data(), input.size());
    ::signal(SIGPIPE, previous);
    toChild.write.Close();

    const bool finished = ReadUntilClosed(fromChild.read.Get(), std::chrono::steady_clock::now() + timeout,
                                          maxOutputBytes, exchange.output);
    if (!finished) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    exchange.outcome = finished ? ChildExchange::Outcome::Finished : ChildExchange::Outcome::TimedOut;
    return exchange;
}

bool IsRunnableProgram(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace Platform
