#pragma once
// One native-messaging exchange: a framed request in, a framed reply out.
// A frame is a 4-byte little-endian length followed by that many bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/drive_access.h"

namespace Host {

// Requests of 1 to this many bytes are read; any other length is refused.
inline constexpr std::uint32_t kMaxRequestBytes = 1023;

// The body of a refused request is still read and thrown away before the
// reply, so that a sender still writing it (Firefox does) is not cut off and
// does not drop the reply. Reading stops at end of input or after this many
// bytes, whichever comes first; then the host answers at once.
inline constexpr std::uint32_t kMaxDiscardedBytes = 64 * 1024 * 1024;

// The exit status of the host on every path.
inline constexpr int kHostExitStatus = 1;

// The bytes of a frame's length, before its text.
inline constexpr std::size_t kFrameHeaderBytes = 4;

// The header of a frame of length bytes: the length as 4 little-endian bytes.
std::string FrameHeader(std::uint32_t length);

// The length announced by the kFrameHeaderBytes bytes at header, read as
// little-endian whatever the byte order of the machine.
std::uint32_t FrameLength(const unsigned char* header);

// One exchange over input and output. It remembers whether a request has
// arrived and is still owed its reply, so that the host's entry point can
// answer it when answering failed part-way.
class Exchange {
public:
    Exchange(std::FILE* input, std::FILE* output) noexcept;

    // Reads one request frame, answers it from drives and writes the reply
    // frame. Returns false, having written nothing, when input ends before
    // the 4 length bytes. The request buffer is wiped before the reply is
    // written; a refused body is discarded as it is read. What answering
    // throws (std::bad_alloc when memory runs out) leaves before any byte of
    // the reply is written: the reply frame is written only once it is whole.
    bool Run(Platform::DriveAccess& drives);

    // After Run threw: writes the unreadable-request reply when a request has
    // arrived and has no reply yet; nothing otherwise. Allocates nothing: the
    // reply was made before the request was read.
    void AnswerFailure() noexcept;

private:
    std::FILE* input_;
    std::FILE* output_;
    std::string unreadableFrame_;
    bool replyOwed_ = false;
};

// Exchange(input, output).Run(drives), for callers that let an exception go
// on to their own handling.
bool ExchangeOnce(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives);

// The reply text (without its frame) to the request body of length bytes at
// body, answered exactly as ExchangeOnce answers a frame of that length. The
// copy of the body it makes is wiped before it returns.
std::string AnswerRequest(const unsigned char* body, std::uint32_t length, Platform::DriveAccess& drives);

}  // namespace Host
