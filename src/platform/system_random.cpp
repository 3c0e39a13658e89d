#include "platform/system_random.h"

#include <cstdint>

namespace Platform {

std::uint32_t RandomBelow(std::uint32_t bound) {
    // Words at or above the largest multiple of bound are drawn again, so
    // every remainder is equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        const std::uint32_t word = SystemRandomWord();
        if (word < limit) return word % bound;
    }
}

}  // namespace Platform
