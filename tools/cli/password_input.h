#pragma once
// Where a command gets a password: the terminal (without echo), a file, or
// standard input. Never a command-line argument, which other users can read
// in the process list.

#include <string>

#include "base/secure_memory.h"

namespace Tool {

// Longest password (or password file) accepted, in bytes.
inline constexpr std::size_t kMaxPasswordBytes = 4096;

struct PasswordSource {
    enum class Origin { Terminal, File, StandardInput };
    Origin origin = Origin::Terminal;
    std::string file;  // for Origin::File
    // The options that give this password without a terminal, for the
    // message when there is none.
    std::string options = "--password-file FILE or --password-stdin";
    // Refuse a password that begins or ends with white space, which is
    // rarely meant: "echo secret | drivesign ..." in cmd passes "secret ".
    bool refuseEdgeSpaces = false;
};

// Reads the password from source. From a file or standard input the whole
// content is the password, less one trailing newline and less a leading
// UTF-8 byte-order mark (dropped with a note on standard error). On the terminal
// prompt is shown and the answer read without echo; with confirm it is
// asked a second time and both answers must agree. Throws Failure when there
// is no terminal, the answers differ or the source refuses edge spaces and
// the password has them, Platform::SystemError when nothing
// can be read or the input is longer than kMaxPasswordBytes. The result
// wipes itself.
Base::SecureBytes ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm);

// Reads one line from the terminal without echo, after showing prompt; the
// newline is not part of the result. Throws Failure naming options (what
// gives the answer without a terminal) when there is no terminal,
// Platform::SystemError when it cannot be read.
Base::SecureBytes AskTerminal(const std::string& prompt, const std::string& options);

}  // namespace Tool
