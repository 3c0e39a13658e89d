/*
 * Reads a password into self-wiping buffers from a named file, from standard input, or from the
 * terminal, and refuses anything over kMaxPasswordBytes. A file or standard input is read to its
 * end and loses one trailing newline. The terminal is asked one line at a time with echo off.
 * EchoOff stores the saved settings and the descriptor in globals that RestoreTerminalAndStop
 * reads, so SIGINT or SIGTERM during a prompt restores the terminal before the process ends. When
 * confirm is set, a terminal password is asked twice and must match.
 */
#include "password_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace Tool {
namespace {

constexpr char kTerminal[] = "/dev/tty";

// The open file descriptor that closes itself.
class Descriptor {
public:
    // Takes ownership of fd; a negative value means no descriptor, and nothing is closed for it.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads fd to its end into a self-wiping buffer, refusing more than
// kMaxPasswordBytes.
Platform::SecureBytes ReadAll(int fd, const std::string& what) {
    Platform::SecureBytes bytes;
    // Because the size check keeps the buffer within kMaxPasswordBytes, this capacity is never
    // exceeded and the buffer is never moved.
    bytes.reserve(kMaxPasswordBytes + 1);  // no reallocation: every copy is wiped
    unsigned char chunk[256];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is simply retried.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw Failure("cannot read " + what + ": " + std::strerror(errno));
        if (count == 0) break;
        // Checked before inserting: with 1000 bytes held and a full 256-byte chunk arriving, the
        // sum 1256 is compared with the limit, so the buffer never grows past it.
        if (bytes.size() + static_cast<std::size_t>(count) > kMaxPasswordBytes) {
            // The chunk may hold password bytes, so it is wiped before the throw.
            Platform::WipeMemory(chunk, sizeof chunk);
            throw Failure(what + " holds more than " + std::to_string(kMaxPasswordBytes) + " bytes");
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    Platform::WipeMemory(chunk, sizeof chunk);
    return bytes;
}

void DropOneTrailingNewline(Platform::SecureBytes& bytes) {
    // Only one newline goes: "pw\n\n" becomes "pw\n", and "pw\r\n" keeps its "\r".
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
}

// The terminal settings to put back when the user interrupts a prompt.
struct termios savedTerminal;
// Written by EchoOff and read in the signal handler; -1 means no prompt is active, and the handler
// then leaves the terminal alone.
volatile sig_atomic_t terminalFd = -1;

// After restoring the terminal, it resets the signal to its default and raises it again, so the
// process ends as that signal would normally end it.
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
        // If the settings cannot be read, for example because fd is not a terminal, nothing
        // changes: no handlers are installed and active_ stays false.
        if (::tcgetattr(fd_, &savedTerminal) != 0) return;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // With ECHONL the newline is still echoed, so the cursor moves on after Enter even though
        // the typed text is hidden.
        quiet.c_lflag |= ECHONL;
        // Set before the handlers are installed, so a signal that arrives at once already finds
        // the descriptor.
        terminalFd = fd_;
        previousInterrupt_ = ::signal(SIGINT, RestoreTerminalAndStop);
        previousTerminate_ = ::signal(SIGTERM, RestoreTerminalAndStop);
        // The handlers stay installed even if turning echo off fails; active_ records only whether
        // the terminal was changed.
        active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &savedTerminal);
        // terminalFd is 0 or more only when the constructor installed handlers, so the previous
        // handlers are put back only in that case.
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
Platform::SecureBytes ReadLine(int fd) {
    Platform::SecureBytes line;
    line.reserve(kMaxPasswordBytes + 1);
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw Failure(std::string("cannot read from the terminal: ") + std::strerror(errno));
        // End of input or a newline ends the line; the newline itself is not stored.
        if (count == 0 || byte == '\n') break;
        // At exactly kMaxPasswordBytes, one more byte throws, so the buffer never grows past the
        // capacity reserved for it.
        if (line.size() == kMaxPasswordBytes) throw Failure("the answer is longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
        line.push_back(byte);
    }
    // A terminal that sends CR LF leaves one '\r', which is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

Platform::SecureBytes AskTerminal(const std::string& prompt) {
    // O_NOCTTY keeps /dev/tty from becoming the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const Descriptor terminal(::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.Get() < 0) {
        throw Failure("there is no terminal to ask on; use --password-file FILE or --password-stdin");
    }
    // The prompt is written before echo is turned off.
    if (::write(terminal.Get(), prompt.data(), prompt.size()) < 0) {
        throw Failure(std::string("cannot write to the terminal: ") + std::strerror(errno));
    }
    // Destroyed after ReadLine returns or throws, so echo and the signal handlers are restored on
    // both paths.
    const EchoOff echoOff(terminal.Get());
    return ReadLine(terminal.Get());
}

Platform::SecureBytes ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm) {
    switch (source.origin) {
        case PasswordSource::Origin::File: {
            const Descriptor file(::open(source.file.c_str(), O_RDONLY | O_CLOEXEC));
            if (file.Get() < 0) throw Failure("cannot open " + source.file + ": " + std::strerror(errno));
            Platform::SecureBytes password = ReadAll(file.Get(), source.file);
            DropOneTrailingNewline(password);
            return password;
        }
        case PasswordSource::Origin::StandardInput: {
            Platform::SecureBytes password = ReadAll(STDIN_FILENO, "standard input");
            DropOneTrailingNewline(password);
            return password;
        }
        // A terminal source leaves the switch and is asked below.
        case PasswordSource::Origin::Terminal:
            break;
    }
    Platform::SecureBytes password = AskTerminal(prompt + ": ");
    // Confirmation applies only to the terminal; a file or standard input is read once.
    if (confirm && AskTerminal("Again, to confirm: ") != password) throw Failure("the two passwords differ");
    return password;
}

}  // namespace Tool
