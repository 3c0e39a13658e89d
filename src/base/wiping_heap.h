#pragma once
// Heap blocks wiped before they are freed, for libraries that copy secrets
// into memory of their own and free it without clearing it (OpenSSL's key
// decoders do).

#include <cstddef>

namespace Base {

// The bytes a block from std::malloc can hold: at least what was asked for.
std::size_t UsableSize(void* block) noexcept;

// Wipes a block from std::malloc over all it can hold, then frees it; null is
// ignored. Once the program's free() has declared that it wipes every block
// itself, the wiping is left to it, so that no block is wiped twice.
void WipeAndFree(void* block) noexcept;

// Called by a free() that wipes every block of the process over all it can
// hold (the host's), before anything is freed through WipeAndFree.
void DeclareWipingFree() noexcept;

// std::realloc that never leaves the old bytes behind: the block always
// moves, and the old one is wiped. A null block is allocated; size 0 frees
// the block and returns null. On failure the block is left as it was and
// null is returned.
void* WipingRealloc(void* block, std::size_t size) noexcept;

}  // namespace Base
