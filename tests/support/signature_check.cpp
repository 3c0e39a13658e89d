/*
 * Checks the signatures the host returns. VerifyDetachedSignature writes the hex-decoded DER, the
 * signed data and the certificate into a temporary folder, runs the openssl and certtool
 * command-line tools on them, and keeps each tool's verdict and text. InspectSignedData parses the
 * DER with OpenSSL's PKCS7 API and reports what it holds: whether it parsed completely, whether it
 * is detached, whether it carries the expected signer, its signer count, the first signer's digest
 * and its signed attributes. HexToBytes decodes a reply's p7s and throws on malformed hex.
 */
#include "signature_check.h"

#include <stdexcept>

#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include "host_process.h"
#include "crypto/openssl_owned.h"
#include "temp_dir.h"

namespace TestPki {
namespace {

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    // Both letter cases are accepted here, even though ReplySignature only ever extracts upper
    // case.
    throw std::invalid_argument(std::string("not a hex digit: ") + digit);
}

// One run of an outside tool with its arguments; standard output and error
// together in the output, after the command line itself.
ToolRun Run(const std::vector<std::string>& argv) {
    const ProgramRun run = RunProgram(argv, "");
    std::string commandLine;
    // Words are joined with single spaces and no quoting; the line is only printed for reading.
    for (const std::string& word : argv) commandLine += (commandLine.empty() ? "" : " ") + word;
    // A tool passes only when it exits with 0; a killed tool reports -1 and counts as failed.
    return {run.exitStatus == 0, commandLine + "\n" + run.output + run.errors};
}

std::string ShortName(const ASN1_OBJECT* object) {
    const int nid = OBJ_obj2nid(object);
    if (nid != NID_undef) return OBJ_nid2sn(nid);
    char dotted[128] = {};
    // The last argument 1 asks for the dotted numeric form. An object with no known short name
    // shows up as its OID, cut short if longer than the buffer.
    OBJ_obj2txt(dotted, sizeof dotted, object, 1);
    return dotted;
}

}  // namespace

std::vector<unsigned char> HexToBytes(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    std::vector<unsigned char> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t index = 0; index < hex.size(); index += 2) {
        // Each pair becomes high digit * 16 + low digit: "0A" is 0 * 16 + 10 = 10.
        bytes.push_back(static_cast<unsigned char>(HexDigitValue(hex[index]) * 16 + HexDigitValue(hex[index + 1])));
    }
    return bytes;
}

DetachedVerification VerifyDetachedSignature(const std::string& signatureHex, const std::string& data,
                                             const std::string& certificatePem) {
    const std::vector<unsigned char> der = HexToBytes(signatureHex);
    const TempDir folder;
    const std::string signature = folder / "signature.p7s";
    const std::string content = folder / "data.bin";
    const std::string certificate = folder / "certificate.pem";
    WriteFile(signature, std::string(der.begin(), der.end()));
    WriteFile(content, data);
    WriteFile(certificate, certificatePem);

    DetachedVerification verification;
    verification.openssl = Run({OPENSSL_PROGRAM, "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                                "-content", content, "-noverify", "-out", "/dev/null"});
    verification.certtool = Run({CERTTOOL_PROGRAM, "--p7-verify", "--inder", "--infile", signature, "--load-data",
                                 content, "--load-certificate", certificate});
    return verification;
}

SignedDataShape InspectSignedData(const std::vector<unsigned char>& der, const X509* expectedSigner) {
    SignedDataShape shape;
    const unsigned char* cursor = der.data();
    const Crypto::Owned<PKCS7> pkcs7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    // If the DER does not parse at all, every field keeps its default.
    if (!pkcs7) return shape;
    // parsed is true only when d2i_PKCS7 used every byte; trailing bytes leave it false even
    // though a structure was read.
    shape.parsed = cursor == der.data() + der.size();
    shape.signedData = PKCS7_type_is_signed(pkcs7.get());
    if (!shape.signedData) return shape;
    shape.detached = PKCS7_get_detached(pkcs7.get()) != 0;

    const STACK_OF(X509)* certificates = pkcs7->d.sign->cert;
    for (int index = 0; index < sk_X509_num(certificates); ++index) {
        if (X509_cmp(sk_X509_value(certificates, index), expectedSigner) == 0) shape.containsSigner = true;
    }

    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(pkcs7.get());
    shape.signerCount = sk_PKCS7_SIGNER_INFO_num(signers);
    // With no signer info, the digest and signed attributes stay empty.
    if (shape.signerCount == 0) return shape;
    // Only the first signer is examined, even when signerCount is above one.
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    X509_ALGOR* digest = nullptr;
    PKCS7_SIGNER_INFO_get0_algs(signer, nullptr, &digest, nullptr);
    const ASN1_OBJECT* digestObject = nullptr;
    X509_ALGOR_get0(&digestObject, nullptr, nullptr, digest);
    shape.digestAlgorithm = ShortName(digestObject);

    const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS7_get_signed_attributes(signer);
    // Attributes are listed in the order stored. When none are present, sk_X509_ATTRIBUTE_num on a
    // null stack returns -1, so the loop does not run.
    for (int index = 0; index < sk_X509_ATTRIBUTE_num(attributes); ++index) {
        shape.signedAttributes.push_back(
            ShortName(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attributes, index))));
    }
    return shape;
}

}  // namespace TestPki
