#pragma once
// Random numbers from the operating system's own generator, for secrets the
// tool makes up (a suggested passphrase).

#include <cstdint>

namespace Platform {

// 32 random bits from the system's generator. Throws SystemError when it
// cannot be read.
std::uint32_t SystemRandomWord();

// A uniformly distributed number below bound (bound > 0), from
// SystemRandomWord without modulo bias.
std::uint32_t RandomBelow(std::uint32_t bound);

}  // namespace Platform
