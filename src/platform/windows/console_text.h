#pragma once
// Text shown on a console as characters.

#include <string_view>

#include "platform/windows/win32.h"

namespace Platform {

// Writes UTF-8 text to the console behind handle with WriteConsoleW, so the
// console shows its characters whatever its code page. False when handle is
// no console or the write fails (GetLastError tells why).
bool WriteConsoleText(HANDLE console, std::string_view text);

}  // namespace Platform
