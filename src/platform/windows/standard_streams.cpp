#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/windows/console_text.h"
#include "platform/windows/wide_text.h"

namespace Platform {
namespace {

// Characters handed to WriteConsoleW at a time: older consoles refuse very
// long writes.
constexpr std::size_t kConsoleChunkUnits = 8192;

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// The C runtime opens both in text mode, which turns LF into CR LF on output
// and CR LF into LF (and Ctrl-Z into end of input) on input.
void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

// The C runtime's descriptor 2 is reopened on NUL, and the process's standard
// error handle becomes the same file, so that a library writing through
// either reaches nobody. When NUL cannot be opened, the runtime has closed
// the stream and the handle becomes the invalid one: writes fail.
void DiscardStandardError() {
    if (::_wfreopen(L"NUL", L"w", stderr) == nullptr) {
        ::SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
        return;
    }
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr))));
}

bool WriteConsoleText(HANDLE console, std::string_view text) {
    const std::wstring wide = ToUtf16(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        std::size_t count = std::min(kConsoleChunkUnits, wide.size() - done);
        // A surrogate pair stays whole.
        if (done + count < wide.size() && IS_HIGH_SURROGATE(wide[done + count - 1])) --count;
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

void WriteText(TextStream stream, std::string_view text) {
    std::FILE* file = stream == TextStream::Output ? stdout : stderr;
    const HANDLE handle = ::GetStdHandle(stream == TextStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (IsConsole(handle)) {
        std::fflush(file);
        WriteConsoleText(handle, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
}

bool ConsoleClosesWithProgram() {
    // Asked for room for two, the console reports how many processes it
    // holds; a Command Prompt or PowerShell that started this one is a second.
    DWORD processes[2] = {};
    return IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE)) && ::GetConsoleProcessList(processes, 2) == 1;
}

void WaitForKeyPress(std::string_view prompt) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode) || !WriteConsoleText(output, prompt)) return;
    // Keys typed before the prompt was shown do not count.
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record = {};
    DWORD count = 0;
    while (::ReadConsoleInputW(input, &record, 1, &count) && count == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
}

}  // namespace Platform
