/*
 * Turns a Win32 error code into the system's message text, with trailing line ends, spaces and
 * full stops cut off, for one-line error messages.
 */
#include "platform/windows/system_message.h"

#include <string_view>

#include "platform/windows/wide_text.h"

namespace Platform {

std::string ErrorText(DWORD error) {
    wchar_t text[512] = {};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                    sizeof text / sizeof text[0], nullptr);
    // Trims from the end, so a text such as "Access is denied.\r\n" ends as "Access is denied".
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.')) {
        --length;
    }
    if (length == 0) return "error " + std::to_string(error);
    return ToUtf8(std::wstring_view(text, length));
}

}  // namespace Platform
