/*
 * Fills a buffer with bytes from the system's preferred random generator, throwing SystemError
 * when it fails.
 */
#include "platform/system_random.h"

#include "platform/system_error.h"
#include "platform/windows/win32.h"

#include <bcrypt.h>

namespace Platform {

void FillRandom(void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        // Asks for at most 2^30 bytes per call, since BCryptGenRandom takes a ULONG count.
        const ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            throw SystemError("cannot read the system's random generator");
        }
        bytes += chunk;
        size -= chunk;
    }
}

}  // namespace Platform
