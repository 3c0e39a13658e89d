// Raw standard-input bytes into the host's exchange, with the prepared key
// drive as the only removable drive. The output must be nothing (fewer than
// four input bytes) or exactly one frame holding a well-formed reply.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/exchange.h"
#include "fuzz_fixtures.h"
#include "platform/mounted_drives.h"

namespace {

// The reply text of the single frame in output; traps when output is not one frame.
std::string SingleFrameText(const char* output, std::size_t size) {
    if (size < 4) FuzzFixtures::Broken("the output is shorter than a frame header");
    const auto* bytes = reinterpret_cast<const unsigned char*>(output);
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[3]) << 24;
    if (length != size - 4) FuzzFixtures::Broken("the frame length does not match the bytes written");
    return std::string(output + 4, length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    FuzzFixtures::StartOpenSsl();
    FuzzFixtures::KeyDriveRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // fmemopen wants a writable buffer of at least one byte; the stream sees only size bytes.
    std::vector<char> inputBytes(data, data + size);
    inputBytes.push_back('\0');
    std::FILE* input = fmemopen(inputBytes.data(), size, "rb");
    char* output = nullptr;
    std::size_t outputSize = 0;
    std::FILE* outputStream = open_memstream(&output, &outputSize);
    if (input == nullptr || outputStream == nullptr) std::abort();

    Platform::MountedDrives drives(std::vector<Platform::MountedDrive>{{'D', FuzzFixtures::KeyDriveRoot(), ""}});
    Host::ExchangeOnce(input, outputStream, drives);
    std::fclose(input);
    std::fclose(outputStream);

    if (size < 4) {
        if (outputSize != 0) FuzzFixtures::Broken("output without a complete length");
    } else {
        FuzzFixtures::RequireReplyShape(SingleFrameText(output, outputSize));
    }
    std::free(output);
    return 0;
}
