// The real host finding a simulated removable key drive.

#include <gtest/gtest.h>

#include "host_process.h"
#include "key_container.h"
#include "simulated_drive.h"
#include "temp_dir.h"

namespace {

using TestContainers::kPrimaryName;

std::string Ask(const std::string& command, const std::string& password = "") {
    return AskHost(RequestJson(command, "7", password, ""));
}

TEST(SimulatedDrive, StateSeesTheKeyDriveOnlyWhileItIsThere) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);

    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })");

    const std::string stick = drives.Plug("SIM-0001");
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })")
        << "a drive without a container is no key drive";

    WriteFile(SimulatedDrives::KeyFolder(stick) + "/" + kPrimaryName, "not even ciphertext");
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "ok" })");
    EXPECT_EQ(Ask("state", "wrong password"), R"({ "p7s": "", "req_id": "7", "code": "ok" })")
        << "state never opens the container";

    drives.Unplug(stick);
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })");
}

TEST(SimulatedDrive, InfoAndSignWithoutKeyDriveAnswerNoStorage) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    for (const char* command : {"info", "sign"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Ask(command), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })");
    }
}

TEST(SimulatedDrive, VersionAnswersWithOrWithoutKeyDrive) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const std::string versionReply = R"({ "p7s": "1.01", "req_id": "7", "code": "ok" })";
    EXPECT_EQ(Ask("version"), versionReply);
    WriteFile(SimulatedDrives::KeyFolder(drives.Plug("SIM-0002")) + "/" + kPrimaryName, "x");
    EXPECT_EQ(Ask("version"), versionReply);
}

}  // namespace
