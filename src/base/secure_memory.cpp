#include "base/secure_memory.h"

#include <cstring>

namespace Base {

void WipeMemory(void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) return;
    std::memset(data, 0, size);
    // An empty statement that the compiler must assume reads the memory:
    // the stores above cannot be dropped as dead, and memset stays the fast
    // one (wiping runs on every block OpenSSL frees).
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

void WipeString(std::string& text) noexcept {
    WipeMemory(text.data(), text.capacity());
    text.clear();
}

}  // namespace Base
