/*
 * Loads the signer's certificate and private key into a SignerMaterial whose owned handles free
 * them. They come either from a PEM certificate file plus a PEM key file, or from one PKCS#12
 * file. Trouble is reported as a Failure naming the file, and the OpenSSL error queue is cleared
 * after the calls made here. The PEM path reaches the caller's PassPhraseQuestion through an
 * OpenSSL password callback that receives a KeyFilePrompt. CheckKeyMatchesCertificate is a
 * separate step to run on a loaded pair.
 */
#include "provisioning/signer_material.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include "platform/regular_file.h"
#include "crypto/certificate_pem.h"
#include "crypto/cert_time.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

// A certificate file is a few KiB; anything far larger is not one.
constexpr std::size_t kMaxCertificateFileBytes = std::size_t{1024} * 1024;

// Carries the key path and the question to AskKeyFilePassphrase through OpenSSL's void* user data.
// It holds ask by reference, so it must not outlive the call that builds it.
struct KeyFilePrompt {
    std::string keyPath;
    const PassPhraseQuestion& ask;
};

// Asks the caller for the pass phrase of an encrypted key file.
int AskKeyFilePassphrase(char* buffer, int size, int /*rwflag*/, void* userData) {
    const auto* prompt = static_cast<const KeyFilePrompt*>(userData);
    try {
        const Base::SecureBytes answer = prompt->ask(prompt->keyPath);
        // OpenSSL's buffer holds size bytes. A longer answer is refused with -1 rather than cut
        // short, and a negative size counts as zero.
        if (answer.size() > static_cast<std::size_t>(std::max(size, 0))) return -1;
        std::copy(answer.begin(), answer.end(), buffer);
        return static_cast<int>(answer.size());
    } catch (const std::exception&) {
        // No answer to be had (no terminal, or none that answers): the key
        // stays closed.
        return -1;
    }
}

}  // namespace

void CheckOpens(const std::string& path) {
    if (!Platform::CanOpenRegularFile(path)) throw Failure("cannot open " + path);
}

std::string ReadCertificateFile(const std::string& path) {
    CheckOpens(path);
    const std::optional<Base::SecureBytes> text = Platform::ReadRegularFile(path, kMaxCertificateFileBytes);
    if (!text) throw Failure("cannot read " + path + ", or it is too large for a certificate file");
    return std::string(text->begin(), text->end());
}

SignerMaterial ReadPemFiles(const std::string& certificatePath, const std::string& keyPath,
                            const PassPhraseQuestion& askPassPhrase) {
    SignerMaterial material;
    material.certificate = Crypto::ReadCertificatePem(ReadCertificateFile(certificatePath).c_str());
    if (!material.certificate) throw Failure(certificatePath + " holds no PEM certificate");

    Crypto::Owned<BIO> keyFile(BIO_new_file(keyPath.c_str(), "rb"));
    if (!keyFile) {
        ERR_clear_error();
        throw Failure("cannot open " + keyPath);
    }
    KeyFilePrompt prompt{keyPath, askPassPhrase};
    material.key.reset(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, AskKeyFilePassphrase, &prompt));
    ERR_clear_error();
    if (!material.key) throw Failure(keyPath + " holds no PEM private key that opens (or the pass phrase is wrong)");
    return material;
}

SignerMaterial ReadPkcs12File(const std::string& path, const Base::SecureBytes& password) {
    Crypto::Owned<BIO> file(BIO_new_file(path.c_str(), "rb"));
    if (!file) {
        ERR_clear_error();
        throw Failure("cannot open " + path);
    }
    const Crypto::Owned<PKCS12> pkcs12(d2i_PKCS12_bio(file.get(), nullptr));
    if (!pkcs12) {
        ERR_clear_error();
        throw Failure(path + " is not a PKCS#12 file");
    }
    // PKCS12_parse takes a NUL-terminated string, so the password is copied into a std::string
    // that is guarded by WipeStringOnExit for the rest of the function.
    std::string passwordText(password.begin(), password.end());
    const Base::WipeStringOnExit wipePassword(passwordText);
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    const int parsed = PKCS12_parse(pkcs12.get(), passwordText.c_str(), &key, &certificate, nullptr);
    ERR_clear_error();
    // key and certificate are handed to the owned members before any throw, so whatever
    // PKCS12_parse returned is freed on every path, including a failed parse.
    SignerMaterial material;
    material.key.reset(key);
    material.certificate.reset(certificate);
    if (parsed != 1) throw Failure("cannot open " + path + " (wrong password?)");
    if (!material.certificate) throw Failure(path + " holds no certificate");
    if (!material.key) throw Failure(path + " holds no private key");
    return material;
}

void CheckKeyMatchesCertificate(const SignerMaterial& material) {
    // Compares the private key with the certificate's public key. The error queue is emptied
    // whether or not they match, so only the Failure reports a mismatch.
    const bool matches = X509_check_private_key(material.certificate.get(), material.key.get()) == 1;
    ERR_clear_error();
    if (!matches) throw Failure("the private key does not belong to the certificate");
}

}  // namespace Tool
