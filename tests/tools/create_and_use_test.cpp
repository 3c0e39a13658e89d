// Key containers written by drivesign create, then read by drivesign check,
// answered by drivesign request and by the real host on a simulated drive;
// every signature is verified with the openssl and certtool command lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>

#include <openssl/pkcs12.h>

#include "key_container.h"
#include "signature_check.h"
#include "simulated_drive.h"
#include "tool_fixtures.h"

namespace {

using TestPki::KeyType;

using TestContainers::kPrimaryName;
// Creates key containers with drivesign create in many ways: from PEM files or a PKCS#12 file,
// with the password on standard input, in a file or typed on a terminal. Each result is then
// proven through check, the tool's request command or the real host, and signatures are verified
// with both openssl and certtool. ExpectVerifies requires an ok reply whose signature verifies
// over the exact data, and AskTool runs one request through the tool. Two parameterised suites
// cover the password sources and bound versus unbound containers on simulated drives. Table tests
// pin the reasons check gives when a container does not open, and cover --force, expiry and how
// names are shown.
const std::string kPassword = kStrongPassword;

// Stops at once unless the reply code is ok. It then checks the reply's detached signature over
// data against the signer's certificate with both command-line tools, and each tool must succeed
// on its own.
void ExpectVerifies(const std::string& reply, const std::string& data, const SignerFiles& signer) {
    ASSERT_EQ(ReplyCode(reply), "ok") << reply;
    const TestPki::DetachedVerification verification =
        TestPki::VerifyDetachedSignature(ReplySignature(reply), data, signer.certificatePem);
    EXPECT_TRUE(verification.openssl.success) << verification.openssl.output;
    EXPECT_TRUE(verification.certtool.success) << verification.certtool.output;
}

// The request goes in as a --json argument, so no frame is needed. A nonzero exit is recorded as a
// failure, but the output is still returned for the caller to check.
std::string AskTool(const std::string& drive, const std::string& requestText) {
    const ProgramRun run = RunTool({"request", "--drive", drive, "--json", requestText});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return run.output;
}

// One row of the password-source suite: how the password reaches create, and what must be sent to
// the host to open the result.
struct PasswordCase {
    const char* name;
    KeyType keyType;
    bool fromFile;         // --password-file, else --password-stdin
    std::string given;     // the bytes of the file or of standard input
    std::string password;  // what the host must be sent
};

// Lets gtest name a failing row by its name instead of dumping its bytes.
void PrintTo(const PasswordCase& row, std::ostream* out) { *out << row.name; }

class PasswordOnlyContainer : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordOnlyContainer, IsCheckedAnsweredAndSignsVerifiably) {
    const PasswordCase& row = GetParam();
    const SignerFiles signer(row.keyType);
    TempDir drive, secrets;
    const std::string passwordFile = secrets / "password";
    WriteFile(passwordFile, row.given);

    std::vector<std::string> create = {
        "create", "--drive", drive.Path(), "--any-folder", "--cert", signer.certificatePath, "--key", signer.keyPath};
    const std::vector<std::string> passwordOptions = row.fromFile
                                                         ? std::vector<std::string>{"--password-file", passwordFile}
                                                         : std::vector<std::string>{"--password-stdin"};
    create.insert(create.end(), passwordOptions.begin(), passwordOptions.end());
    // The bytes pass as they are, a newline kept at the end included.
    create.push_back("--password-with-spaces");
    // With --password-stdin the given bytes go on standard input; with --password-file standard
    // input stays empty.
    const ProgramRun created = RunTool(create, row.fromFile ? "" : row.given);
    ASSERT_EQ(created.exitStatus, 0) << created.errors;
    EXPECT_EQ(created.errors, "");
    // No --bind is given, so create must report a container that opens with the password alone.
    EXPECT_NE(created.output.find("opens with the password alone"), std::string::npos) << created.output;
    const auto files = FolderContents(drive / "...");
    ASSERT_EQ(files.size(), 1u) << "no temporary file may stay behind";
    EXPECT_EQ(files[0].first, kPrimaryName);

    const ProgramRun checked =
        RunTool({"check", "--drive", drive.Path(), "--password-stdin", "--password-with-spaces"}, row.password + "\n");
    EXPECT_EQ(checked.exitStatus, 0) << checked.output << checked.errors;
    for (const char* line : {"Opens with:   the password alone", "Subject:      /CN=Test Signer/O=Drivesign Tests",
                             "Signing:      a test text signed by the host; the signature verifies"}) {
        EXPECT_NE(checked.output.find(line), std::string::npos) << "missing: " << line << "\n" << checked.output;
    }

    ExpectVerifies(AskTool(drive.Path(), Request("sign", row.password, "text to sign\r\n")), "text to sign\r\n",
                   signer);
    // A password with one extra byte appended must turn the reply into err_no_pass.
    EXPECT_EQ(ReplyCode(AskTool(drive.Path(), Request("sign", row.password + "x", "text"))), "err_no_pass");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PasswordOnlyContainer,
    ::testing::Values(
        // Standard input; the newline a shell adds is not part of the password.
        PasswordCase{"StdinRsa", KeyType::Rsa2048, false, kPassword + "\n", kPassword},
        // A file without a newline is taken whole.
        PasswordCase{"FileEc", KeyType::EcP256, true, kPassword, kPassword},
        // Only one trailing newline is dropped.
        PasswordCase{"FileTwoNewlines", KeyType::EcP256, true, kPassword + "\n\n", kPassword + "\n"}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST(CreateOnTheTerminal, AsksForThePasswordTwiceAndRefusesTwoDifferentAnswers) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "script (util-linux) gives the tool a terminal";
    const SignerFiles signer;
    const struct {
        const char* name;
        std::string typed;
        int exitStatus;
        std::string shown;
    } cases[] = {
        {"the same twice", kPassword + "\n" + kPassword + "\n", 0, "Again, to confirm: "},
        {"two different answers", "one\ntwo\n", 1, "drivesign create: the two passwords differ"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir drive;
        // script runs the tool on a pseudo-terminal fed from its standard input.
        const std::string command = std::string(DRIVESIGN_TOOL_BINARY) + " create --drive " + drive.Path() +
                                    " --any-folder --cert " + signer.certificatePath + " --key " + signer.keyPath;
        const ProgramRun run = RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, row.typed);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        EXPECT_NE(run.output.find("A passphrase of six random words from the EFF long word list"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Password for the key container: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
        // The container file may exist only for the successful row; a mismatch must leave the
        // drive without one.
        EXPECT_EQ(std::filesystem::exists(drive.Path() + "/.../" + kPrimaryName), row.exitStatus == 0);
        if (row.exitStatus == 0) {
            EXPECT_EQ(ReplyCode(AskTool(drive.Path(), Request("sign", kPassword, "x"))), "ok");
        }
    }
}

TEST(NewPasswordOptions, GeneratePasswordPrintsSixRandomWordsThatCreateTakes) {
    const ProgramRun first = RunTool({"create", "--generate-password"});
    const ProgramRun second = RunTool({"create", "--generate-password"});
    ASSERT_EQ(first.exitStatus, 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    // Two runs must print different words, so the output is not fixed; this does not measure how
    // random the words are.
    EXPECT_NE(first.output, second.output);
    ASSERT_EQ(first.output.back(), '\n');
    // Six words separated by single spaces give exactly five spaces. The trailing newline was
    // checked just before.
    EXPECT_EQ(std::count(first.output.begin(), first.output.end(), ' '), 5) << first.output;

    const SignerFiles signer;
    TempDir drive, secrets;
    // The generated line, newline included, becomes the password file. The file reader drops the
    // newline, so the host must be sent the words alone.
    WriteFile(secrets / "password", first.output);
    const ProgramRun created =
        RunTool({"create", "--drive", drive.Path(), "--any-folder", "--cert", signer.certificatePath, "--key",
                 signer.keyPath, "--password-file", secrets / "password"});
    ASSERT_EQ(created.exitStatus, 0) << created.errors;
    EXPECT_EQ(created.errors, "");
    // The passphrase sent to the host is the output without its final newline.
    const std::string passphrase = first.output.substr(0, first.output.size() - 1);
    ExpectVerifies(AskTool(drive.Path(), Request("sign", passphrase, "x")), "x", signer);
}

TEST(NewPasswordOptions, WeakPasswordTakesAWeakOneAndSaysSoEachTime) {
    const SignerFiles signer;
    // A two-letter password and a strong one must both be accepted under --weak-password, with the
    // same note each time whatever the strength. The loop variable is a std::string built from
    // each const char*.
    for (const std::string password : {"pw", kStrongPassword.c_str()}) {
        SCOPED_TRACE(password);
        TempDir drive;
        const ProgramRun created =
            RunTool({"create", "--drive", drive.Path(), "--any-folder", "--cert", signer.certificatePath, "--key",
                     signer.keyPath, "--password-stdin", "--weak-password"},
                    password + "\n");
        ASSERT_EQ(created.exitStatus, 0) << created.errors;
        EXPECT_EQ(created.errors,
                  "drivesign: note: --weak-password: the password's strength is not checked; a weak "
                  "password protects nothing on a lost stick, so keep such a drive for tests\n");
        EXPECT_EQ(ReplyCode(AskTool(drive.Path(), Request("sign", password, "x"))), "ok");
    }
}

TEST(CheckExpiry, WarnsOfACertificateThatEndsWithinThirtyDays) {
    TestPki::CertificateOptions soon;
    // end is the expected expiry in seconds since the epoch: now plus 9 days and 2 hours, that is
    // 777600 + 7200 = 784800 seconds. The two extra hours keep the days left at 9 even after the
    // seconds spent before check runs.
    const std::int64_t end = static_cast<std::int64_t>(std::time(nullptr)) + 9 * 86400 + 7200;
    soon.notAfter = TestPki::CertTime::FromNow(9 * 86400 + 7200);
    const SignerFiles signer(KeyType::EcP256, 0, soon);
    TempDir drive;
    CreateContainer(drive.Path(), signer, kPassword, {"--any-folder"});

    const ProgramRun checked = RunTool({"check", "--drive", drive.Path(), "--password-stdin"}, kPassword);
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    char date[16];
    const std::time_t endTime = static_cast<std::time_t>(end);
    // The expected date is formatted in UTC as day.month.year, the form check prints. The 16 bytes
    // hold its 10 characters and the terminator.
    std::strftime(date, sizeof date, "%d.%m.%Y", std::gmtime(&endTime));
    EXPECT_NE(checked.output.find("Warning:      the certificate expires in 9 days, on " + std::string(date) +
                                  ": have a new one issued in time\n"),
              std::string::npos)
        << checked.output;
}

TEST(CreateFromPkcs12, TakesCertificateAndKeyFromTheFile) {
    const SignerFiles signer;
    TempDir drive;
    const std::string p12Path = signer.folder / "signer.p12";
    const std::string p12PasswordPath = signer.folder / "p12-password";
    {
        // Builds a PKCS#12 file from the shared EC P-256 key and the signer's certificate,
        // protected by "p12 secret". The zero arguments leave OpenSSL's defaults for the
        // algorithms, iteration counts and key type.
        const Crypto::Owned<PKCS12> p12(PKCS12_create("p12 secret", "signer", TestPki::SharedKey(KeyType::EcP256),
                                                      signer.certificate.get(), nullptr, 0, 0, 0, 0, 0));
        ASSERT_TRUE(p12);
        // This inner scope ends the lifetimes of p12 and file before the tool reads the file.
        Crypto::Owned<BIO> file(BIO_new_file(p12Path.c_str(), "wb"));
        ASSERT_EQ(i2d_PKCS12_bio(file.get(), p12.get()), 1);
    }
    WriteFile(p12PasswordPath, "p12 secret\n");
    const std::string wrongPasswordPath = signer.folder / "wrong-password";
    // The wrong password differs only in the case of its last letter, so the PKCS#12 password must
    // be compared exactly.
    WriteFile(wrongPasswordPath, "p12 secreT\n");

    const ProgramRun wrong = RunTool({"create", "--drive", drive.Path(), "--any-folder", "--p12", p12Path,
                                      "--p12-password-file", wrongPasswordPath, "--password-stdin"},
                                     kPassword);
    EXPECT_EQ(wrong.exitStatus, 1);
    EXPECT_NE(wrong.errors.find("wrong password"), std::string::npos) << wrong.errors;

    // Without a terminal, the PKCS#12 file's own password needs its own option.
    const ProgramRun unasked =
        RunTool({"create", "--drive", drive.Path(), "--any-folder", "--p12", p12Path, "--password-stdin"}, kPassword);
    EXPECT_EQ(unasked.exitStatus, 1);
    EXPECT_EQ(unasked.errors, "drivesign create: there is no terminal to ask on; use --p12-password-file FILE\n");

    const ProgramRun run = RunTool({"create", "--drive", drive.Path(), "--any-folder", "--p12", p12Path,
                                    "--p12-password-file", p12PasswordPath, "--password-stdin"},
                                   kPassword);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    // A signature by the host that verifies against the signer's certificate shows that both the
    // key and the certificate were taken from the file.
    ExpectVerifies(AskTool(drive.Path(), Request("sign", kPassword, "from p12")), "from p12", signer);
}

TEST(CreatePassword, DropsAByteOrderMarkAndKeepsEdgeSpacesOnlyWhenAskedTo) {
    const SignerFiles signer;
    TempDir drive;
    const std::string passwordFile = signer.folder / "password-with-bom";
    // The file begins with the three bytes of a UTF-8 byte-order mark. create must drop them with
    // a note, so the plain password then signs.
    WriteFile(passwordFile, "\xEF\xBB\xBF" + kPassword + "\n");
    const ProgramRun run = RunTool({"create", "--drive", drive.Path(), "--any-folder", "--cert", signer.certificatePath,
                                    "--key", signer.keyPath, "--password-file", passwordFile});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors,
              "drivesign: note: the password begins with a UTF-8 byte-order mark, which is not taken as "
              "part of it\n");
    ExpectVerifies(AskTool(drive.Path(), Request("sign", kPassword, "typed")), "typed", signer);

    TempDir spaced;
    // --password-with-spaces keeps the leading and trailing spaces, so only " pw " opens this
    // container and "pw" must get err_no_pass.
    CreateContainer(spaced.Path(), signer, " pw ", {"--any-folder", "--password-with-spaces"});
    ExpectVerifies(AskTool(spaced.Path(), Request("sign", " pw ", "spaced")), "spaced", signer);
    EXPECT_EQ(ReplyCode(AskTool(spaced.Path(), Request("sign", "pw", "x"))), "err_no_pass");
}

TEST(CheckTellsWhy, AContainerDoesNotOpen) {
    const SignerFiles signer;
    // Worked sizes for the rows. 0 and 33 bytes are not multiples of 16, since 33 = 2*16 + 1. 4
    // MiB + 16 = 4194320 bytes is a multiple of 16, so only its size is at fault. 64 bytes is four
    // whole blocks, which passes both size checks and fails only to decrypt. The last row is a
    // real container made with "right".
    const struct {
        const char* name;
        std::optional<std::string> content;  // of the container file; nothing: one made with "right"
        std::string reason;
    } cases[] = {
        {"empty", "", "the container file is 0 bytes, not a whole number of 16-byte cipher blocks"},
        {"cut short", std::string(33, 'j'),
         "the container file is 33 bytes, not a whole number of 16-byte cipher blocks"},
        {"oversized", std::string(4 * 1024 * 1024 + 16, 'j'),
         "is larger than 4 MiB (a container is a few KiB), so the host refuses it unread"},
        {"whole blocks of junk", std::string(64, 'j'), "the container does not open with this password"},
        {"wrong password", std::nullopt,
         "the container does not open with this password (or it is bound to another drive)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir drive;
        if (row.content) {
            MakeDirectories(drive / "...");
            WriteFile(drive.Path() + "/.../" + kPrimaryName, *row.content);
        } else {
            CreateContainer(drive.Path(), signer, "right", {"--any-folder"});
        }
        // Every row is checked with "wrong"; the rows differ only in the reason check must give.
        const ProgramRun run = RunTool({"check", "--drive", drive.Path(), "--password-stdin"}, "wrong\n");
        EXPECT_EQ(run.exitStatus, 1);
        // rfind at position 0 requires the error to begin with the command's prefix.
        EXPECT_EQ(run.errors.rfind("drivesign check: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(row.reason), std::string::npos) << run.errors;
    }
}

// Nothing on the drive opens with the old password afterwards: the replaced
// container, one under the second name and staged files of a killed run
// are overwritten and gone.
TEST(CreateWithForce, ReplacesTheContainerAndLeavesNothingThatOpensWithTheOldPassword) {
    TestPki::CertificateOptions second;
    second.subject = {{"CN", "Second Signer"}};
    // replacement differs from first in subject, so a signature that verifies against replacement
    // shows the new container took the old one's place.
    const SignerFiles first, replacement(KeyType::EcP256, 1, second);
    TempDir drive;
    CreateContainer(drive.Path(), first, "old password", {"--any-folder"});
    const std::string oldBytes = ReadFile(drive.Path() + "/.../" + kPrimaryName);
    // Both planted files hold the old container's bytes, so any one left behind would still open
    // with the old password.
    WriteFile(drive.Path() + "/.../" + TestContainers::kSecondaryName, oldBytes);
    WriteFile(drive.Path() + "/.../" + kPrimaryName + ".tmp-Ab12Cd", oldBytes);

    const ProgramRun run =
        RunTool({"create", "--drive", drive.Path(), "--any-folder", "--cert", replacement.certificatePath, "--key",
                 replacement.keyPath, "--password-stdin", "--force"},
                kPassword + "\n");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("The container it replaced was overwritten with random bytes and removed. Flash memory "
                              "may keep old\nblocks of it all the same"),
              std::string::npos)
        << run.output;

    const auto files = FolderContents(drive / "...");
    ASSERT_EQ(files.size(), 1u) << files.back().first;
    EXPECT_EQ(files[0].first, kPrimaryName);
    ExpectVerifies(AskTool(drive.Path(), Request("sign", kPassword, "x")), "x", replacement);
    EXPECT_EQ(ReplyCode(AskTool(drive.Path(), Request("sign", "old password", "x"))), "err_no_pass");
}

TEST(CreateWithForce, WritesAnExpiredCertificateThatTheHostRefusesToSignWith) {
    TestPki::CertificateOptions expired;
    // The certificate was valid from two hours ago until one minute ago, so it has just expired
    // when create runs.
    expired.notBefore = TestPki::CertTime::FromNow(-7200);
    expired.notAfter = TestPki::CertTime::FromNow(-60);
    const SignerFiles signer(KeyType::EcP256, 0, expired);
    TempDir drive;
    const ProgramRun run = RunTool({"create", "--drive", drive.Path(), "--any-folder", "--cert", signer.certificatePath,
                                    "--key", signer.keyPath, "--password-stdin", "--force"},
                                   kPassword);
    // With --force create still writes the container, and its output names the code the host will
    // give, err_no_after_crt.
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("\"err_no_after_crt\""), std::string::npos) << run.output;
    EXPECT_EQ(ReplyCode(AskTool(drive.Path(), Request("sign", kPassword, "x"))), "err_no_after_crt");

    const ProgramRun checked = RunTool({"check", "--drive", drive.Path(), "--password-stdin"}, kPassword);
    // check still prints the certificate details with their expiry, but exits 1 because the host
    // cannot sign.
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_NE(checked.output.find("(expired)"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("Warning:      the certificate expired on "), std::string::npos) << checked.output;
    EXPECT_EQ(checked.errors,
              "drivesign check: the host cannot sign: \"err_no_after_crt\": the certificate has expired\n");
}

// One row of the binding suite: whether create gets --bind, the line check must print, and the
// code the host gives for "sign" once the file is on another drive.
struct BindingCase {
    const char* name;
    bool bind;
    const char* opensWith;      // what check reports
    const char* codeOnAnother;  // the host's "sign" code once the file is on another drive
};

void PrintTo(const BindingCase& row, std::ostream* out) { *out << row.name; }

class ContainerOnSimulatedDrive : public ::testing::TestWithParam<BindingCase> {};

TEST_P(ContainerOnSimulatedDrive, OpensInTheRealHostAsBoundOrNot) {
    const BindingCase& row = GetParam();
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const SignerFiles signer;
    const std::string stick = drives.Plug("SIM-TOOL-0001");
    CreateContainer(stick, signer, kPassword,
                    row.bind ? std::vector<std::string>{"--bind"} : std::vector<std::string>{});

    const ProgramRun checked = RunTool({"check", "--drive", stick, "--password-stdin"}, kPassword);
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    EXPECT_NE(checked.output.find("Drive serial: SIM-TOOL-0001"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find(row.opensWith), std::string::npos) << checked.output;

    // AskHost takes no drive, so the real host must find the container on the plugged simulated
    // drive by itself.
    const std::string info = AskHost(Request("info", kPassword));
    EXPECT_NE(info.find(R"("subj": "\/CN=Test Signer\/O=Drivesign Tests")"), std::string::npos) << info;
    ExpectVerifies(AskHost(Request("sign", kPassword, "signed by the host")), "signed by the host", signer);

    // The container is copied into the second drive's key folder, and the first drive is then
    // unplugged so only the copy can be found. An unbound copy signs; a bound one gets err_no_pass
    // because the serial differs.
    const std::string otherStick = drives.Plug("SIM-TOOL-0002");
    WriteFile(SimulatedDrives::KeyFolder(otherStick) + "/" + kPrimaryName, ReadFile(stick + "/.../" + kPrimaryName));
    drives.Unplug(stick);
    EXPECT_EQ(ReplyCode(AskHost(Request("sign", kPassword, "moved"))), row.codeOnAnother);
}

INSTANTIATE_TEST_SUITE_P(
    Binding, ContainerOnSimulatedDrive,
    ::testing::Values(
        // The password alone opens the container on any drive.
        BindingCase{"PasswordOnly", false, "Opens with:   the password alone", "ok"},
        // Bound to the first drive's serial, it does not open on another.
        BindingCase{"Bound", true, "Opens with:   the drive's serial and the password (bound to this drive)",
                    "err_no_pass"}),
    [](const ::testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

}  // namespace

// check shows a name's characters as the page library does: the UTF-8 that
// OpenSSL's one-line form escapes byte by byte written out, and what would
// move text on a terminal (a C1 control, a right-to-left override) and bytes
// of no character left escaped.
TEST(Check, ShowsTheCharactersOfNamesWrittenInUtf8) {
    TestPki::CertificateOptions named;
    named.subject = {{"CN", "Zo\xC3\xAB Tester \xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F"},
                     {"O",
                      "A\xC2\x9B"
                      "B \xE2\x80\xAE"
                      "C"}};
    named.issuer = {{"CN", "Issuer \xF0\x9F\x94\x91"}};
    const SignerFiles signer(KeyType::EcP256, 0, named);
    TempDir drive;
    CreateContainer(drive.Path(), signer, kPassword, {"--any-folder"});
    const ProgramRun checked = RunTool({"check", "--drive", drive.Path(), "--password-stdin"}, kPassword);
    ASSERT_EQ(checked.exitStatus, 0) << checked.errors;
    // Doubled backslashes in this literal are literal backslash escapes that check must print.
    // Single ones are raw bytes that must appear in the output as they are.
    EXPECT_NE(checked.output.find("Subject:      /CN=Zo\xC3\xAB Tester \xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F/"
                                  "O=A\\xC2\\x9BB \\xE2\\x80\\xAE"
                                  "C\n"),
              std::string::npos)
        << checked.output;
    // The issuer's multi-byte character must likewise appear as raw UTF-8, not escaped.
    EXPECT_NE(checked.output.find("Issuer:       /CN=Issuer \xF0\x9F\x94\x91\n"), std::string::npos) << checked.output;
}
