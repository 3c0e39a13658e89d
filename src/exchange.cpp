#include "exchange.h"

#include <algorithm>
#include <new>
#include <string>

#include "messaging_host.h"
#include "platform/secure_memory.h"

namespace {

std::uint32_t DecodeLittleEndian32(const unsigned char bytes[4]) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteFrame(std::FILE* output, const std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    const unsigned char lengthBytes[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    // Write errors are ignored: there is nobody left to tell.
    std::fwrite(lengthBytes, 1, sizeof lengthBytes, output);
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
    Platform::WipeMemory(piece, sizeof piece);
}

// Reads the body and answers it. The buffer holds the text and a zero byte
// after it, and wipes itself when this returns, before the reply is written.
std::string AnswerBody(MessagingHost& host, std::FILE* input, std::uint32_t length) {
    Platform::SecureBytes buffer;
    try {
        buffer.assign(static_cast<std::size_t>(length) + 1, 0);
    } catch (const std::bad_alloc&) {
        return host.ReplyUnreadable();
    }
    if (std::fread(buffer.data(), 1, length, input) != length) return host.ReplyUnreadable();
    return host.ProcessRequest(reinterpret_cast<const char*>(buffer.data()));
}

}  // namespace

int RunExchange(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives) {
    // Unbuffered, so the request goes straight into the self-wiping buffer and
    // no copy of it (the password included) stays behind in the stream.
    std::setvbuf(input, nullptr, _IONBF, 0);
    unsigned char lengthBytes[4];
    if (std::fread(lengthBytes, 1, sizeof lengthBytes, input) != sizeof lengthBytes) return kHostExitStatus;

    MessagingHost host(drives);
    const std::uint32_t length = DecodeLittleEndian32(lengthBytes);
    std::string reply;
    if (length == 0 || length > kMaxRequestBytes) {
        DiscardBody(input, length);
        reply = host.ReplyUnreadable();
    } else {
        reply = AnswerBody(host, input, length);
    }
    WriteFrame(output, reply);
    return kHostExitStatus;
}
