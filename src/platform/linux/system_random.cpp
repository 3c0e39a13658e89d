#include "platform/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system_error.h"

namespace Platform {

std::uint32_t SystemRandomWord() {
    std::uint32_t word = 0;
    for (;;) {
        const ssize_t got = ::getrandom(&word, sizeof word, 0);
        if (got == static_cast<ssize_t>(sizeof word)) return word;
        if (got < 0 && errno != EINTR) {
            throw SystemError(std::string("cannot read the system's random generator: ") + std::strerror(errno));
        }
    }
}

}  // namespace Platform
