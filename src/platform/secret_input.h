#pragma once
// Reading a password or pass phrase straight into self-wiping memory: from a
// file, from standard input, or from the terminal without echo. Reads are
// unbuffered, so no unwiped copy stays behind in a stream buffer.

#include <cstddef>
#include <optional>
#include <string>

#include "base/secure_memory.h"

namespace Platform {

// The whole content of the file at path. Throws SystemError ("cannot open
// PATH: why", "cannot read PATH: why", "PATH holds more than N bytes") when
// it cannot be read or holds more than maxBytes bytes.
Base::SecureBytes ReadSecretFile(const std::string& path, std::size_t maxBytes);

// The whole of standard input, as ReadSecretFile reads a file; the messages
// call it "standard input".
Base::SecureBytes ReadSecretStandardInput(std::size_t maxBytes);

// Drops one line end from the end of a secret read whole: a newline, and on
// Windows a carriage return and newline (as a file written there, or a line
// piped from its command prompt, ends).
void DropOneLineEnd(Base::SecureBytes& bytes);

// Shows prompt on the terminal of the process (on Windows its console) and
// reads one line with echo off; the newline, and a carriage return before it, are not part of the
// answer. An interrupt meanwhile puts the echo back before the process
// ends. Nothing when the process has no terminal. Throws SystemError when
// the terminal cannot be written or read, or the answer is longer than
// maxBytes bytes.
std::optional<Base::SecureBytes> AskTerminal(const std::string& prompt, std::size_t maxBytes);

}  // namespace Platform
