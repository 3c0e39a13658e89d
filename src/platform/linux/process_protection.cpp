#include "platform/process_protection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace Platform {

// Not dumpable: no core file, no /proc/<pid>/mem for others, and ptrace by
// processes of the same user is refused unless they hold CAP_SYS_PTRACE.
// The core size limit of zero also covers a core_pattern pipe, which the
// kernel would still feed a dumpable process. Both calls only fail on
// arguments they never receive here.
void ShieldProcessMemory() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace Platform
