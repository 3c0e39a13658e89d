/*
 * ProbeHost checks that a host program works. It starts the program with pipes on its standard
 * input and output, sends one framed version request, and reads until the child closes its output
 * or kProbeTimeoutSeconds pass. JudgeReply then requires exactly one native messaging frame whose
 * JSON has code "ok" and a p7s equal to kHostVersion. The result is empty when the host passes and
 * is otherwise a reason. Fd closes the pipe ends on every return path.
 */
#include "host_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include <json-c/json.h>

#include "messaging_host.h"

extern char** environ;

namespace Tool {
namespace {

// JudgeReply expects the version string of the reply in its p7s member.
constexpr char kVersionRequest[] = R"({"command": "version", "req_id": "doctor", "password": "", "data": ""})";
// A version reply is a few dozen bytes; more is not our host.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// Owns one file descriptor. Close may be called early, and the destructor then does nothing.
// Copying is deleted, so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct JsonRelease {
    void operator()(json_object* object) const { json_object_put(object); }
};

// A native messaging frame starts with the text's length as four little-endian bytes: a 70-byte
// text is preceded by 0x46, 0, 0, 0.
std::string Framed(const std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    std::string frame = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                         static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    return frame + text;
}

std::string StringMember(json_object* object, const char* key) {
    json_object* member = nullptr;
    if (!json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, json_type_string)) return "";
    return json_object_get_string(member);
}

// Reads the child's output until it closes it or the deadline passes.
bool ReadUntilClosed(int fd, std::string& output) {
    // The deadline is fixed once, so retries after EINTR do not extend the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kProbeTimeoutSeconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd readable = {fd, POLLIN, 0};
        // poll waits at most the time left; a signal that interrupts it leads to a retry with the
        // time left worked out again.
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the time ran out and a negative value means poll failed; both count as not
        // finished.
        if (ready <= 0) return false;
        char chunk[4096];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        // End of file means the child closed its output, which counts as finished; a read error is
        // treated the same way.
        if (count <= 0) return true;
        // Output that would pass kMaxReplyBytes ends the reading as finished; that last chunk is
        // not appended.
        if (output.size() + static_cast<std::size_t>(count) > kMaxReplyBytes) return true;
        output.append(chunk, static_cast<std::size_t>(count));
    }
}

std::string JudgeReply(const std::string& output) {
    // Fewer than four bytes cannot hold the length prefix.
    if (output.size() < 4) return "it wrote no reply";
    // Rebuilds the little-endian length. The top byte is widened to uint32 before the shift by 24
    // so that the shift does not overflow int.
    const std::uint32_t length = static_cast<unsigned char>(output[0]) | static_cast<unsigned char>(output[1]) << 8 |
                                 static_cast<unsigned char>(output[2]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(output[3])) << 24;
    // The output must be exactly one frame, with nothing missing and nothing after it.
    if (length != output.size() - 4) return "its reply is not one native messaging frame";
    const std::string reply = output.substr(4);
    // json_tokener_parse gives null for text that is not JSON, and the check below then fails.
    const std::unique_ptr<json_object, JsonRelease> parsed(json_tokener_parse(reply.c_str()));
    if (!parsed || StringMember(parsed.get(), "code") != "ok" ||
        StringMember(parsed.get(), "p7s") != kHostVersion) {
        return "it answered " + reply + " instead of version " + kHostVersion;
    }
    return "";
}

}  // namespace

std::string ProbeHost(const std::string& path) {
    int input[2];
    int output[2];
    // O_CLOEXEC keeps these pipe ends out of the child, except where the dup2 actions below place
    // them as its standard input and output.
    if (::pipe2(input, O_CLOEXEC) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    // The ends are wrapped at once, so a failure of the second pipe still closes these.
    Fd inputRead(input[0]), inputWrite(input[1]);
    if (::pipe2(output, O_CLOEXEC) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    Fd outputRead(output[0]), outputWrite(output[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.Get(), STDOUT_FILENO);
    // The host's standard error goes to /dev/null, so its messages do not appear in doctor's
    // output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    // posix_spawn takes non-const char pointers, hence the copy of path; argv[0] is the path
    // itself.
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) return "it cannot be started: " + std::string(std::strerror(spawned));
    // The parent closes its copies of the child's ends. If it kept the write end of the output
    // pipe, the read below would never see end of file.
    inputRead.Close();
    outputWrite.Close();

    // A host that stops reading early must not kill the probe with SIGPIPE.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    const std::string request = Framed(kVersionRequest);
    // A program that does not read the request shows in its reply, or the lack of one.
    [[maybe_unused]] const ssize_t sent = ::write(inputWrite.Get(), request.data(), request.size());
    ::signal(SIGPIPE, previous);
    // Closing the write end gives the host end of file on its input after the request.
    inputWrite.Close();

    std::string reply;
    const bool finished = ReadUntilClosed(outputRead.Get(), reply);
    // On timeout the child is killed first, so the waitpid below does not block.
    if (!finished) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!finished) return "it did not answer within " + std::to_string(kProbeTimeoutSeconds) + " seconds";
    return JudgeReply(reply);
}

}  // namespace Tool
