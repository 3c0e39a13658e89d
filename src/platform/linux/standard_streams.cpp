#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace Platform {

// POSIX streams carry bytes unchanged.
void UseBinaryStandardStreams() {}

// The descriptor is replaced, not the C stream, so that a library writing to
// descriptor 2 directly is silenced as well as one writing to stderr. When
// /dev/null cannot be opened, descriptor 2 is closed: a file opened later may
// take its number, but every file this process opens is opened for reading,
// so a write there fails too.
void DiscardStandardError() {
    const int nullDevice = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullDevice == STDERR_FILENO) return;
    if (nullDevice < 0) {
        ::close(STDERR_FILENO);
        return;
    }
    ::dup2(nullDevice, STDERR_FILENO);
    ::close(nullDevice);
}

void WriteText(TextStream stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream == TextStream::Output ? stdout : stderr);
}

bool ConsoleClosesWithProgram() { return false; }

void WaitForKeyPress(std::string_view /*prompt*/) {}

}  // namespace Platform
