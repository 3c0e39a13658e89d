// The real host releases no block that still holds a text of the request's
// password, whatever the member's JSON shape: the host runs with a free()
// loaded through LD_PRELOAD that looks into every block the process releases,
// the C library's own and json-c's copies included, and reports each text it
// finds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "key_container.h"
#include "key_drive_fixture.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

struct ScannedRun {
    ProgramRun run;
    std::vector<std::string> found;  // the texts found in released blocks, sorted, each once
};

// Runs argv with input on its standard input and the scanning free() loaded,
// looking for each of texts in every block the process releases.
ScannedRun RunScanningFreedBlocks(const std::vector<std::string>& argv, const std::string& input,
                                  const std::vector<std::string>& texts) {
    const TempDir work;
    const std::string report = work / "found";
    std::string needles;
    for (const std::string& text : texts) needles += text + "\n";
    ScannedRun scanned;
    scanned.run = RunProgram(
        argv, input,
        {"LD_PRELOAD=" FREED_BLOCK_SCANNER, "FREED_BLOCK_NEEDLES=" + needles, "FREED_BLOCK_REPORT=" + report});
    std::istringstream lines(::access(report.c_str(), F_OK) == 0 ? ReadFile(report) : "");
    for (std::string line; std::getline(lines, line);) scanned.found.push_back(line);
    std::sort(scanned.found.begin(), scanned.found.end());
    scanned.found.erase(std::unique(scanned.found.begin(), scanned.found.end()), scanned.found.end());
    return scanned;
}

// The scanner itself finds a text in a block released unwiped.
TEST(ScanningFree, FindsATextInABlockReleasedUnwiped) {
    SKIP_WITH_ADDRESS_SANITIZER();
    const ScannedRun scanned =
        RunScanningFreedBlocks({FREED_TEXT_PROGRAM, "a text released unwiped"}, "", {"a text released unwiped"});
    EXPECT_EQ(scanned.run.exitStatus, 0);
    EXPECT_EQ(scanned.found, std::vector<std::string>{"a text released unwiped"});
}

class WipingFree : public KeyDriveTest {};

TEST_F(WipingFree, NoTextOfThePasswordMemberInAReleasedBlock) {
    SKIP_WITH_ADDRESS_SANITIZER();
    const struct {
        const char* what;
        std::string passwordMembers;    // as sent in the request
        std::string password;           // the text the commands see, which the container is made with
        std::vector<std::string> sent;  // every string sent in the members, names included
    } cases[] = {
        {"an object",
         R"("password": {"a distinctive member name": "first value text", "another member name": "v"})",
         R"({ "a distinctive member name": "first value text", "another member name": "v" })",
         {"a distinctive member name", "first value text", "another member name"}},
        {"nested objects and arrays",
         R"("password": {"outer member name": {"inner member name": ["item text", {"deepest member name": "deep text"}]}})",
         R"({ "outer member name": { "inner member name": [ "item text", { "deepest member name": "deep text" } ] } })",
         {"outer member name", "inner member name", "item text", "deepest member name", "deep text"}},
        {"an object given twice",
         R"("password": {"earlier member name": "earlier text"}, "password": {"later member name": "later text"})",
         R"({ "later member name": "later text" })",
         {"earlier member name", "earlier text", "later member name", "later text"}},
        {"a string", R"("password": "a plain pass phrase")", "a plain pass phrase", {"a plain pass phrase"}},
        {"an array",
         R"("password": ["array text one", "array text two"])",
         R"([ "array text one", "array text two" ])",
         {"array text one", "array text two"}},
        {"a string given twice",
         R"("password": "an earlier pass phrase", "password": "the later pass phrase")",
         "the later pass phrase",
         {"an earlier pass phrase", "the later pass phrase"}},
        {"a number", R"("password": 31415926.535897932)", "31415926.535898", {"31415926.535897932"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const Signer signer = TestPki::MakeSigner(TestPki::KeyType::EcP256, testCase.password);
        PutContainer(TestContainers::kPrimaryName,
                     TestContainers::EncryptedContainer(TestContainers::KeyNode(signer.certificatePem, signer.keyPem),
                                                        kSerial + testCase.password));
        const std::string request =
            R"({"command": "sign", "req_id": "7", )" + testCase.passwordMembers + R"(, "data": "data"})";
        std::vector<std::string> texts = testCase.sent;
        texts.push_back(testCase.password);
        const ScannedRun scanned = RunScanningFreedBlocks({DRIVESIGN_HOST_BINARY}, Frame(request), texts);
        EXPECT_EQ(scanned.run.errors, "");
        EXPECT_EQ(ReplyCode(Unframe(scanned.run.output)), "ok");
        EXPECT_EQ(scanned.found, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace Hardening
