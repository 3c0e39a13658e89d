#include "platform/child_process.h"

#include "platform/windows/owned_handle.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace Platform {
namespace {

// How often a pipe with nothing in it is looked at again.
constexpr DWORD kPollMilliseconds = 5;

struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};

// A pipe whose ends are not inherited; false when none can be made.
bool MakePipe(Pipe& pipe) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return false;
    pipe.read = OwnedHandle(read);
    pipe.write = OwnedHandle(write);
    return true;
}

// The handle as the child's end: inherited by the programs started next.
bool Inherited(const OwnedHandle& handle) {
    return ::SetHandleInformation(handle.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != 0;
}

// Reads the pipe until the writer closes it (true), more than maxBytes would
// be read (true), or the deadline passes (false). Anonymous pipes cannot wait
// with a time limit, so an empty pipe is looked at again after a moment.
bool ReadUntilClosed(HANDLE pipe, ULONGLONG deadline, std::size_t maxBytes, std::string& output) {
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return true;  // closed
        if (available == 0) {
            if (::GetTickCount64() >= deadline) return false;
            ::Sleep(kPollMilliseconds);
            continue;
        }
        char chunk[4096];
        DWORD count = 0;
        if (!::ReadFile(pipe, chunk, sizeof chunk, &count, nullptr) || count == 0) return true;
        if (output.size() + count > maxBytes) return true;
        output.append(chunk, count);
    }
}

// The command line that gives the program its own path as its only argument.
std::wstring CommandLine(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace

ChildExchange ExchangeWithProgram(const std::string& path, const std::string& input, std::chrono::seconds timeout,
                                  std::size_t maxOutputBytes) {
    ChildExchange exchange;
    Pipe toChild, fromChild;
    if (!MakePipe(toChild) || !MakePipe(fromChild)) {
        exchange.reason = "cannot make a pipe: " + LastErrorText();
        return exchange;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const OwnedHandle nowhere(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                            OPEN_EXISTING, 0, nullptr));
    if (!nowhere.IsOpen() || !Inherited(toChild.read) || !Inherited(fromChild.write)) {
        exchange.reason = "cannot prepare the standard streams: " + LastErrorText();
        return exchange;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = toChild.read.Get();
    startup.hStdOutput = fromChild.write.Get();
    startup.hStdError = nowhere.Get();
    PROCESS_INFORMATION process{};
    const std::wstring program = ToUtf16(path);
    std::wstring commandLine = CommandLine(program);
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        exchange.reason = LastErrorText();
        return exchange;
    }
    const OwnedHandle child(process.hProcess);
    const OwnedHandle thread(process.hThread);
    // Only the child holds its ends now, so its exit closes the pipes.
    toChild.read = OwnedHandle();
    fromChild.write = OwnedHandle();

    // A program that does not read its input shows in its output, or the lack
    // of one; a write to a pipe nobody reads fails and does no harm.
    DWORD sent = 0;
    ::WriteFile(toChild.write.Get(), input.data(), static_cast<DWORD>(input.size()), &sent, nullptr);
    toChild.write = OwnedHandle();

    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeout.count()) * 1000;
    const bool finished = ReadUntilClosed(fromChild.read.Get(), deadline, maxOutputBytes, exchange.output);
    if (!finished) ::TerminateProcess(child.Get(), 1);
    ::WaitForSingleObject(child.Get(), INFINITE);
    exchange.outcome = finished ? ChildExchange::Outcome::Finished : ChildExchange::Outcome::TimedOut;
    return exchange;
}

bool IsRunnableProgram(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace Platform
