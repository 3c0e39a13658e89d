// drivesign-host: the browser starts it for one framed request on standard
// input and reads one framed reply on standard output.

#include <cstdio>
#include <cstdlib>

#include "host/exchange.h"
#include "platform/broken_pipe.h"
#include "platform/module_directory.h"
#include "platform/process_protection.h"
#include "platform/standard_streams.h"
#include "platform/system_drives.h"
#include "crypto/openssl_init.h"

// Where the host's allocation functions end the process when memory runs
// out, they end it with EXIT_FAILURE.
static_assert(Host::kHostExitStatus == EXIT_FAILURE);

int main() {
    // First, before any library has run: whatever one writes to standard
    // error (json-c does when the system refuses it random bytes) reaches
    // nobody. The host writes nothing but its reply.
    Platform::DiscardStandardError();
    Platform::ShieldProcessMemory();
    Platform::IgnoreBrokenPipe();
    Host::Exchange exchange(stdin, stdout);
    // The host's one catch: whatever is thrown on the way (memory running
    // out), the process ends with exit status 1, and a request that has
    // arrived still gets a whole reply; nothing of a frame is written before
    // the frame is whole.
    try {
        Platform::EnterModuleDirectory();
        // Unless every block OpenSSL frees will be wiped, no request is read:
        // a password must never reach it otherwise. OpenSSL itself starts
        // only for the commands that open a container.
        if (!Crypto::WipeOpenSslFrees()) return Host::kHostExitStatus;
        Platform::UseBinaryStandardStreams();
        // The reply leaves in one write of its own: a stream buffer would
        // only cost its allocation and the system call that sizes it.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        const auto drives = Platform::SystemDrives();
        exchange.Run(*drives);
    } catch (...) {
        exchange.AnswerFailure();
    }
    return Host::kHostExitStatus;
}
