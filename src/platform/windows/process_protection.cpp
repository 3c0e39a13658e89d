#include "platform/process_protection.h"

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Ends the process at once on a crash, before Windows Error Reporting can
// write a dump of it.
LONG WINAPI EndWithoutReport(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// No crash dialog and no error report: Windows Error Reporting, and with it
// its dumps (LocalDumps included), runs from the default unhandled-exception
// filter, which this one replaces. Windows has no counterpart of refusing a
// debugger of the same user: that user may always reopen the process with
// full access, so nothing further is attempted.
void ShieldProcessMemory() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(EndWithoutReport);
}

}  // namespace Platform
