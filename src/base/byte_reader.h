#pragma once
// A cursor over untrusted bytes. Every read goes through Take, which checks
// the remaining length before touching the data and never half-advances: a
// read that does not fit returns false and leaves the position unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Base {

class ByteReader {
public:
    // Reads the size bytes at data, which the caller keeps alive and unchanged
    // while the reader is in use.
    ByteReader(const unsigned char* data, std::size_t size) noexcept : position(data), remaining(size) {}

    // Bytes not yet read.
    std::size_t Remaining() const noexcept { return remaining; }

    // On success returns the next count bytes (valid as long as the caller's
    // data) and moves past them; returns nullptr when fewer remain.
    const unsigned char* Take(std::size_t count) noexcept {
        if (count > remaining) return nullptr;
        const unsigned char* taken = position;
        position += count;
        remaining -= count;
        return taken;
    }

    // Each Read function below stores one value in out, moves past it and
    // returns true; when the bytes run out it returns false and changes
    // neither out nor the position.
    bool ReadUint8(std::uint8_t& out) noexcept {
        const unsigned char* bytes = Take(1);
        if (bytes == nullptr) return false;
        out = bytes[0];
        return true;
    }

    // Reads a little-endian two's-complement 32-bit integer.
    bool ReadInt32Le(std::int32_t& out) noexcept {
        const unsigned char* bytes = Take(4);
        if (bytes == nullptr) return false;
        const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24;
        out = static_cast<std::int32_t>(bits);
        return true;
    }

    // Reads a little-endian IEEE 754 binary64.
    bool ReadFloat64Le(double& out) noexcept {
        static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
        const unsigned char* bytes = Take(8);
        if (bytes == nullptr) return false;
        std::uint64_t bits = 0;
        for (int index = 7; index >= 0; --index) bits = (bits << 8) | bytes[index];
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }

private:
    const unsigned char* position;
    std::size_t remaining;
};

}  // namespace Base
