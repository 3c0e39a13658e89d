#include "platform/secret_input.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/system_error.h"
#include "platform/windows/console_text.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace Platform {
namespace {

// Reads the handle to its end into a self-wiping buffer, refusing more than
// maxBytes. A pipe whose writer has closed reports that as an error: it is
// the end.
Base::SecureBytes ReadAll(HANDLE handle, const std::string& what, std::size_t maxBytes) {
    Base::SecureBytes bytes;
    bytes.reserve(maxBytes + 1);  // no reallocation: every copy is wiped
    unsigned char chunk[256];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(handle, chunk, sizeof chunk, &count, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE) break;
            throw SystemError("cannot read " + what + ": " + ErrorText(error));
        }
        if (count == 0) break;
        if (bytes.size() + count > maxBytes) {
            Base::WipeMemory(chunk, sizeof chunk);
            throw SystemError(what + " holds more than " + std::to_string(maxBytes) + " bytes");
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    Base::WipeMemory(chunk, sizeof chunk);
    return bytes;
}

// The console's input mode to put back when the user interrupts a prompt.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

BOOL WINAPI RestoreConsoleAndStop(DWORD /*event*/) {
    if (consoleInput != INVALID_HANDLE_VALUE) ::SetConsoleMode(consoleInput, savedMode);
    return FALSE;  // the default handler then ends the process
}

// Turns echo off for as long as it lives; Ctrl-C meanwhile puts the console
// back before the process ends.
class EchoOff {
public:
    explicit EchoOff(HANDLE input) : input_(input) {
        if (!::GetConsoleMode(input_, &savedMode)) return;
        consoleInput = input_;
        ::SetConsoleCtrlHandler(RestoreConsoleAndStop, TRUE);
        const DWORD quiet =
            (savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
        active_ = ::SetConsoleMode(input_, quiet) != 0;
    }
    ~EchoOff() {
        if (active_) ::SetConsoleMode(input_, savedMode);
        if (consoleInput != INVALID_HANDLE_VALUE) {
            ::SetConsoleCtrlHandler(RestoreConsoleAndStop, FALSE);
            consoleInput = INVALID_HANDLE_VALUE;
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    bool active_ = false;
};

// One line from the console as UTF-16 characters, one at a time so nothing
// after the line end is consumed; then UTF-8.
Base::SecureBytes ReadLine(HANDLE input, std::size_t maxBytes) {
    std::vector<wchar_t, Base::WipingAllocator<wchar_t>> line;
    line.reserve(maxBytes + 1);  // a UTF-8 byte needs at most one UTF-16 unit
    for (;;) {
        wchar_t unit = 0;
        DWORD count = 0;
        if (!::ReadConsoleW(input, &unit, 1, &count, nullptr)) {
            throw SystemError("cannot read from the console: " + LastErrorText());
        }
        if (count == 0 || unit == L'\n') break;
        if (line.size() == maxBytes)
            throw SystemError("the answer is longer than " + std::to_string(maxBytes) + " bytes");
        line.push_back(unit);
    }
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // The typed characters as UTF-8, whatever the console's code page: the
    // browser sends the password as UTF-8, so the container must be made with
    // the same bytes.
    std::optional<Base::SecureBytes> answer = SecretToUtf8(std::wstring_view(line.data(), line.size()));
    if (!answer) throw SystemError("the answer is not valid text");
    if (answer->size() > maxBytes) {
        throw SystemError("the answer is longer than " + std::to_string(maxBytes) + " bytes");
    }
    return std::move(*answer);
}

void ShowOnConsole(HANDLE output, const std::string& text) {
    if (!WriteConsoleText(output, text)) throw SystemError("cannot write to the console: " + LastErrorText());
}

OwnedHandle OpenConsole(const wchar_t* name) {
    return OwnedHandle(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

}  // namespace

Base::SecureBytes ReadSecretFile(const std::string& path, std::size_t maxBytes) {
    const OwnedHandle file(::CreateFileW(ToUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) throw SystemError("cannot open " + path + ": " + LastErrorText());
    return ReadAll(file.Get(), path, maxBytes);
}

Base::SecureBytes ReadSecretStandardInput(std::size_t maxBytes) {
    return ReadAll(::GetStdHandle(STD_INPUT_HANDLE), "standard input", maxBytes);
}

void DropOneLineEnd(Base::SecureBytes& bytes) {
    if (bytes.empty() || bytes.back() != '\n') return;
    bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
}

// The console is opened by name, so a password is asked there even when the
// standard streams are pipes or files; a process without a console has none.
std::optional<Base::SecureBytes> AskTerminal(const std::string& prompt, std::size_t maxBytes) {
    const OwnedHandle input = OpenConsole(L"CONIN$");
    const OwnedHandle output = OpenConsole(L"CONOUT$");
    DWORD mode = 0;
    if (!input.IsOpen() || !output.IsOpen() || !::GetConsoleMode(input.Get(), &mode)) return std::nullopt;
    ShowOnConsole(output.Get(), prompt);
    Base::SecureBytes answer;
    {
        const EchoOff echoOff(input.Get());
        answer = ReadLine(input.Get(), maxBytes);
    }
    // The line end the user typed was not echoed either.
    ShowOnConsole(output.Get(), "\r\n");
    return answer;
}

}  // namespace Platform
