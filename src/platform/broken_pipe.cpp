#include "platform/broken_pipe.h"

#include <csignal>

namespace Platform {

void IgnoreBrokenPipe() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Without SIGPIPE (Windows) a write to a closed pipe only fails.
}

}  // namespace Platform
