/*
 * Reads secrets from a file, standard input or the terminal into wiping buffers bounded by
 * maxBytes. For the terminal, AskTerminal writes the prompt, turns echo off with EchoOff and reads
 * one line. A SIGINT or SIGTERM meanwhile reaches a handler that restores the saved settings from
 * file-scope state before the process ends.
 */
#include "platform/secret_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/file_descriptor.h"
#include "platform/system_error.h"

namespace Platform {
namespace {

constexpr char kTerminal[] = "/dev/tty";

// Reads fd to its end into a self-wiping buffer, refusing more than maxBytes.
Base::SecureBytes ReadAll(int fd, const std::string& what, std::size_t maxBytes) {
    Base::SecureBytes bytes;
    bytes.reserve(maxBytes + 1);  // no reallocation: every copy is wiped
    unsigned char chunk[256];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw SystemError("cannot read " + what + ": " + std::strerror(errno));
        if (count == 0) break;
        // Checked before inserting, so exactly maxBytes passes: with 10, reads of 8 then 3 bytes
        // fail at 11.
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            Base::WipeMemory(chunk, sizeof chunk);
            throw SystemError(what + " holds more than " + std::to_string(maxBytes) + " bytes");
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    Base::WipeMemory(chunk, sizeof chunk);
    return bytes;
}

// The terminal settings to put back when the user interrupts a prompt.
struct termios savedTerminal;
// Set only while echo is off; the signal handler reads it, hence the atomic signal type.
volatile sig_atomic_t terminalFd = -1;

// Resetting to the default action and raising again ends the process by the same signal once the
// terminal is restored.
extern "C" void RestoreTerminalAndStop(int signalNumber) {
    if (terminalFd >= 0) ::tcsetattr(terminalFd, TCSANOW, &savedTerminal);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Turns echo off for as long as it lives; Ctrl-C meanwhile restores the
// terminal before the process ends.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        // Not a terminal: nothing changes, and the destructor does nothing.
        if (::tcgetattr(fd_, &savedTerminal) != 0) return;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // The Enter the user types is still echoed, so output goes on below the prompt.
        quiet.c_lflag |= ECHONL;
        // The handlers are set before echo goes off, so a signal right after it still restores the
        // terminal.
        terminalFd = fd_;
        previousInterrupt_ = ::signal(SIGINT, RestoreTerminalAndStop);
        previousTerminate_ = ::signal(SIGTERM, RestoreTerminalAndStop);
        active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &savedTerminal);
        // Handlers go back only if this object installed them.
        if (terminalFd >= 0) {
            terminalFd = -1;
            ::signal(SIGINT, previousInterrupt_);
            ::signal(SIGTERM, previousTerminate_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    bool active_ = false;
    void (*previousInterrupt_)(int) = SIG_DFL;
    void (*previousTerminate_)(int) = SIG_DFL;
};

// One line from the terminal, byte by byte so nothing after the newline is consumed.
Base::SecureBytes ReadLine(int fd, std::size_t maxBytes) {
    Base::SecureBytes line;
    line.reserve(maxBytes + 1);
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw SystemError(std::string("cannot read from the terminal: ") + std::strerror(errno));
        if (count == 0 || byte == '\n') break;
        // A line of exactly maxBytes passes; with 3, "abcd" fails on the d.
        if (line.size() == maxBytes)
            throw SystemError("the answer is longer than " + std::to_string(maxBytes) + " bytes");
        line.push_back(byte);
    }
    // The newline is never kept; a carriage return before it is dropped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

Base::SecureBytes ReadSecretFile(const std::string& path, std::size_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) throw SystemError("cannot open " + path + ": " + std::strerror(errno));
    return ReadAll(file.Get(), path, maxBytes);
}

Base::SecureBytes ReadSecretStandardInput(std::size_t maxBytes) {
    return ReadAll(STDIN_FILENO, "standard input", maxBytes);
}

void DropOneLineEnd(Base::SecureBytes& bytes) {
    // Only one: "pw\n\n" keeps "pw\n", and "\r\n" keeps its "\r".
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
}

std::optional<Base::SecureBytes> AskTerminal(const std::string& prompt, std::size_t maxBytes) {
    const FileDescriptor terminal(::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    // Without a controlling terminal the open fails, and there is no answer rather than an error.
    if (!terminal.IsOpen()) return std::nullopt;
    if (::write(terminal.Get(), prompt.data(), prompt.size()) < 0) {
        throw SystemError(std::string("cannot write to the terminal: ") + std::strerror(errno));
    }
    // Echo goes off after the prompt is written and comes back when the line has been read.
    const EchoOff echoOff(terminal.Get());
    return ReadLine(terminal.Get(), maxBytes);
}

}  // namespace Platform
