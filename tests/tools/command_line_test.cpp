// The drivesign command line as a user meets it: help, errors, the framed
// request mode and the list of drives.

#include <gtest/gtest.h>

#include "key_container.h"
#include "simulated_drive.h"
#include "tool_fixtures.h"

namespace {

// Runs the drivesign binary as a user would and compares its exact output, error text and exit
// status. kCommands lists the commands whose help the first test checks against the --help
// overview and against the /? form. The table test pins the one-line usage errors and their exit
// status 2. The request test checks that the tool answers a framed request with the same bytes as
// the host. The drives test plugs simulated drives and reads the drives listing and doctor's
// report before and after a container is created.
const char* const kCommands[] = {"create", "check",           "drives", "request", "install", "uninstall",
                                 "doctor", "change-password", "copy",   "wipe",    "new-key", "set-certificate"};

TEST(CommandLine, EveryCommandExplainsItselfWithHelp) {
    const ProgramRun overview = RunTool({"--help"});
    EXPECT_EQ(overview.exitStatus, 0);
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        // Each command must appear in the overview at the start of a line indented by two spaces
        // and followed by a space. A name that only appears inside another word or sentence
        // therefore does not count.
        EXPECT_NE(overview.output.find(std::string("\n  ") + command + " "), std::string::npos) << overview.output;
        const ProgramRun run = RunTool({command, "--help"});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.errors, "");
        // rfind starting at position 0 returns 0 only when the output begins with the usage line
        // for this command.
        EXPECT_EQ(run.output.rfind(std::string("Usage: drivesign ") + command, 0), 0u) << run.output;
        EXPECT_NE(run.output.find("  --help "), std::string::npos) << run.output;
        // /? given after a command must print exactly what --help prints.
        EXPECT_EQ(RunTool({command, "/?"}).output, run.output) << "as Windows programs are asked";
    }
    const ProgramRun windowsWay = RunTool({"/?"});
    EXPECT_EQ(windowsWay.exitStatus, 0);
    // /? on its own must print the same overview as --help.
    EXPECT_EQ(windowsWay.output, overview.output);
}

TEST(CommandLine, RefusesWhatItDoesNotUnderstandWithOneLine) {
    // Each row pairs arguments with the single error line expected on standard error, naming the
    // command, the problem and where help is found; standard output must stay empty.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"sign"}, "drivesign: unknown command 'sign' (see drivesign --help)\n"},
        {{"check", "--colour"}, "drivesign check: unknown option --colour (see drivesign check --help)\n"},
        {{"check", "--drive"}, "drivesign check: --drive DIR: the value is missing (see drivesign check --help)\n"},
        {{"check", "/media/stick"},
         "drivesign check: unexpected argument '/media/stick' (see drivesign check --help)\n"},
        {{"check", "--drive", "a", "--drive", "b"},
         "drivesign check: --drive is given more than once (see drivesign check --help)\n"},
        {{"drives", "--bind"}, "drivesign drives: unknown option --bind (see drivesign drives --help)\n"},
        {{"uninstall", "--system=yes"},
         "drivesign uninstall: --system takes no value (see drivesign uninstall --help)\n"},
        {{"request"}, "drivesign request: --drive is required (see drivesign request --help)\n"},
    };
    for (const auto& row : cases) {
        // Several rows share the command "check", so when one fails it is the error text, not this
        // trace, that tells which row it was.
        SCOPED_TRACE(row.arguments[0]);
        const ProgramRun run = RunTool(row.arguments);
        // Every usage mistake exits with 2, distinct from the 1 that failures at run time give in
        // the other tests.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.errors, row.error);
        EXPECT_EQ(run.output, "");
    }
}

TEST(RequestCommand, AnswersAFramedRequestLikeTheHost) {
    TempDir drive;
    // A version request with an empty password. Frame wraps it the way the host reads standard
    // input, and Unframe strips that wrapping from a reply.
    const std::string version = Request("version", "");
    const ProgramRun run = RunTool({"request", "--drive", drive.Path()}, Frame(version));
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // The tool's reply must equal the real host's reply byte for byte, frame included.
    EXPECT_EQ(run.output, RunHost(Frame(version)).output);
    EXPECT_EQ(Unframe(run.output), R"({ "p7s": "1.01", "req_id": "5", "code": "ok" })");

    const ProgramRun state = RunTool({"request", "--drive", drive.Path()}, Frame(Request("state", "")));
    // The temporary folder holds no container, so the state request gets err_no_storage.
    EXPECT_EQ(Unframe(state.output), R"({ "p7s": "", "req_id": "5", "code": "err_no_storage" })")
        << "a folder without a container is no key drive";

    // A 1024-byte request given through --json is answered with err_no_struct and req_id "0". That
    // reply comes as a plain line ending in a newline, with no frame.
    const ProgramRun tooLong = RunTool({"request", "--drive", drive.Path(), "--json", std::string(1024, ' ')});
    EXPECT_EQ(tooLong.output, "{ \"p7s\": \"\", \"req_id\": \"0\", \"code\": \"err_no_struct\" }\n");

    // Empty standard input is a failure of the tool itself: exit status 1 and a message, not a
    // reply code.
    const ProgramRun empty = RunTool({"request", "--drive", drive.Path()}, "");
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_EQ(empty.errors, "drivesign request: no request frame on standard input\n");
}

TEST(DrivesCommand, ListsTheRemovableDrivesAndTheOneTheHostUsesAsDoctorDoes) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    // With no simulated drive plugged in, the listing must begin with the no-drives line, which
    // names the code the host would answer.
    const ProgramRun none = RunTool({"drives"});
    EXPECT_EQ(none.exitStatus, 0);
    EXPECT_EQ(none.output.rfind("No removable drives are mounted. The host answers \"err_no_storage\"", 0), 0u)
        << none.output;

    const std::string first = drives.Plug("SIM-LIST-0001");
    const std::string second = drives.Plug("SIM-LIST-0002");
    TempDir home;
    // doctor runs with a fresh temporary home folder. While no plugged drive holds a container, it
    // must warn about exactly that.
    const ProgramRun withoutContainer = RunToolWithHome(home.Path(), {"doctor"});
    EXPECT_NE(withoutContainer.output.find("warning: removable drives are mounted, but none holds a key container"),
              std::string::npos)
        << withoutContainer.output;

    const SignerFiles signer;
    // Only the second drive gets a container, so the listing must tell the two drives apart.
    CreateContainer(second, signer, "pw");
    const ProgramRun listed = RunTool({"drives"});
    EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
    // The first plugged drive is listed as D: and the second as E:. Each entry shows its serial,
    // its container path or "none", and its file system, and the container the host would use is
    // marked.
    EXPECT_EQ(listed.output, "D:  " + first + "\n" +
                                 "    serial:    SIM-LIST-0001\n"
                                 "    container: none\n"
                                 "    file system: tmpfs\n"
                                 "E:  " +
                                 second + "\n" +
                                 "    serial:    SIM-LIST-0002\n"
                                 "    container: " +
                                 second + "/.../" + TestContainers::kPrimaryName +
                                 " (the host uses this one)\n"
                                 "    file system: tmpfs\n");

    const ProgramRun doctor = RunToolWithHome(home.Path(), {"doctor"});
    // doctor must name the same drive letter and container path that the drives listing marks as
    // the host's.
    EXPECT_NE(doctor.output.find("ok:      key drive E: " + second + " holds " + second + "/.../"), std::string::npos)
        << doctor.output;
    EXPECT_NE(doctor.output.find("when its certificate expires can be read only with the password"), std::string::npos)
        << doctor.output;
    EXPECT_NE(doctor.output.find("drivesign check --drive " + second), std::string::npos) << doctor.output;
}

}  // namespace
