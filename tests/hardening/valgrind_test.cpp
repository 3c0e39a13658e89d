// The real host under valgrind's memcheck for every command and for
// malformed frames: no memory error, no definite or indirect leak.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "key_container.h"
#include "key_drive_fixture.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

// valgrind's exit status when it found an error; the host itself always exits with 1.
constexpr int kValgrindErrorStatus = 97;

// Why valgrind cannot run the host here, or the empty text.
std::string WhyNoValgrind() {
#if defined(DRIVESIGN_ADDRESS_SANITIZER)
    return "the host is built with AddressSanitizer";
#else
    const std::string valgrind = VALGRIND_PROGRAM;
    if (valgrind.empty() || ::access(valgrind.c_str(), X_OK) != 0) return "valgrind is not installed";
    return "";
#endif
}

#define SKIP_WITHOUT_VALGRIND() \
    if (const std::string why = WhyNoValgrind(); !why.empty()) GTEST_SKIP() << why

// Runs the host under memcheck with input on its standard input and expects
// a clean run: exit status 1, nothing on standard error, no error in the log.
void ExpectCleanUnderValgrind(const std::string& input) {
    const TempDir logs;
    const std::string log = logs / "memcheck.log";
    const ProgramRun run =
        RunProgram({VALGRIND_PROGRAM, "--error-exitcode=" + std::to_string(kValgrindErrorStatus), "--leak-check=full",
                    "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect",
                    "--log-file=" + log, DRIVESIGN_HOST_BINARY},
                   input, {}, 300);
    const std::string report = ReadFile(log);
    EXPECT_EQ(run.exitStatus, 1) << report;
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

TEST(HostUnderValgrind, EveryCommandAndMalformedFramesWithoutKeyDrive) {
    SKIP_WITHOUT_VALGRIND();
    const struct {
        const char* what;
        std::string input;
    } cases[] = {
        {"version", Frame(RequestJson("version", "7", "", ""))},
        {"state", Frame(RequestJson("state", "7", "", ""))},
        {"info", Frame(RequestJson("info", "7", kPassword, ""))},
        {"sign", Frame(RequestJson("sign", "7", kPassword, "data"))},
        {"unknown command", Frame(RequestJson("Version", "7", "", ""))},
        {"no input", ""},
        {"two length bytes", std::string("\x05\x00", 2)},
        {"length 0", FrameWithLength(0, "")},
        {"length with all bits set", FrameWithLength(0xFFFFFFFFu, "{}")},
        {"body shorter than announced", FrameWithLength(100, R"({"command": "version", "req_id": "7")")},
        {"not JSON", Frame("{\"command\": ")},
        {"JSON array", Frame("[1, 2, 3]")},
        {"extra member", Frame(R"({"command":"version","req_id":"1","password":"","data":"","x":[1,{"y":2.5}]})")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        ExpectCleanUnderValgrind(testCase.input);
    }
}

class HostOnKeyDriveUnderValgrind : public KeyDriveTest {};

TEST_F(HostOnKeyDriveUnderValgrind, EveryCommandWithAContainer) {
    SKIP_WITHOUT_VALGRIND();
    const Signer signer = MakeSigner();
    PutContainer(TestContainers::kPrimaryName, BoundContainer(signer.certificatePem, signer.keyPem));
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"version", RequestJson("version", "7", kPassword, "")},
        {"state", RequestJson("state", "7", kPassword, "")},
        {"info", RequestJson("info", "7", kPassword, "")},
        {"sign", RequestJson("sign", "7", kPassword, "data to sign")},
        {"info, wrong password", RequestJson("info", "7", "wrong", "")},
        {"sign, wrong password", RequestJson("sign", "7", "wrong", "data to sign")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        ExpectCleanUnderValgrind(Frame(testCase.request));
    }

    PutContainer(TestContainers::kPrimaryName, std::string(17, 'x'));
    SCOPED_TRACE("damaged container");
    ExpectCleanUnderValgrind(Frame(RequestJson("sign", "7", kPassword, "data to sign")));
}

}  // namespace
}  // namespace Hardening
