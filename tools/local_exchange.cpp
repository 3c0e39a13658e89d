/*
 * Runs the host's request exchange inside this process against one drive and captures its framed
 * reply in memory. AnswerFramedRequest relays the reply to a given file. AnswerRequestText builds
 * the frame itself from a request text: a 4-byte little-endian length, then the text. It feeds
 * that frame through fmemopen and returns the reply without its 4-byte header.
 */
#include "local_exchange.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "exchange.h"
#include "platform/secure_memory.h"
#include "tool_error.h"

namespace Tool {
namespace {

constexpr std::size_t kFrameHeaderBytes = 4;

// An in-memory output stream; the text is there once the stream is closed.
class MemoryOutput {
public:
    // open_memstream stores buffer_ and size_ on flush and on close, so they are valid to read
    // only after Close.
    MemoryOutput() : stream_(open_memstream(&buffer_, &size_)) {
        if (stream_ == nullptr) throw Failure("cannot open a memory stream");
    }
    ~MemoryOutput() {
        if (stream_ != nullptr) std::fclose(stream_);
        // The buffer is freed even after Close, because Close hands out a copy.
        std::free(buffer_);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    std::FILE* Stream() const { return stream_; }

    // Call Close only once: afterwards Stream() returns null, and a second Close would pass null
    // to fclose.
    std::string Close() {
        std::fclose(stream_);
        stream_ = nullptr;
        // A null buffer is read as an empty string.
        return std::string(buffer_ == nullptr ? "" : buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string ExchangeWith(std::FILE* input, const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    MemoryOutput output;
    RunExchange(input, output.Stream(), drives);
    return output.Close();
}

}  // namespace

bool AnswerFramedRequest(std::FILE* input, std::FILE* output, const Platform::MountedDrive& drive) {
    const std::string reply = ExchangeWith(input, drive);
    // An empty reply returns false without writing anything to output.
    if (reply.empty()) return false;
    std::fwrite(reply.data(), 1, reply.size(), output);
    std::fflush(output);
    return true;
}

std::string AnswerRequestText(const std::string& requestText, const Platform::MountedDrive& drive) {
    // The length must fit the 32-bit frame header.
    if (requestText.size() > UINT32_MAX) throw Failure("the request is too long for a frame");
    const auto length = static_cast<std::uint32_t>(requestText.size());
    // Least significant byte first: a 300-byte request gives the header 2C 01 00 00.
    Platform::SecureBytes frame = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    frame.insert(frame.end(), requestText.begin(), requestText.end());

    // FileClose closes the stream on every path out, including a throw.
    const std::unique_ptr<std::FILE, FileClose> input(fmemopen(frame.data(), frame.size(), "rb"));
    if (!input) throw Failure("cannot open a memory stream");
    std::setvbuf(input.get(), nullptr, _IONBF, 0);  // no unwiped copy of the password in a stdio buffer
    const std::string reply = ExchangeWith(input.get(), drive);
    // Anything shorter than the header is treated as no reply; beyond that, the header is dropped
    // without checking it against the body's length.
    if (reply.size() < kFrameHeaderBytes) throw Failure("the host wrote no reply");
    return reply.substr(kFrameHeaderBytes);
}

}  // namespace Tool
