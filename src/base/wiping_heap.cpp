#include "base/wiping_heap.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/secure_memory.h"

namespace Base {
namespace {

// Set once, before main, by the program's own free() where it wipes.
bool freeWipesEveryBlock = false;

}  // namespace

// The C runtime's own answer: glibc's malloc_usable_size, the Microsoft
// runtime's _msize.
std::size_t UsableSize(void* block) noexcept {
#if defined(_WIN32)
    return ::_msize(block);
#else
    return ::malloc_usable_size(block);
#endif
}

void DeclareWipingFree() noexcept { freeWipesEveryBlock = true; }

void WipeAndFree(void* block) noexcept {
    if (block == nullptr) return;
    // Every block OpenSSL frees passes here: in a signature request some
    // fourteen thousand, most of them in the key's PBKDF2.
    if (!freeWipesEveryBlock) WipeMemory(block, UsableSize(block));
    std::free(block);
}

void* WipingRealloc(void* block, std::size_t size) noexcept {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        WipeAndFree(block);
        return nullptr;
    }
    void* moved = std::malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(size, UsableSize(block)));
    WipeAndFree(block);
    return moved;
}

}  // namespace Base
