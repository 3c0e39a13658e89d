// drivesign-host: the browser starts it for one framed request on standard
// input and reads one framed reply on standard output.

#include <cstdio>

#include "host/exchange.h"
#include "platform/broken_pipe.h"
#include "platform/module_directory.h"
#include "platform/process_protection.h"
#include "platform/standard_streams.h"
#include "platform/system_drives.h"
#include "crypto/openssl_init.h"

int main() {
    Platform::ShieldProcessMemory();
    Platform::IgnoreBrokenPipe();
    Platform::EnterModuleDirectory();
    // Without OpenSSL started as the host needs it (every block it frees
    // wiped) no request is read: a password must never reach it.
    if (!Crypto::InitOpenSsl()) return Host::kHostExitStatus;
    Platform::UseBinaryStandardStreams();
    const auto drives = Platform::SystemDrives();
    return Host::RunExchange(stdin, stdout, *drives);
}
