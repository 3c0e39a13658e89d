/*
 * Reads the serial with two bounds-checked readers: one fetches the offset field, and a second
 * skips from the descriptor's first byte to that offset and collects bytes up to a zero or the
 * end.
 */
#include "platform/device_descriptor.h"

#include "base/byte_reader.h"

namespace Platform {

Base::SecureBytes SerialFromDeviceDescriptor(const unsigned char* descriptor, std::size_t size) {
    Base::ByteReader header(descriptor, size);
    std::int32_t offsetField = 0;
    if (header.Take(kSerialNumberOffsetField) == nullptr || !header.ReadInt32Le(offsetField)) return {};
    const auto offset = static_cast<std::uint32_t>(offsetField);
    if (offset == 0) return {};

    Base::ByteReader serialBytes(descriptor, size);
    if (serialBytes.Take(offset) == nullptr) return {};
    Base::SecureBytes serial;
    std::uint8_t byte = 0;
    while (serialBytes.ReadUint8(byte) && byte != 0) serial.push_back(byte);
    return serial;
}

}  // namespace Platform
