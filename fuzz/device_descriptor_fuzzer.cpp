// Device descriptors, as a USB stick may return them, into the serial reader.
// A serial it finds must be the bytes at the descriptor's offset, up to a
// zero byte or the end of the bytes, and never reach past them (AddressSanitizer
// sees the input's exact end).

#include <algorithm>
#include <cstdint>

#include "fuzz_fixtures.h"
#include "platform/device_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Base::SecureBytes serial = Platform::SerialFromDeviceDescriptor(data, size);
    if (serial.empty()) return 0;
    if (size < Platform::kSerialNumberOffsetField + 4) FuzzFixtures::Broken("a serial without an offset field");

    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        offset |= static_cast<std::uint32_t>(data[Platform::kSerialNumberOffsetField + i]) << (8 * i);
    }
    if (offset == 0 || offset >= size || serial.size() > size - offset) {
        FuzzFixtures::Broken("a serial outside the descriptor");
    }
    if (!std::equal(serial.begin(), serial.end(), data + offset)) FuzzFixtures::Broken("a serial not at its offset");
    if (std::find(serial.begin(), serial.end(), 0) != serial.end()) FuzzFixtures::Broken("a zero byte inside a serial");
    const std::size_t end = offset + serial.size();
    if (end < size && data[end] != 0) FuzzFixtures::Broken("a serial cut before its end");
    return 0;
}
