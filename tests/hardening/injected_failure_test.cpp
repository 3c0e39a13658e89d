// The real host with faults injected from outside: a sandbox that refuses it
// random bytes, and memory running out at each of its allocations in turn.
// Whatever fails, the host ends with exit status 1 (never by a signal, never
// after the time limit), writes nothing or one whole frame, and writes nothing
// on standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_container.h"
#include "key_drive_fixture.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

using TestContainers::kPrimaryName;

// A run that fails or hangs is cut off after this many seconds.
constexpr int kTimeLimitSeconds = 30;

std::string RequestFrame(const std::string& command) {
    return Frame(RequestJson(command, "7", kPassword, command == "sign" ? "data to sign" : ""));
}

// json-c reports a failed getrandom() on standard error, and asks for random
// bytes as soon as the reply's first object is made.
TEST(InjectedFailure, RefusedRandomBytesLeaveStandardErrorEmpty) {
    const ProgramRun run = RunProgram({GETRANDOM_DENIED, DRIVESIGN_HOST_BINARY}, RequestFrame("version"));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(Unframe(run.output), R"({ "p7s": "1.01", "req_id": "7", "code": "ok" })");
}

// How the host ended with one allocation failing.
struct FailedRun {
    bool replied = false;  // one whole frame written
    bool silent = false;   // nothing written
};

// Runs the host on input with its n-th allocation call failing, and checks
// that it ended as it must.
FailedRun RunWithFailingAllocation(const std::string& input, unsigned long n) {
    const ProgramRun run =
        RunProgram({DRIVESIGN_HOST_BINARY}, input,
                   {"LD_PRELOAD=" FAILING_ALLOCATOR, "FAILING_ALLOCATION=" + std::to_string(n)}, kTimeLimitSeconds);
    EXPECT_EQ(run.exitStatus, 1) << "-1: ended by a signal, or still running after the time limit";
    EXPECT_EQ(run.errors, "");
    FailedRun result;
    result.silent = run.output.empty();
    if (!result.silent) {
        const std::string reply = Unframe(run.output);
        result.replied = !reply.empty() && reply.front() == '{' && reply.back() == '}';
        EXPECT_TRUE(result.replied) << run.output;
    }
    return result;
}

// The number of allocation calls the host makes for input when none fails.
unsigned long AllocationCalls(const std::string& input) {
    const TempDir work;
    const ProgramRun run = RunProgram({DRIVESIGN_HOST_BINARY}, input,
                                      {"LD_PRELOAD=" FAILING_ALLOCATOR, "ALLOCATION_COUNT_REPORT=" + work / "count"});
    EXPECT_EQ(run.exitStatus, 1);
    return std::stoul(ReadFile(work / "count"));
}

// At most this many runs per request: a signature takes some 19000
// allocation calls, most of them OpenSSL's.
constexpr unsigned long kMaxRunsPerRequest = 400;

// Fails the allocation calls of the host's answer to input in turn, each in a
// run of its own: every call from the process's first to one past its last,
// or, where that would be more than kMaxRunsPerRequest runs, calls spread
// evenly over that range. Both endings occur: the unreadable-request reply
// where the host's own code ran out of memory after the request arrived, and
// nothing at all where a library's allocation failed or no request had
// been read yet.
void ExpectEveryAllocationFailureEndsTheHost(const std::string& input) {
    const unsigned long calls = AllocationCalls(input);
    ASSERT_GT(calls, 0u);
    const unsigned long step = calls / kMaxRunsPerRequest + 1;
    int replies = 0;
    int silences = 0;
    for (unsigned long n = 1; n <= calls + 1; n += step) {
        SCOPED_TRACE("allocation call " + std::to_string(n) + " of " + std::to_string(calls) + " fails");
        const FailedRun run = RunWithFailingAllocation(input, n);
        replies += run.replied ? 1 : 0;
        silences += run.silent ? 1 : 0;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(replies, 0);
    EXPECT_GT(silences, 0);
}

TEST(InjectedFailure, EveryAllocationFailureOfAVersionRequestEndsTheHost) {
    SKIP_WITH_ADDRESS_SANITIZER();
    ExpectEveryAllocationFailureEndsTheHost(RequestFrame("version"));
}

class InjectedFailureOnKeyDrive : public KeyDriveTest {};

TEST_F(InjectedFailureOnKeyDrive, EveryAllocationFailureOfASignatureEndsTheHost) {
    SKIP_WITH_ADDRESS_SANITIZER();
    const Signer signer = MakeSigner();
    PutContainer(kPrimaryName, BoundContainer(signer.certificatePem, signer.keyPem));
    ExpectEveryAllocationFailureEndsTheHost(RequestFrame("sign"));
}

}  // namespace
}  // namespace Hardening
