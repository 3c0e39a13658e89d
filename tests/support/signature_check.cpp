#include "signature_check.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>

#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include "sign/openssl_owned.h"

namespace TestPki {
namespace {

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    throw std::invalid_argument(std::string("not a hex digit: ") + digit);
}

// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "drivesign-sig-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// The temporary paths hold no quotes, so single quotes are enough.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

ToolRun Run(const std::string& command) {
    ToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        run.output = "cannot start: " + command;
        return run;
    }
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.success = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.output = command + "\n" + run.output;
    return run;
}

std::string ShortName(const ASN1_OBJECT* object) {
    const int nid = OBJ_obj2nid(object);
    if (nid != NID_undef) return OBJ_nid2sn(nid);
    char dotted[128] = {};
    OBJ_obj2txt(dotted, sizeof dotted, object, 1);
    return dotted;
}

}  // namespace

std::vector<unsigned char> HexToBytes(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    std::vector<unsigned char> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t index = 0; index < hex.size(); index += 2) {
        bytes.push_back(static_cast<unsigned char>(HexDigitValue(hex[index]) * 16 + HexDigitValue(hex[index + 1])));
    }
    return bytes;
}

DetachedVerification VerifyDetachedSignature(const std::string& signatureHex, const std::string& data,
                                             const std::string& certificatePem) {
    const std::vector<unsigned char> der = HexToBytes(signatureHex);
    const TemporaryFolder folder;
    const std::string signature = Quoted(folder.Write("signature.p7s", std::string(der.begin(), der.end())));
    const std::string content = Quoted(folder.Write("data.bin", data));
    const std::string certificate = Quoted(folder.Write("certificate.pem", certificatePem));

    DetachedVerification verification;
    verification.openssl = Run("openssl cms -verify -binary -inform DER -in " + signature + " -content " + content +
                               " -noverify -out /dev/null");
    verification.certtool = Run("certtool --p7-verify --inder --infile " + signature + " --load-data " + content +
                                " --load-certificate " + certificate);
    return verification;
}

SignedDataShape InspectSignedData(const std::vector<unsigned char>& der, const X509* expectedSigner) {
    SignedDataShape shape;
    const unsigned char* cursor = der.data();
    const Sign::Owned<PKCS7> pkcs7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    if (!pkcs7) return shape;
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
    if (shape.signerCount == 0) return shape;
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    X509_ALGOR* digest = nullptr;
    PKCS7_SIGNER_INFO_get0_algs(signer, nullptr, &digest, nullptr);
    const ASN1_OBJECT* digestObject = nullptr;
    X509_ALGOR_get0(&digestObject, nullptr, nullptr, digest);
    shape.digestAlgorithm = ShortName(digestObject);

    const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS7_get_signed_attributes(signer);
    for (int index = 0; index < sk_X509_ATTRIBUTE_num(attributes); ++index) {
        shape.signedAttributes.push_back(ShortName(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attributes, index))));
    }
    return shape;
}

}  // namespace TestPki
