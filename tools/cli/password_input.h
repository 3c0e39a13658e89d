#pragma once
// Where a command gets a password: the terminal (without echo), a file, or
// standard input. Never a command-line argument, which other users can read
// in the process list.

#include <string>

#include "platform/secure_memory.h"

namespace Tool {

// Longest password (or password file) accepted, in bytes.
inline constexpr std::size_t kMaxPasswordBytes = 4096;

struct PasswordSource {
    enum class Origin { Terminal, File, StandardInput };
    Origin origin = Origin::Terminal;
    std::string file;  // for Origin::File
};

// Reads the password from source. From a file or standard input the whole
// content is the password, less one trailing newline. On the terminal
// prompt is shown and the answer read without echo; with confirm it is
// asked a second time and both answers must agree. Throws Failure when there
// is no terminal or the answers differ, Platform::SystemError when nothing
// can be read or the input is longer than kMaxPasswordBytes. The result
// wipes itself.
Platform::SecureBytes ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm);

// Reads one line from the terminal without echo, after showing prompt; the
// newline is not part of the result. Throws Failure when there is no
// terminal, Platform::SystemError when it cannot be read.
Platform::SecureBytes AskTerminal(const std::string& prompt);

}  // namespace Tool
