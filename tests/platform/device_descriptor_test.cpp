// The serial read out of a storage device descriptor, over descriptor bytes
// built here: a USB stick decides every byte of it, offsets included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_descriptor.h"

namespace {

// The fixed part of a descriptor, up to the raw properties length, is 36 bytes.
constexpr std::size_t kHeaderBytes = 36;

// A descriptor of kHeaderBytes whose serial offset field holds offset,
// followed by tail.
std::vector<unsigned char> Descriptor(std::uint32_t offset, const std::string& tail) {
    std::vector<unsigned char> bytes(kHeaderBytes + tail.size(), 0xEE);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[Platform::kSerialNumberOffsetField + i] = static_cast<unsigned char>(offset >> (8 * i));
    }
    std::copy(tail.begin(), tail.end(), bytes.begin() + kHeaderBytes);
    return bytes;
}

std::vector<unsigned char> Truncated(std::vector<unsigned char> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::string SerialOf(const std::vector<unsigned char>& bytes) {
    const Base::SecureBytes serial = Platform::SerialFromDeviceDescriptor(bytes.data(), bytes.size());
    return std::string(serial.begin(), serial.end());
}

struct DescriptorCase {
    const char* what;
    std::vector<unsigned char> bytes;
    std::string serial;
};

TEST(DeviceDescriptor, ReadsTheSerialOnlyWithinTheBytesReturned) {
    const std::string vendorAndSerial = std::string("Vendor\0", 7) + std::string("0123ABCD\0", 9);
    const std::uint32_t serialAt = kHeaderBytes + 7;
    const DescriptorCase cases[] = {
        {"serial after the vendor string", Descriptor(serialAt, vendorAndSerial), "0123ABCD"},
        {"blanks and case kept", Descriptor(kHeaderBytes, std::string("  aB 12  \0", 10)), "  aB 12  "},
        {"200 characters, all of them", Descriptor(kHeaderBytes, std::string(200, 'S') + '\0'), std::string(200, 'S')},
        {"offset 0: no serial", Descriptor(0, vendorAndSerial), ""},
        {"empty string at the offset", Descriptor(kHeaderBytes, std::string("\0", 1)), ""},
        {"string running to the end of the bytes", Descriptor(kHeaderBytes, "XYZ"), "XYZ"},
        {"cut in the middle of the serial", Truncated(Descriptor(serialAt, vendorAndSerial), serialAt + 4), "0123"},
        {"offset at the end of the bytes", Descriptor(kHeaderBytes + 3, "abc"), ""},
        {"offset past the end", Descriptor(kHeaderBytes + 100, "abc"), ""},
        {"offset with all bits set", Descriptor(0xFFFFFFFFu, "abc"), ""},
        {"offset field cut short", Truncated(Descriptor(kHeaderBytes, "abc"), Platform::kSerialNumberOffsetField + 3),
         ""},
        {"header only up to the offset field", Truncated(Descriptor(kHeaderBytes, "abc"), 8), ""},
        {"no bytes at all", {}, ""},
    };
    for (const DescriptorCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(SerialOf(testCase.bytes), testCase.serial);
    }
}

TEST(DeviceDescriptor, NullDataWithNoBytesIsNoSerial) {
    EXPECT_TRUE(Platform::SerialFromDeviceDescriptor(nullptr, 0).empty());
}

}  // namespace
