#include "common/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/standard_streams.h"

namespace Tool {
namespace {

void WriteFormatted(Platform::TextStream stream, const char* format, std::va_list arguments) {
    std::va_list measuring;
    // vsnprintf uses up a va_list, so the measuring pass works on a copy and leaves the original
    // for the second pass.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A formatting error (a negative length) or empty text writes nothing.
    if (length <= 0) return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    // Drops the terminating null that vsnprintf needed room for: "ab" measures 2, the buffer holds
    // 3, and the text keeps 2.
    text.pop_back();
    Platform::WriteText(stream, text);
}

}  // namespace

void Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(Platform::TextStream::Output, format, arguments);
    va_end(arguments);
}

void PrintError(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(Platform::TextStream::Error, format, arguments);
    va_end(arguments);
}

}  // namespace Tool
