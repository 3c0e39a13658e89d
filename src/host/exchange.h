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

// Reads one request frame from input, answers it from drives and writes the
// reply frame to output. Returns false, having written nothing, when input
// ends before the 4 length bytes. The request buffer is
// wiped before the reply is written; a refused body is discarded as it is read.
bool ExchangeOnce(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives);

// ExchangeOnce for the host's one run. Returns kHostExitStatus.
int RunExchange(std::FILE* input, std::FILE* output, Platform::DriveAccess& drives);

// The reply text (without its frame) to the request body of length bytes at
// body, answered exactly as ExchangeOnce answers a frame of that length. The
// copy of the body it makes is wiped before it returns.
std::string AnswerRequest(const unsigned char* body, std::uint32_t length, Platform::DriveAccess& drives);

}  // namespace Host
