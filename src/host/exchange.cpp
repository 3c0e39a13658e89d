#include "host/exchange.h"

#include <algorithm>
#include <new>

#include "host/messaging_host.h"
#include "base/secure_memory.h"

namespace Host {
namespace {

void WriteFrame(std::FILE* output, const std::string& text) {
    const std::string header = FrameHeader(static_cast<std::uint32_t>(text.size()));
    // Write errors are ignored: there is nobody left to tell.
    std::fwrite(header.data(), 1, header.size(), output);
    std::fwrite(text.data(), 1, text.size(), output);
    std::fflush(output);
}

// Reads up to length bytes of a refused body (at most kMaxDiscardedBytes)
// and keeps none of them: each piece overwrites the one before, and the
// piece buffer is wiped at the end.
void DiscardBody(std::FILE* input, std::uint32_t length) {
    unsigned char piece[4096];
    std::uint32_t left = std::min(length, kMaxDiscardedBytes);
    while (left > 0) {
        const std::size_t count = std::fread(piece, 1, std::min<std::size_t>(left, sizeof piece), input);
        if (count == 0) break;
        left -= static_cast<std::uint32_t>(count);
    }
    Base::WipeMemory(piece, sizeof piece);
}

// Answers a body of the announced length: a length out of range is refused
// unread; otherwise readBody fills the buffer's first length bytes. The
// buffer holds the text and a zero byte after it, and wipes itself when this
// returns, before the reply is written.
template <class ReadBody>
std::string AnswerBody(Platform::DriveAccess& drives, std::uint32_t length, ReadBody readBody) {
    if (length == 0 || length > kMaxRequestBytes) return ReplyUnreadable();
    Base::SecureBytes buffer;
    try {
        buffer.assign(static_cast<std::size_t>(length) + 1, 0);
    } catch (const std::bad_alloc&) {
        return ReplyUnreadable();
    }
    if (!readBody(buffer.data())) return ReplyUnreadable();
    return ProcessRequest(reinterpret_cast<const char*>(buffer.data()), drives);
}

}  // namespace

std::string FrameHeader(std::uint32_t length) {
    return {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
            static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
}

std::uint32_t FrameLength(const unsigned char* header) {
    return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
           static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
}

bool ExchangeOnce(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives) {
    // Unbuffered, so the request goes straight into the self-wiping buffer and
    // no copy of it (the password included) stays behind in the stream.
    std::setvbuf(input, nullptr, _IONBF, 0);
    unsigned char lengthBytes[kFrameHeaderBytes];
    if (std::fread(lengthBytes, 1, sizeof lengthBytes, input) != sizeof lengthBytes) return false;

    const std::uint32_t length = FrameLength(lengthBytes);
    if (length == 0 || length > kMaxRequestBytes) DiscardBody(input, length);
    WriteFrame(output, AnswerBody(drives, length, [&](unsigned char* text) {
                   return std::fread(text, 1, length, input) == length;
               }));
    return true;
}

int RunExchange(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives) {
    ExchangeOnce(input, output, drives);
    return kHostExitStatus;
}

std::string AnswerRequest(const unsigned char* body, std::uint32_t length, Platform::DriveAccess& drives) {
    return AnswerBody(drives, length, [&](unsigned char* text) {
        std::copy_n(body, length, text);
        return true;
    });
}

}  // namespace Host
