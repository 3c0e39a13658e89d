#pragma once
// Random bytes from the operating system's own generator, for secrets the
// tool makes up (a suggested passphrase) and for overwriting a key container
// before it is removed.

#include <cstddef>
#include <cstdint>

namespace Platform {

// Fills size bytes at data from the system's generator. Throws SystemError
// when it cannot be read.
void FillRandom(void* data, std::size_t size);

// A uniformly distributed number below bound (bound > 0), from FillRandom
// without modulo bias.
std::uint32_t RandomBelow(std::uint32_t bound);

}  // namespace Platform
