// drivesign new-key and set-certificate, run as programs: a key pair made on
// the drive, which the host uses at once under a placeholder, its request
// for a certification authority, the authority's certificate put in (and
// renewed), and refusals that leave the drive as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "key_container.h"
#include "simulated_drive.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;

// A subject with a name outside ASCII.
const std::string kSubject = "CN=Zoë Tester, O=ACME, C=DE";
// The subject as the host's "info" gives it: one-line form, bytes escaped.
constexpr char kSubjectInInfo[] = R"(\/CN=Zo\\xC3\\xAB Tester\/O=ACME\/C=DE)";
// The host is asked to sign this text. The same bytes are later written to text.txt, so verify
// checks the signature over exactly what was signed.
constexpr char kText[] = "Pay 100 EUR to ACME\nfor order 4711\n";

// The authority is marked as a CA with keyCertSign. It is valid from 30 days ago to two years
// ahead, so it is already valid when Issue signs requests and it outlasts the 365-day certificates
// it issues.
TestPki::CertificateOptions AuthorityOptions() {
    TestPki::CertificateOptions options;
    options.subject = {{"CN", "ACME Signing CA"}, {"O", "ACME"}};
    options.notBefore = TestPki::CertTime::FromNow(-30 * 24 * 3600);
    options.notAfter = TestPki::CertTime::FromNow(2 * 365 * 24 * 3600);
    options.extensions = {{"basicConstraints", "critical,CA:TRUE"}, {"keyUsage", "critical,keyCertSign"}};
    return options;
}

// A key that new-key made on drive under kStrongPassword, the request it
// wrote, and an authority that issues certificates for requests.
struct NewKeyDrive {
    // new-key runs while the fixture is built, so each test starts with the key on the drive and
    // its result in made. With an empty driveRoot, the temporary folder drive becomes the root and
    // --any-folder is added; a given root is passed without that flag.
    explicit NewKeyDrive(const std::string& driveRoot = "", const std::vector<std::string>& extraArguments = {})
        : root(driveRoot.empty() ? drive.Path() : driveRoot) {
        // The password file ends in a newline. new-key reads it here, and Check later reads the
        // same file.
        WriteFile(passwordFile, kStrongPassword + "\n");
        std::vector<std::string> arguments = {"new-key", "--drive",         root,        "--subject", kSubject, "--csr",
                                              request,   "--password-file", passwordFile};
        if (driveRoot.empty()) arguments.push_back("--any-folder");
        // Extra arguments such as --key-type rsa-3072 or --bind go after the fixed ones.
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        made = RunTool(arguments);
    }

    // The certificate the authority issues for the request (openssl x509
    // -req, as an authority's tools do), valid from now for days, as a PEM file.
    std::string Issue(const std::string& serial, const std::string& days = "365") {
        // Every call rewrites the same extensions file. The serial names the output, so issuing
        // 4711 and then 4712 leaves two separate PEM files.
        const std::string extensions = files / "extensions.cnf";
        const std::string issued = files / ("issued-" + serial + ".pem");
        WriteFile(extensions, "keyUsage=critical,digitalSignature,nonRepudiation\n");
        // The authority signs the request that new-key wrote, so the issued certificate carries
        // the drive's key and subject. days is passed on unchanged: "-1" gives a certificate whose
        // end already lies in the past.
        const ProgramRun run = RunProgram(
            {OPENSSL_PROGRAM, "x509", "-req", "-in", request, "-CA", authority.certificatePath, "-CAkey",
             authority.keyPath, "-set_serial", serial, "-days", days, "-extfile", extensions, "-out", issued},
            "");
        // The check is EXPECT rather than ASSERT, so a failed issue is reported but the path is
        // still returned.
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        return issued;
    }

    // The password goes in on standard input, not through passwordFile, so a caller can try a
    // wrong one without changing the file that Check uses. --any-folder is added only when the
    // root is the temporary folder, the same rule the constructor applies.
    ProgramRun SetCertificate(const std::string& certificate, const std::string& password) const {
        std::vector<std::string> arguments = {"set-certificate", "--drive",   root,
                                              "--cert",          certificate, "--password-stdin"};
        if (root == drive.Path()) arguments.push_back("--any-folder");
        return RunTool(arguments, password + "\n");
    }

    // The host's reply to command with the password and data.
    std::string Ask(const std::string& command, const std::string& data = "") const {
        // The JSON request carries the fixture's password and goes to the host through the tool's
        // request command. Only standard output comes back; errors are not looked at here.
        return RunTool({"request", "--drive", root, "--json", Request(command, kStrongPassword, data)}).output;
    }

    // Check always reads the password from passwordFile, whatever password a set-certificate call
    // tried.
    ProgramRun Check(const std::vector<std::string>& extraArguments = {}) const {
        std::vector<std::string> arguments = {"check", "--drive", root, "--password-file", passwordFile};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        return RunTool(arguments);
    }

    // Declaration order matters: drive and files come before root, passwordFile and request, which
    // are initialised from them before the constructor body runs.
    TempDir drive, files;
    std::string root;
    // Every Issue call of one fixture signs with this one authority's certificate and key files.
    SignerFiles authority{TestPki::KeyType::Rsa2048, 1, AuthorityOptions()};
    std::string passwordFile = files / "password";
    std::string request = files / "request.csr";
    ProgramRun made;
};

// The loop runs once per key type. An empty keyType means no --key-type flag at all, so the first
// row checks the default and expects a 256-bit EC key.
TEST(NewKey, TheHostAnswersAtOnceAndTheRequestCarriesTheSubject) {
    const struct {
        const char* keyType;
        const char* publicKey;  // as openssl req -text shows the request's key
        const char* algorithm;  // as check shows the certificate's
    } types[] = {
        {"", "Public-Key: (256 bit)", "id-ecPublicKey"},  // the default
        {"rsa-3072", "Public-Key: (3072 bit)", "rsaEncryption"},
    };
    for (const auto& type : types) {
        SCOPED_TRACE(*type.keyType ? type.keyType : "default");
        const NewKeyDrive f(
            "", *type.keyType ? std::vector<std::string>{"--key-type", type.keyType} : std::vector<std::string>{});
        ASSERT_EQ(f.made.exitStatus, 0) << f.made.errors;
        EXPECT_EQ(f.made.errors, "");
        // The message must name the subject and the request path exactly as they were passed.
        EXPECT_NE(f.made.output.find("Wrote the certificate signing request for " + kSubject + " to " + f.request),
                  std::string::npos)
            << f.made.output;

        // The placeholder: the key's own certificate under the subject.
        const std::string info = f.Ask("info");
        // Subject and issuer are both the escaped subject, so the placeholder is issued under the
        // key's own name until the authority's certificate replaces it.
        EXPECT_NE(info.find(std::string(R"("subj": ")") + kSubjectInInfo + "\""), std::string::npos) << info;
        EXPECT_NE(info.find(std::string(R"("issuer": ")") + kSubjectInInfo + "\""), std::string::npos) << info;
        // A non-empty signature shows the host already signs before any authority has answered.
        EXPECT_FALSE(ReplySignature(f.Ask("sign", kText)).empty());

        // -verify checks the request's own signature against the key it carries. -nameopt utf8
        // prints the subject with its non-ASCII letter intact, so it can be compared with kSubject
        // as plain text.
        const ProgramRun verified = RunProgram(
            {OPENSSL_PROGRAM, "req", "-in", f.request, "-verify", "-noout", "-subject", "-nameopt", "utf8", "-text"},
            "");
        EXPECT_EQ(verified.exitStatus, 0) << verified.errors;
        EXPECT_NE(verified.output.find("subject=" + kSubject + "\n"), std::string::npos) << verified.output;
        EXPECT_NE(verified.output.find(type.publicKey), std::string::npos) << verified.output;

        // The private key is on the drive only, inside the container.
        const auto keyFolder = FolderContents(f.drive / "...");
        ASSERT_EQ(keyFolder.size(), 1u);
        EXPECT_EQ(keyFolder[0].first, kPrimaryName);
        EXPECT_EQ(keyFolder[0].second.find("PRIVATE KEY"), std::string::npos);
        const auto files = FolderContents(f.files.Path());
        // Exactly two files remain beside the drive, password and request.csr, so no key file is
        // left on the host side.
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].first, "password");
        EXPECT_EQ(files[1].first, "request.csr");

        // While the placeholder is in, check shows the algorithm, a warning that the key awaits
        // its certificate, and the full set-certificate command. ISSUED.pem in that command is the
        // name for the user to replace.
        const ProgramRun checked = f.Check();
        EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
        EXPECT_NE(checked.output.find(std::string("Algorithm:    ") + type.algorithm), std::string::npos);
        EXPECT_NE(checked.output.find("Warning:      the key awaits its certificate from a certification authority"),
                  std::string::npos)
            << checked.output;
        EXPECT_NE(checked.output.find("drivesign set-certificate --drive " + f.root + " --cert ISSUED.pem"),
                  std::string::npos)
            << checked.output;
    }
}

// Two Issue calls for the same request give two certificates for one key. The first replaces the
// placeholder and the second replaces the issued certificate, and the two messages tell these
// cases apart.
TEST(SetCertificate, PutsTheAuthoritysCertificateInAndRenewsItForTheSameKey) {
    NewKeyDrive f;
    ASSERT_EQ(f.made.exitStatus, 0) << f.made.errors;
    const ProgramRun put = f.SetCertificate(f.Issue("4711"), kStrongPassword);
    ASSERT_EQ(put.exitStatus, 0) << put.errors;
    EXPECT_EQ(put.errors, "");
    // set-certificate prints the issuer comma-separated; check below prints the same name in slash
    // form.
    EXPECT_NE(put.output.find("  issuer:      CN=ACME Signing CA, O=ACME\n"), std::string::npos) << put.output;
    EXPECT_NE(put.output.find("It replaces the placeholder that drivesign new-key wrote; the key stays the same."),
              std::string::npos)
        << put.output;

    const ProgramRun checked = f.Check();
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    EXPECT_NE(checked.output.find("Issuer:       /CN=ACME Signing CA/O=ACME\n"), std::string::npos) << checked.output;
    // Once an issued certificate is in, the word "awaits" is gone from check's output entirely.
    EXPECT_EQ(checked.output.find("awaits"), std::string::npos) << checked.output;

    // What the host signs now verifies against the authority.
    const std::string signature = ReplySignature(f.Ask("sign", kText));
    ASSERT_FALSE(signature.empty());
    WriteFile(f.files / "text.txt", kText);
    WriteFile(f.files / "signature.hex", signature);
    const ProgramRun verified = RunTool({"verify", "--data", f.files / "text.txt", "--signature",
                                         f.files / "signature.hex", "--ca", f.authority.certificatePath});
    EXPECT_EQ(verified.exitStatus, 0) << verified.errors;

    // A renewal: a new certificate for the same key.
    const ProgramRun renewed = f.SetCertificate(f.Issue("4712"), kStrongPassword);
    ASSERT_EQ(renewed.exitStatus, 0) << renewed.errors;
    EXPECT_NE(renewed.output.find("It replaces the certificate the container held; the key stays the same."),
              std::string::npos)
        << renewed.output;
    EXPECT_NE(f.Ask("info").find(R"("serial": "1268")"), std::string::npos) << "4712 in hex";
    EXPECT_FALSE(ReplySignature(f.Ask("sign", kText)).empty());
    EXPECT_EQ(FolderContents(f.drive / "...").size(), 1u) << "no copy is kept";
}

// Each row must end with status 1, print nothing on standard output and leave the key folder the
// same by name and content. Afterwards check still reports the placeholder.
TEST(SetCertificate, RefusesAndLeavesTheContainerAsItWas) {
    NewKeyDrive f;
    ASSERT_EQ(f.made.exitStatus, 0) << f.made.errors;
    // issued is a valid certificate for the drive's key, so the wrong-password row fails only
    // because of the password.
    const std::string issued = f.Issue("4711");
    // A second key pair whose certificate does not match the drive's key.
    const SignerFiles otherKey;
    const std::string chainWithout = f.files / "chain-without.pem";
    // The chain holds the other key's certificate and the authority's. That makes two
    // certificates, neither for the drive's key, hence "none of the 2".
    WriteFile(chainWithout, otherKey.certificatePem + ReadFile(f.authority.certificatePath));
    const auto before = FolderContents(f.drive / "...");
    // The expired row calls Issue while the array is built, writing issued-4713.pem with -1 days.
    // The wrong-password message also covers a container bound to another drive.
    const struct {
        const char* name;
        std::string certificate;
        std::string password;
        std::string error;
    } cases[] = {
        {"a certificate for another key", otherKey.certificatePath, kStrongPassword,
         "the certificate in " + otherKey.certificatePath +
             " is for another key than the one on the drive; the container is left as it was"},
        {"a chain without the drive's certificate", chainWithout, kStrongPassword,
         "none of the 2 certificates in " + chainWithout + " is for the key on the drive"},
        {"an expired certificate for the key", f.Issue("4713", "-1"), kStrongPassword,
         "the certificate in " + f.files / "issued-4713.pem" +
             " has expired, and the host would refuse to sign with it"},
        {"a wrong password", issued, "wrong password",
         "the container does not open with this password (or it is bound to another drive)"},
        {"a request, not a certificate", f.request, kStrongPassword, f.request + " holds no PEM certificate"},
        {"no such file", f.files / "missing.pem", kStrongPassword, "cannot open " + f.files / "missing.pem"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = f.SetCertificate(row.certificate, row.password);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find("drivesign set-certificate: " + row.error), std::string::npos) << run.errors;
        EXPECT_EQ(FolderContents(f.drive / "..."), before);
    }
    EXPECT_NE(f.Check().output.find("awaits its certificate"), std::string::npos);
}

// Every refusal must come before anything is written. The key folder stays empty and files holds
// only the password file. Bad arguments give exit status 2; a weak password gives 1.
TEST(NewKey, RefusesBeforeItWritesAnything) {
    TempDir drive, files;
    const std::string password = files / "password";
    const std::string request = files / "request.csr";
    const struct {
        const char* name;
        std::vector<std::string> arguments;  // besides --drive, --csr, --password-file
        std::string passwordText;
        int exitStatus;
        std::string error;
    } cases[] = {
        {"a subject without a value", {"--subject", "CN"}, kStrongPassword, 2, "--subject: 'CN' is no TYPE=value"},
        {"an unknown attribute type",
         {"--subject", "CN=a, Colour=red"},
         kStrongPassword,
         2,
         "--subject: 'Colour' is no attribute type OpenSSL knows"},
        {"a country of more than two letters",
         {"--subject", "CN=a, C=Deutschland"},
         kStrongPassword,
         2,
         "--subject: OpenSSL refuses the value of C: it must be UTF-8 text"},
        {"a common name of 65 characters",
         {"--subject", "CN=" + std::string(65, 'a')},
         kStrongPassword,
         2,
         "--subject: OpenSSL refuses the value of CN"},
        {"a name that is not UTF-8",
         {"--subject", "CN=Zo\xeb"},
         kStrongPassword,
         2,
         "--subject: OpenSSL refuses the value of CN"},
        {"an unknown key type",
         {"--subject", kSubject, "--key-type", "dsa-1024"},
         kStrongPassword,
         2,
         "--key-type: 'dsa-1024' is neither ec-p256 nor rsa-3072"},
        {"a weak password", {"--subject", kSubject}, "Summer2024!", 1, "the password is too weak"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The password file is rewritten for each row, so each row starts with just that one file
        // in files.
        WriteFile(password, row.passwordText);
        std::vector<std::string> arguments = {"new-key", "--drive", drive.Path(),      "--any-folder",
                                              "--csr",   request,   "--password-file", password};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const ProgramRun run = RunTool(arguments);
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        EXPECT_NE(run.errors.find("drivesign new-key: " + row.error), std::string::npos) << run.errors;
        EXPECT_TRUE(FolderContents(drive / "...").empty());
        EXPECT_EQ(FolderContents(files.Path()).size(), 1u) << "neither a request nor a staged one";
    }

    // A request that is there already is not overwritten, nor a container.
    WriteFile(password, kStrongPassword);
    // A request file that is already there is left as it was, and new-key stops before creating a
    // container.
    WriteFile(request, "the request for another key");
    // again holds every argument but the request path, which each later attempt appends.
    const std::vector<std::string> again = {"new-key", "--drive",         drive.Path(), "--any-folder", "--subject",
                                            kSubject,  "--password-file", password,     "--csr"};
    std::vector<std::string> arguments = again;
    arguments.push_back(request);
    const ProgramRun requestThere = RunTool(arguments);
    EXPECT_EQ(requestThere.exitStatus, 1);
    EXPECT_EQ(requestThere.errors, "drivesign new-key: " + request +
                                       " exists already: name another file for the request, or remove that one\n");
    EXPECT_EQ(ReadFile(request), "the request for another key");
    EXPECT_TRUE(FolderContents(drive / "...").empty());

    arguments = again;
    // A request path in a folder that does not exist is refused by name, again before the drive is
    // touched.
    arguments.push_back(files / "missing/request.csr");
    const ProgramRun noFolder = RunTool(arguments);
    EXPECT_EQ(noFolder.exitStatus, 1);
    EXPECT_EQ(noFolder.errors, "drivesign new-key: cannot write " + files / "missing/request.csr" +
                                   ": there is no folder " + files / "missing" + "\n");
    EXPECT_TRUE(FolderContents(drive / "...").empty());

    // A first successful run puts a container in place. The second run, with a new request path
    // and no --force, must then keep that container as it was.
    arguments = again;
    arguments.push_back(files / "first.csr");
    ASSERT_EQ(RunTool(arguments).exitStatus, 0);
    const auto first = FolderContents(drive / "...");
    arguments = again;
    arguments.push_back(files / "second.csr");
    const ProgramRun containerThere = RunTool(arguments);
    EXPECT_EQ(containerThere.exitStatus, 1);
    EXPECT_NE(containerThere.errors.find("exists already (--force replaces it"), std::string::npos)
        << containerThere.errors;
    EXPECT_EQ(FolderContents(drive / "..."), first);
    // The second request is not written either, so a refused run leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(files / "second.csr"));
}

// This test is skipped where simulated drives are unavailable. The stick is plugged with a known
// serial and new-key binds the container to it with --bind.
TEST(NewKey, DoctorSaysABoundKeyAwaitsItsCertificateAndTheBindingStays) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const std::string stick = drives.Plug("SIM-NEWKEY-0001");
    NewKeyDrive f(stick, {"--bind"});
    ASSERT_EQ(f.made.exitStatus, 0) << f.made.errors;
    EXPECT_NE(f.made.output.find("Bound to the drive with serial SIM-NEWKEY-0001"), std::string::npos);

    TempDir home;
    // doctor runs with a fresh, empty home. Without a password it can only say that the awaiting
    // state could be shown; with the password file it reports that state and gives the command for
    // the stick's path.
    const ProgramRun unknown = RunToolWithHome(home.Path(), {"doctor"});
    EXPECT_NE(unknown.output.find("as can whether the key awaits its certificate"), std::string::npos)
        << unknown.output;
    const ProgramRun awaiting = RunToolWithHome(home.Path(), {"doctor", "--password-file", f.passwordFile});
    EXPECT_NE(awaiting.output.find("warning: the key awaits its certificate from a certification authority"),
              std::string::npos)
        << awaiting.output;
    EXPECT_NE(awaiting.output.find("drivesign set-certificate --drive " + stick + " --cert ISSUED.pem"),
              std::string::npos)
        << awaiting.output;

    // Putting the certificate in keeps the binding. set-certificate says so, check says the serial
    // and password open the container, and doctor then reports the certificate's validity instead
    // of the warning.
    const ProgramRun put = f.SetCertificate(f.Issue("4711"), kStrongPassword);
    ASSERT_EQ(put.exitStatus, 0) << put.errors;
    EXPECT_NE(put.output.find("Still bound to the drive with serial SIM-NEWKEY-0001."), std::string::npos)
        << put.output;
    EXPECT_NE(f.Check().output.find("Opens with:   the drive's serial and the password"), std::string::npos);
    const ProgramRun issued = RunToolWithHome(home.Path(), {"doctor", "--password-file", f.passwordFile});
    EXPECT_NE(issued.output.find("ok:      the key container opens with the password; its certificate is valid until"),
              std::string::npos)
        << issued.output;
}

}  // namespace
