#include "platform/system_random.h"

namespace Platform {

std::uint32_t RandomBelow(std::uint32_t bound) {
    // Words at or above the largest multiple of bound are drawn again, so
    // every remainder is equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        std::uint32_t word = 0;
        FillRandom(&word, sizeof word);
        if (word < limit) return word % bound;
    }
}

}  // namespace Platform
