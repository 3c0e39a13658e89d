#include "platform/windows/wide_text.h"

#include <limits>

#include "platform/system_error.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// The conversion functions count in int; a longer text is no path, value
// or password of ours.
int Length(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw SystemError("the text is too long");
    return static_cast<int>(size);
}

// text as UTF-8 in Bytes (std::string or SecureBytes); flags as
// WideCharToMultiByte takes them. Nothing when the conversion fails.
template <class Bytes>
std::optional<Bytes> Utf8Of(std::wstring_view text, DWORD flags) {
    if (text.empty()) return Bytes();
    const int units = Length(text.size());
    const int size = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(size), 0);
    ::WideCharToMultiByte(CP_UTF8, flags, text.data(), units, reinterpret_cast<char*>(bytes.data()), size, nullptr,
                          nullptr);
    return bytes;
}

}  // namespace

std::wstring ToUtf16(std::string_view text) {
    if (text.empty()) return {};
    const int bytes = Length(text.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), units);
    return wide;
}

std::string ToUtf8(std::wstring_view text) { return Utf8Of<std::string>(text, 0).value_or(""); }

std::optional<Base::SecureBytes> SecretToUtf8(std::wstring_view text) {
    return Utf8Of<Base::SecureBytes>(text, WC_ERR_INVALID_CHARS);
}

}  // namespace Platform
