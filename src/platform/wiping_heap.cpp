#include "platform/wiping_heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/secure_memory.h"

namespace Platform {
namespace {

// Set once, before main, by the program's own free() where it wipes.
bool freeWipesEveryBlock = false;

}  // namespace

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

}  // namespace Platform
