#pragma once
// Text between the program and Windows: UTF-8 inside the program, UTF-16
// for the wide (W) functions, which reach every name whatever the ANSI code
// page of the machine or the console.

#include <optional>
#include <string>
#include <string_view>

#include "base/secure_memory.h"

namespace Platform {

// UTF-8 text as UTF-16 for a wide function. Bytes that are not UTF-8 become
// U+FFFD, so such a path names no file rather than another one.
std::wstring ToUtf16(std::string_view text);

// UTF-16 text from Windows (a path, a registry value, a message) as UTF-8; a
// lone surrogate, which no UTF-8 text can hold, becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

// Secret UTF-16 text (a typed password) as UTF-8 in self-wiping memory;
// nothing when it is not valid UTF-16, since a secret is never guessed at.
std::optional<Base::SecureBytes> SecretToUtf8(std::wstring_view text);

}  // namespace Platform
