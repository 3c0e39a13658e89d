/*
 * Fills a caller's buffer from the kernel's getrandom, looping because one call may return fewer
 * bytes than asked.
 */
#include "platform/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system_error.h"

namespace Platform {

void FillRandom(void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        // An interrupted call is simply retried; any other error throws.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw SystemError(std::string("cannot read the system's random generator: ") + std::strerror(errno));
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace Platform
