#include "host/exchange.h"

#include <algorithm>

#include "host/commands.h"
#include "host/json_text.h"
#include "host/messaging_host.h"
#include "base/secure_memory.h"

namespace Host {
namespace {

// The reply to a request that could not be read at all:
// { "p7s": "", "req_id": "0", "code": "err_no_struct" }.
std::string ReplyUnreadable() { return JsonText(StatusReply("", "0", ResultCode::NoStruct)); }

// The frame of text: its length, then the text.
std::string Frame(const std::string& text) { return FrameHeader(static_cast<std::uint32_t>(text.size())) + text; }

// Writes a whole frame; allocates nothing and throws nothing. Write errors are
// ignored: there is nobody left to tell.
void WriteFrame(std::FILE* output, const std::string& frame) noexcept {
    std::fwrite(frame.data(), 1, frame.size(), output);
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

// Answers a body of the announced length. A length out of range is refused
// unread: discardBody() throws its bytes away. Otherwise readBody fills the
// buffer's first length bytes; the buffer holds the text and a zero byte
// after it, and wipes itself when this returns, before the reply is written.
template <class Read, class Discard>
std::string AnswerBody(Platform::DriveAccess& drives, std::uint32_t length, Read readBody, Discard discardBody) {
    if (length == 0 || length > kMaxRequestBytes) {
        discardBody();
        return ReplyUnreadable();
    }
    Base::SecureBytes buffer(static_cast<std::size_t>(length) + 1, 0);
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

Exchange::Exchange(std::FILE* input, std::FILE* output) noexcept : input_(input), output_(output) {}

bool Exchange::Run(Platform::DriveAccess& drives) {
    unreadableFrame_ = Frame(ReplyUnreadable());
    // Unbuffered, so the request goes straight into the self-wiping buffer and
    // no copy of it (the password included) stays behind in the stream.
    std::setvbuf(input_, nullptr, _IONBF, 0);
    unsigned char lengthBytes[kFrameHeaderBytes];
    if (std::fread(lengthBytes, 1, sizeof lengthBytes, input_) != sizeof lengthBytes) return false;
    replyOwed_ = true;

    const std::uint32_t length = FrameLength(lengthBytes);
    const std::string reply = Frame(AnswerBody(
        drives, length, [&](unsigned char* text) { return std::fread(text, 1, length, input_) == length; },
        [&] { DiscardBody(input_, length); }));
    replyOwed_ = false;
    WriteFrame(output_, reply);
    return true;
}

void Exchange::AnswerFailure() noexcept {
    if (!replyOwed_) return;
    replyOwed_ = false;
    WriteFrame(output_, unreadableFrame_);
}

bool ExchangeOnce(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives) {
    return Exchange(input, output).Run(drives);
}

std::string AnswerRequest(const unsigned char* body, std::uint32_t length, Platform::DriveAccess& drives) {
    return AnswerBody(
        drives, length,
        [&](unsigned char* text) {
            std::copy_n(body, length, text);
            return true;
        },
        [] {});
}

}  // namespace Host
