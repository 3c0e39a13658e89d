/*
 * Starts a program as a child process with pipes on its three standard streams. One poll loop then
 * drives those pipes until both output pipes close or a deadline passes, and finally reaps the
 * child. Run is the single engine; RunProgram, RunHost, RunHostWithoutReader and RunHostOnFile all
 * go through it, differing only in which program runs and how standard input and output are
 * connected. The remaining functions build and take apart the host's messages: frames with a
 * 4-byte little-endian length, request JSON, and regex lookups of a reply's code and signature.
 */
#include "host_process.h"

#include <gtest/gtest.h>
#include <json-c/json.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "host/json_text.h"
#include "temp_dir.h"

extern char** environ;

namespace {

// With O_CLOEXEC, the pipe ends close in the child at execve; only the copies dup2 placed on 0, 1
// and 2 survive. Without it, the child would hold in.write itself and never see the end of its
// input. If pipe2 fails, both ends stay -1.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
};

// True when one of the entries ("NAME=value") sets the variable of entry.
bool SetsSameVariable(const std::vector<std::string>& entries, const std::string& entry) {
    // The '=' is kept in the prefix, so "PATH=" is not taken as setting PATHEXT: comparing five
    // bytes of "PATHEXT=x" gives "PATHE", which differs.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& candidate : entries) {
        if (candidate.compare(0, name.size(), name) == 0) return true;
    }
    return false;
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 lets the cleanup at the end of Run call this again on descriptors already
    // closed inside the loop.
    fd = -1;
}

// How the program's standard streams are connected besides the defaults
// (input and output through pipes read and written here).
struct Plumbing {
    int inputFile = -1;               // standard input from this descriptor instead of input
    bool outputReaderClosed = false;  // nobody reads standard output
};

ProgramRun Run(const std::vector<std::string>& argv, const std::string& input,
               const std::vector<std::string>& environment, int timeoutSeconds, const Plumbing& plumbing) {
    Pipe in, out, err;
    // The caller's entries come first and inherited variables are added only when not overridden,
    // so each variable appears once and the caller's value wins.
    std::vector<std::string> envStrings = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!SetsSameVariable(environment, *entry)) envStrings.emplace_back(*entry);
    }
    // These pointers point into envStrings and argvCopy, which must outlive execve. They are built
    // before fork, so the child only calls dup2, signal, execve and _exit.
    std::vector<char*> envp, args;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A copy is made because data() on a const string gives const char*, while execve takes char*.
    std::vector<std::string> argvCopy = argv;
    for (std::string& arg : argvCopy) args.push_back(arg.data());
    args.push_back(nullptr);

    const pid_t child = ::fork();
    // In the child, the pipe ends are placed on descriptors 0, 1 and 2. Exit status 127 reports
    // that execve itself failed.
    if (child == 0) {
        ::dup2(plumbing.inputFile >= 0 ? plumbing.inputFile : in.read, 0);
        ::dup2(out.write, 1);
        ::dup2(err.write, 2);
        // As a browser starts it: this test program ignores SIGPIPE, and an
        // ignored signal would be inherited.
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The parent closes the child's ends. Were out.write or err.write left open here, reads would
    // never return 0 and the loop would run until the deadline.
    CloseIfOpen(in.read);
    CloseIfOpen(out.write);
    CloseIfOpen(err.write);

    // With no reader left, the child's first write to standard output raises SIGPIPE. The child
    // left SIGPIPE at its default, so that signal kills it.
    if (plumbing.outputReaderClosed) CloseIfOpen(out.read);

    ProgramRun run;
    std::size_t written = 0;
    // Closing in.write now gives the child end of input at once. poll ignores negative
    // descriptors, so that slot drops out of the set below.
    if (input.empty() || plumbing.inputFile >= 0) CloseIfOpen(in.write);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    ::signal(SIGPIPE, SIG_IGN);
    // The loop runs while either output pipe is open. Ignoring SIGPIPE just above makes a write to
    // a child that has closed its input fail with EPIPE instead of killing this test.
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline passes, the child is killed and the loop stops. waitpid below then
        // sees a signal, so exitStatus becomes -1.
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        // A failed poll (for example, one interrupted by a signal) is retried, with the time left
        // recomputed on the next pass.
        if (::poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
        // revents also reports POLLERR when the child has closed its input; the write then fails
        // and in.write is closed. Example: a 100000-byte input whose reader quits after 65536
        // bytes stops with inputWritten at what the pipe had accepted.
        if (fds[2].revents != 0) {
            const ssize_t count = ::write(in.write, input.data() + written, input.size() - written);
            if (count > 0) run.inputWritten = written += static_cast<std::size_t>(count);
            if (count < 0 || written == input.size()) CloseIfOpen(in.write);
        }
        int* readers[2] = {&out.read, &err.read};
        std::string* sinks[2] = {&run.output, &run.errors};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[65536];
            // A read of 0 (end of file after POLLHUP) or an error closes that stream, which is how
            // the loop ends.
            const ssize_t count = ::read(*readers[i], buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                CloseIfOpen(*readers[i]);
            }
        }
    }
    CloseIfOpen(in.write);
    CloseIfOpen(out.read);
    CloseIfOpen(err.read);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, such as the deadline's SIGKILL or SIGPIPE, has no exit code and
    // reports -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      const std::vector<std::string>& environment, int timeoutSeconds) {
    return Run(argv, input, environment, timeoutSeconds, {});
}

ProgramRun RunHost(const std::string& input, const std::vector<std::string>& environment) {
    const char* otherHost = std::getenv("DRIVESIGN_TEST_HOST");
    // An empty DRIVESIGN_TEST_HOST counts as unset.
    const bool useOther = otherHost != nullptr && *otherHost != '\0';
    return RunProgram({useOther ? otherHost : DRIVESIGN_HOST_BINARY}, input, environment);
}

ProgramRun RunHostWithoutReader(const std::string& input) {
    Plumbing plumbing;
    plumbing.outputReaderClosed = true;
    // Unlike RunHost, this always runs the built binary, with the same 60-second limit as
    // RunProgram's default.
    return Run({DRIVESIGN_HOST_BINARY}, input, {}, 60, plumbing);
}

ProgramRun RunHostOnFile(const std::string& input, std::size_t& consumed) {
    consumed = 0;
    const TempDir folder;
    WriteFile(folder / "input", input);
    Plumbing plumbing;
    // The child's standard input is a dup2 copy of this descriptor, so both share one open file
    // and one offset.
    plumbing.inputFile = ::open((folder / "input").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(plumbing.inputFile, 0);
    const ProgramRun run = Run({DRIVESIGN_HOST_BINARY}, "", {}, 60, plumbing);
    // The host shares this open file and its offset: where the offset stands
    // is how much the host read.
    const off_t offset = ::lseek(plumbing.inputFile, 0, SEEK_CUR);
    // An offset of 0, or -1 when lseek fails, leaves consumed at 0.
    if (offset > 0) consumed = static_cast<std::size_t>(offset);
    CloseIfOpen(plumbing.inputFile);
    return run;
}

std::string FrameWithLength(std::uint32_t length, const std::string& body) {
    std::string frame(4, '\0');
    // Byte i takes bits 8i to 8i+7, least significant first: a length of 0x01020304 is written as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return frame + body;
}

std::string Frame(const std::string& text) { return FrameWithLength(static_cast<std::uint32_t>(text.size()), text); }

std::string Unframe(const std::string& output) {
    EXPECT_GE(output.size(), 4u) << "no frame in the output";
    // On short output this returns "" after the expectation above fails, so substr is never
    // reached with fewer than 4 bytes.
    if (output.size() < 4) return "";
    std::uint32_t length = 0;
    // Reading from byte 3 down to byte 0 shifts the lowest byte in last: 04 03 02 01 gives
    // 0x01020304 again.
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(output[static_cast<std::size_t>(i)]);
    // A mismatch fails the test, but the bytes after the header are returned anyway.
    EXPECT_EQ(length, output.size() - 4) << "the frame length does not match the bytes that follow";
    return output.substr(4);
}

std::string JsonString(const std::string& text) {
    // The _len form keeps embedded NUL bytes in the text.
    json_object* const value = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
    // The text goes through the host's own writer, so the escaping in requests matches what the
    // host itself produces.
    std::string quoted = Host::JsonText(value);
    json_object_put(value);
    return quoted;
}

std::string RequestJson(const std::string& command, const std::string& reqId, const std::string& password,
                        const std::string& data) {
    return "{\"command\": " + JsonString(command) + ", \"req_id\": " + JsonString(reqId) +
           ", \"password\": " + JsonString(password) + ", \"data\": " + JsonString(data) + "}";
}

std::string ReplyCode(const std::string& reply) {
    std::smatch match;
    // The pattern needs exactly one space after the colon, and the value ends at the first quote.
    return std::regex_search(reply, match, std::regex(R"re("code": "([^"]*)")re")) ? match[1].str() : "";
}

std::string ReplySignature(const std::string& reply) {
    std::smatch match;
    // Only upper-case hex digits match; a lower-case or otherwise non-hex value gives "".
    return std::regex_search(reply, match, std::regex(R"re("p7s": "([0-9A-F]*)")re")) ? match[1].str() : "";
}

std::string AskHost(const std::string& requestText, const std::vector<std::string>& environment) {
    const ProgramRun run = RunHost(Frame(requestText), environment);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "");
    return Unframe(run.output);
}
