#include "platform/system_random.h"

#include "platform/system_error.h"
#include "platform/windows/win32.h"

#include <bcrypt.h>

namespace Platform {

std::uint32_t SystemRandomWord() {
    std::uint32_t word = 0;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&word), sizeof word,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        throw SystemError("cannot read the system's random generator");
    }
    return word;
}

}  // namespace Platform
