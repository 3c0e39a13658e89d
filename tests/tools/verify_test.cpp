// drivesign verify, run as a program: signatures made by the host's own
// signing code from key drives (and, where the host refuses to sign, by
// openssl cms -sign), verified against certification authorities in files.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "common/json_owned.h"
#include "crypto/cert_time.h"
#include "signature_check.h"
#include "tool_fixtures.h"

namespace {

using TestPki::CertificateOptions;
using TestPki::CertTime;
using TestPki::KeyType;

// Every drive that HostSignatureHex builds is locked with this password.
constexpr char kPassword[] = "correct horse";
// A text with line ends as a page's <textarea> gives them to the script.
constexpr char kText[] = "Pay 100 EUR to ACME\nfor order 4711\n";

const std::vector<TestPki::NameEntry> kCaName = {{"CN", "ACME Signing CA"}, {"O", "ACME"}};
// The non-ASCII name lets the tests check that the signer is printed in UTF-8.
const std::vector<TestPki::NameEntry> kSignerName = {{"CN", "Zoë Tester"}, {"O", "ACME"}};

CertificateOptions AuthorityOptions(const std::vector<TestPki::NameEntry>& name) {
    CertificateOptions options;
    options.subject = name;
    // The authority is valid from 30 days ago until one year ahead, so it covers every signing
    // time used here but not a check time far in the future.
    options.notBefore = CertTime::FromNow(-30 * 24 * 3600);
    options.notAfter = CertTime::FromNow(365 * 24 * 3600);
    options.extensions = {{"basicConstraints", "critical,CA:TRUE"}, {"keyUsage", "critical,keyCertSign"}};
    return options;
}

// A signer's certificate issued by the CA (RSA key, slot 1) unless changed.
CertificateOptions SignerOptions() {
    CertificateOptions options;
    options.subject = kSignerName;
    options.issuer = kCaName;
    options.issuerKey = TestPki::SharedKey(KeyType::Rsa2048, 1);
    // These two serial bytes are what the output later shows as "1A2B".
    options.serial = {0x1A, 0x2B};
    // The signer may sign through either key-usage bit. The encipher-only case below replaces this
    // list to remove both.
    options.extensions = {{"keyUsage", "critical,digitalSignature,nonRepudiation"}};
    return options;
}

std::string Der(const std::string& hex) {
    const std::vector<unsigned char> bytes = TestPki::HexToBytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

// The host's "p7s" for text, signed by the host's code from a key drive
// holding signer's certificate and key.
std::string HostSignatureHex(const SignerFiles& signer, const std::string& text) {
    // Makes a throwaway key drive holding the signer's certificate and key, then asks the tool to
    // sign text, as the extension would.
    TempDir drive;
    CreateContainer(drive.Path(), signer, kPassword, {"--any-folder"});
    const ProgramRun run = RunTool({"request", "--drive", drive.Path(), "--json", Request("sign", kPassword, text)});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const std::string hex = ReplySignature(run.output);
    // These checks use EXPECT rather than ASSERT, so a failed signing marks the test but still
    // returns an empty hex.
    EXPECT_FALSE(hex.empty()) << run.output;
    return hex;
}

// A signature by openssl cms -sign, for certificates the host refuses to sign with.
std::string OpensslSignature(const SignerFiles& signer, const std::string& dataPath, const std::string& outPath) {
    // -binary makes openssl sign the file's bytes unchanged, without converting line ends, so the
    // signature covers the same bytes as kText.
    const ProgramRun run =
        RunProgram({OPENSSL_PROGRAM, "cms", "-sign", "-binary", "-in", dataPath, "-signer", signer.certificatePath,
                    "-inkey", signer.keyPath, "-outform", "DER", "-out", outPath},
                   "");
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return ReadFile(outPath);
}

// Everything the cases verify, made once: the authorities, the signers
// and their signatures.
struct Files {
    TempDir folder;
    // The authority uses the RSA key in slot 1, the same key that SignerOptions names as
    // issuerKey, so the signer's certificate really is issued by it.
    SignerFiles authority{KeyType::Rsa2048, 1, AuthorityOptions(kCaName)};
    SignerFiles otherAuthority{KeyType::EcP256, 1, AuthorityOptions({{"CN", "Other CA"}, {"O", "Elsewhere"}})};
    SignerFiles signer{KeyType::EcP256, 0, SignerOptions()};
    std::string text = folder / "text.txt";
    std::string textCrLf = folder / "text-crlf.txt";
    std::string signature = folder / "signature.p7s";
    std::string signatureHex = folder / "signature.hex";
    std::string truncated = folder / "truncated.p7s";
    std::string selfMade = folder / "self-made.p7s";
    std::string forgedIssuer = folder / "forged-issuer.p7s";
    std::string notYetValid = folder / "not-yet-valid.p7s";
    std::string expired = folder / "expired.p7s";
    std::string encipherOnly = folder / "encipher-only.p7s";

    Files() {
        WriteFile(text, kText);
        // The same text with each LF turned into CR LF. Its bytes differ from the signed ones, so
        // checking it must fail.
        WriteFile(textCrLf, std::regex_replace(std::string(kText), std::regex("\n"), "\r\n"));
        const std::string hex = HostSignatureHex(signer, kText);
        WriteFile(signatureHex, hex + "\n");
        WriteFile(signature, Der(hex));
        // Keeps a quarter of the hex length in DER bytes, which is half the DER. For example, 400
        // hex characters make 200 bytes, of which the first 100 are kept.
        WriteFile(truncated, Der(hex).substr(0, hex.size() / 4));

        // Anyone can make a certificate under the signer's name: signed by its own key ...
        CertificateOptions selfMadeOptions = SignerOptions();
        selfMadeOptions.issuer.clear();
        selfMadeOptions.issuerKey = nullptr;
        // The self-made signer uses the RSA key in slot 0, not the authority's slot 1 key.
        WriteFile(selfMade, Der(HostSignatureHex(SignerFiles(KeyType::Rsa2048, 0, selfMadeOptions), kText)));
        // ... or naming the CA as its issuer, signed by the forger's key (of the CA's type).
        CertificateOptions forgedOptions = SignerOptions();
        // The forger's key is RSA like the authority's key but comes from slot 0, so the issuer
        // name matches while the signature on the certificate does not.
        forgedOptions.issuerKey = TestPki::SharedKey(KeyType::Rsa2048, 0);
        WriteFile(forgedIssuer, Der(HostSignatureHex(SignerFiles(KeyType::Rsa2048, 0, forgedOptions), kText)));

        // The host signs with a certificate that is not valid yet.
        CertificateOptions futureOptions = SignerOptions();
        // Validity starts one day after now. The check with --at later in the tests moves past
        // this start.
        futureOptions.notBefore = CertTime::FromNow(24 * 3600);
        WriteFile(notYetValid, Der(HostSignatureHex(SignerFiles(KeyType::EcP256, 0, futureOptions), kText)));
        // It refuses an expired one; OpenSSL's command line does not.
        CertificateOptions expiredOptions = SignerOptions();
        expiredOptions.notBefore = CertTime::FromNow(-10 * 24 * 3600);
        // The certificate was valid from ten days ago until one day ago, so the host's own signing
        // time falls after its end.
        expiredOptions.notAfter = CertTime::FromNow(-24 * 3600);
        // The return value is not needed: openssl has already written the signature to expired.
        OpensslSignature(SignerFiles(KeyType::EcP256, 0, expiredOptions), text, expired);
        // A certificate for encryption only.
        CertificateOptions encipherOptions = SignerOptions();
        // Only keyAgreement remains, so neither digitalSignature nor nonRepudiation is allowed.
        encipherOptions.extensions = {{"keyUsage", "critical,keyAgreement"}};
        WriteFile(encipherOnly, Der(HostSignatureHex(SignerFiles(KeyType::EcP256, 0, encipherOptions), kText)));
    }
};

class VerifyTest : public testing::Test {
protected:
    // Files is costly to build (several drives, one signing each), so it is made once before the
    // suite's first test and shared by all of them through files_.
    static void SetUpTestSuite() { files_ = new Files(); }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }

    static Files* files_;
};

Files* VerifyTest::files_ = nullptr;

TEST_F(VerifyTest, SignatureOfACaIssuedSignerIsValidAndNamesTheSignerInUtf8) {
    const Files& f = *files_;
    // verify accepts the signature both as DER bytes and as a hex text file.
    for (const std::string& signature : {f.signature, f.signatureHex}) {
        SCOPED_TRACE(signature);
        const ProgramRun run =
            RunTool({"verify", "--data", f.text, "--signature", signature, "--ca", f.authority.certificatePath});
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        // regex_match must match the whole output. The signing time is "20", then 8 digits or
        // dashes, "T", then 8 digits or colons, and "Z".
        EXPECT_TRUE(std::regex_match(run.output,
                                     std::regex("The signature is valid\\.\n"
                                                "Signer:       Zoë Tester\n"
                                                "Organisation: ACME\n"
                                                "Subject:      CN=Zoë Tester, O=ACME\n"
                                                "Issuer:       CN=ACME Signing CA, O=ACME\n"
                                                "Serial:       1A2B\n"
                                                "Signing time: 20[0-9-]{8}T[0-9:]{8}Z \\(the signer's own clock\\)\n")))
            << run.output;
    }
}

TEST_F(VerifyTest, AnyOfSeveralAuthoritiesMayIssueTheSigner) {
    const Files& f = *files_;
    TempDir bundle;
    // The bundle lists the other authority first, so the verifier has to look past the first
    // certificate in the file.
    WriteFile(bundle / "bundle.pem", f.otherAuthority.certificatePem + f.authority.certificatePem);
    const ProgramRun inOneFile =
        RunTool({"verify", "--data", f.text, "--signature", f.signature, "--ca", bundle / "bundle.pem"});
    EXPECT_EQ(inOneFile.exitStatus, 0) << inOneFile.errors;
    const ProgramRun inTwoFiles = RunTool({"verify", "--data", f.text, "--signature", f.signature, "--ca",
                                           f.otherAuthority.certificatePath, "--ca", f.authority.certificatePath});
    EXPECT_EQ(inTwoFiles.exitStatus, 0) << inTwoFiles.errors;
}

// Member pointers let the table name which of the shared files each case uses before any Files
// instance is at hand.
struct Refusal {
    const char* what;
    std::string Files::*data;
    std::string Files::*signature;
    SignerFiles Files::*authority;
    const char* reason;  // the whole line on standard error
};

TEST_F(VerifyTest, EachForgeryOrFaultIsRefusedWithItsReason) {
    const Refusal refusals[] = {
        {"the CA given is another one", &Files::text, &Files::signature, &Files::otherAuthority,
         "not valid: the signer's certificate was not issued by any of the trusted certification authorities "
         "(its issuer is CN=ACME Signing CA, O=ACME)"},
        {"a self-made certificate under the signer's name", &Files::text, &Files::selfMade, &Files::authority,
         "not valid: the signer's certificate is self-made (signed with its own key), not issued by any of the "
         "trusted certification authorities"},
        {"a certificate naming the CA as issuer, signed by the forger", &Files::text, &Files::forgedIssuer,
         &Files::authority,
         "not valid: the signer's certificate names CN=ACME Signing CA, O=ACME as its issuer but was not signed by "
         "that certification authority's key"},
        {"CR LF where LF was signed", &Files::textCrLf, &Files::signature, &Files::authority,
         "not valid: the signature was made over other bytes than these"},
        {"a signature cut short", &Files::text, &Files::truncated, &Files::authority,
         "not valid: the signature file holds no CMS (PKCS#7) signature: it is damaged, cut short or another kind "
         "of file"},
        {"signed data given as the signature", &Files::text, &Files::text, &Files::authority,
         "not valid: the signature file holds no CMS (PKCS#7) signature: it is damaged, cut short or another kind "
         "of file"},
        {"a certificate for key agreement only", &Files::text, &Files::encipherOnly, &Files::authority,
         "not valid: the signer's certificate is not for signatures: its key usage allows neither digitalSignature "
         "nor nonRepudiation"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const Files& f = *files_;
        const ProgramRun run = RunTool({"verify", "--data", f.*refusal.data, "--signature", f.*refusal.signature,
                                        "--ca", (f.*refusal.authority).certificatePath});
        // A refusal exits with 1, writes nothing to standard output and writes exactly one
        // prefixed line to standard error.
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "drivesign verify: " + std::string(refusal.reason) + "\n");
    }
}

// Validity is judged at the signing time, or at the time given with --at.
TEST_F(VerifyTest, CertificatesOutsideTheirValidityAtTheSigningTimeAreRefused) {
    const Files& f = *files_;
    // reason is matched as a regular expression, which is why its parentheses are escaped.
    struct Case {
        const char* what;
        std::string signature;
        std::vector<std::string> extra;
        const char* reason;  // a pattern for the line on standard error
    } cases[] = {
        {"expired before it signed",
         f.expired,
         {},
         "not valid: the signer's certificate had expired at 20\\S+Z \\(valid until 20\\S+Z\\)"},
        {"not yet valid when it signed",
         f.notYetValid,
         {},
         "not valid: the signer's certificate was not yet valid at 20\\S+Z \\(valid from 20\\S+Z\\)"},
        {"checked at a time after the CA's end",
         f.signature,
         {"--at", "2099-01-01T00:00:00Z"},
         "not valid: the certificate of the certification authority CN=ACME Signing CA, O=ACME had expired at "
         "2099-01-01T00:00:00Z \\(valid until 20\\S+Z\\)"},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.what);
        std::vector<std::string> arguments = {
            "verify", "--data", f.text, "--signature", check.signature, "--ca", f.authority.certificatePath};
        arguments.insert(arguments.end(), check.extra.begin(), check.extra.end());
        const ProgramRun run = RunTool(arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(std::regex_match(run.errors, std::regex("drivesign verify: " + std::string(check.reason) + "\n")))
            << run.errors;
    }
    // Checked at a time within its validity (a timestamp taken later), the
    // not-yet-valid signer's signature is valid.
    const std::string inTwoDays = Crypto::IsoTimeText(std::time(nullptr) + 2 * 24 * 3600);
    const ProgramRun later = RunTool({"verify", "--data", f.text, "--signature", f.notYetValid, "--ca",
                                      f.authority.certificatePath, "--at", inTwoDays});
    EXPECT_EQ(later.exitStatus, 0) << later.errors;
    // When --at is given, the output reports the time it checked at on a "Checked at:" line.
    EXPECT_NE(later.output.find("Checked at:   " + inTwoDays + "\n"), std::string::npos) << later.output;
}

TEST_F(VerifyTest, JsonNamesTheSameFieldsAndTheReason) {
    const Files& f = *files_;
    const ProgramRun valid = RunTool(
        {"verify", "--data", f.text, "--signature", f.signature, "--ca", f.authority.certificatePath, "--json"});
    ASSERT_EQ(valid.exitStatus, 0) << valid.errors;
    // JsonOwned holds the parsed object. json_tokener_parse returns null for text that is not
    // JSON, which the next line catches.
    const Tool::JsonOwned result(json_tokener_parse(valid.output.c_str()));
    ASSERT_NE(result, nullptr) << valid.output;
    json_object* member = nullptr;
    // member is reused as the out parameter for each lookup. After this lookup it points at the
    // nested signer object, whose string fields are read next.
    ASSERT_TRUE(json_object_object_get_ex(result.get(), "valid", &member));
    EXPECT_TRUE(json_object_get_boolean(member));
    ASSERT_TRUE(json_object_object_get_ex(result.get(), "signer", &member));
    EXPECT_EQ(Tool::StringMember(member, "name"), "Zoë Tester");
    EXPECT_EQ(Tool::StringMember(member, "organization"), "ACME");
    EXPECT_EQ(Tool::StringMember(member, "issuer"), "CN=ACME Signing CA, O=ACME");
    EXPECT_EQ(Tool::StringMember(member, "serial"), "1A2B");
    EXPECT_TRUE(std::regex_match(Tool::StringMember(result.get(), "signingTime"),
                                 std::regex("20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));

    const ProgramRun forged =
        RunTool({"verify", "--data", f.text, "--signature", f.selfMade, "--ca", f.authority.certificatePath, "--json"});
    EXPECT_EQ(forged.exitStatus, 1);
    // With --json a refusal is reported as JSON on standard output. Standard error stays empty,
    // but the exit status is still 1.
    EXPECT_EQ(forged.errors, "");
    const Tool::JsonOwned refusal(json_tokener_parse(forged.output.c_str()));
    ASSERT_NE(refusal, nullptr) << forged.output;
    ASSERT_TRUE(json_object_object_get_ex(refusal.get(), "valid", &member));
    EXPECT_FALSE(json_object_get_boolean(member));
    EXPECT_EQ(Tool::StringMember(refusal.get(), "reason"),
              "the signer's certificate is self-made (signed with its own key), not issued by any of the trusted "
              "certification authorities");
}

// Exit status 2 separates faults in the command line or the input files from a signature judged
// invalid, which exits with 1.
TEST_F(VerifyTest, CommandLineFaultsExitWithTwo) {
    const Files& f = *files_;
    const struct {
        std::vector<std::string> arguments;
        const char* errors;
    } cases[] = {
        {{"verify", "--data", f.text, "--signature", f.signature},
         "drivesign verify: --ca is required: the certification authorities you trust (see drivesign verify --help)\n"},
        {{"verify", "--data", f.text, "--signature", f.signature, "--ca", f.authority.certificatePath, "--at",
          "2026-02-30T00:00:00Z"},
         "drivesign verify: --at takes a time in UTC such as 2026-12-11T08:30:00Z, not '2026-02-30T00:00:00Z' (see "
         "drivesign verify --help)\n"},
        {{"verify", "--data", f.text, "--signature", f.signature, "--ca", f.text}, nullptr},
        {{"verify", "--data", f.folder / "missing.txt", "--signature", f.signature, "--ca",
          f.authority.certificatePath},
         nullptr},
    };
    for (const auto& check : cases) {
        // The trace names each case by its last argument, the part that differs between cases.
        SCOPED_TRACE(check.arguments.back());
        const ProgramRun run = RunTool(check.arguments);
        EXPECT_EQ(run.exitStatus, 2) << run.errors;
        EXPECT_EQ(run.output, "");
        if (check.errors != nullptr) {
            EXPECT_EQ(run.errors, check.errors);
        }
    }
}

}  // namespace
