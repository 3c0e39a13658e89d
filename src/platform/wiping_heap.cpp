#include "platform/wiping_heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/secure_memory.h"

namespace Platform {

void WipeAndFree(void* block) noexcept {
    if (block == nullptr) return;
    WipeMemory(block, UsableSize(block));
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
