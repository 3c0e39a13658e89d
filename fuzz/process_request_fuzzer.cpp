// Request texts into Host::ProcessRequest, with the prepared key
// drive as the only removable drive; every reply must be well formed.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_fixtures.h"
#include "host/messaging_host.h"
#include "platform/mounted_drives.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    FuzzFixtures::StartOpenSsl();
    FuzzFixtures::KeyDriveRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The host hands ProcessRequest a zero-terminated text, as the exchange does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Platform::MountedDrives drives(std::vector<Platform::MountedDrive>{{'D', FuzzFixtures::KeyDriveRoot(), ""}});
    FuzzFixtures::RequireReplyShape(Host::ProcessRequest(text.c_str(), drives));
    return 0;
}
