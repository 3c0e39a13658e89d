#pragma once
// Win32 failures in words, for the one-line messages of SystemError.

#include <string>

#include "platform/windows/win32.h"

namespace Platform {

// The system's text for an error code (GetLastError), without the line end
// Windows puts after it; the code in figures when there is no text.
std::string ErrorText(DWORD error);

// ErrorText of the calling thread's last error.
inline std::string LastErrorText() { return ErrorText(::GetLastError()); }

}  // namespace Platform
