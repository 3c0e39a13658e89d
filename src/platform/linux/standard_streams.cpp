#include "platform/standard_streams.h"

#include <cstdio>

namespace Platform {

// POSIX streams carry bytes unchanged.
void UseBinaryStandardStreams() {}

void WriteText(TextStream stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream == TextStream::Output ? stdout : stderr);
}

bool ConsoleClosesWithProgram() { return false; }

void WaitForKeyPress(std::string_view /*prompt*/) {}

}  // namespace Platform
