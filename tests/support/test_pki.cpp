/*
 * Builds test keys, certificates and private-key PEM texts with OpenSSL. Keys come from fixture
 * PEM files through SharedKey, which caches one key per type and slot. MakeCertificate turns
 * CertificateOptions into a signed X509, using SetTime and MakeAsn1Time for relative or exact
 * validity times. PrivateKeyPem writes a key under one protection scheme, and MakeSigner combines
 * these into the PEM pair of a Signer. Each OpenSSL step goes through Require, so the first
 * failure throws std::runtime_error naming the failed call.
 */
#include "test_pki.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "crypto/openssl_init.h"

namespace TestPki {
namespace {

void Require(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// A memory BIO holds no terminator, so the text is copied by its length; the BIO keeps owning its
// buffer.
std::string BioText(BIO* bio) {
    BUF_MEM* text = nullptr;
    BIO_get_mem_ptr(bio, &text);
    Require(text != nullptr, "BIO_get_mem_ptr");
    return std::string(text->data, text->length);
}

Crypto::Owned<BIO> NewMemoryBio() {
    Crypto::Owned<BIO> bio(BIO_new(BIO_s_mem()));
    Require(bio != nullptr, "BIO_new");
    return bio;
}

// Entries are appended in the given order (location -1), each as its own relative distinguished
// name (set 0). Each value is taken by its byte length.
void AddNameEntries(X509_NAME* name, const std::vector<NameEntry>& entries) {
    for (const auto& [field, value] : entries) {
        Require(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char*>(value.data()),
                                           static_cast<int>(value.size()), -1, 0) == 1,
                "X509_NAME_add_entry_by_txt");
    }
}

void SetTime(ASN1_TIME* target, const CertTime& time) {
    // Type 0 means an offset: X509_gmtime_adj sets the current time plus secondsFromNow, so -3600
    // means one hour ago.
    if (time.type == 0) {
        Require(X509_gmtime_adj(target, static_cast<long>(time.secondsFromNow)) != nullptr, "X509_gmtime_adj");
        return;
    }
    // Otherwise the exact bytes are copied into the certificate's own time field without any
    // check, so malformed texts reach the certificate.
    const Crypto::Owned<ASN1_TIME> exact = MakeAsn1Time(time.type, time.text);
    Require(ASN1_STRING_copy(target, exact.get()) == 1, "ASN1_STRING_copy");
}

// The fixture key of type and slot that the build made (fixture_keys.cmake).
Crypto::Owned<EVP_PKEY> ReadFixtureKey(KeyType type, int slot) {
    // For example, EcP256 in slot 1 reads DRIVESIGN_FIXTURE_KEYS/ec-p256-1.pem; every type other
    // than Rsa2048 maps to ec-p256.
    const std::string path = std::string(DRIVESIGN_FIXTURE_KEYS) + "/" +
                             (type == KeyType::Rsa2048 ? "rsa2048" : "ec-p256") + "-" + std::to_string(slot) + ".pem";
    const Crypto::Owned<BIO> file(BIO_new_file(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("no fixture key " + path);
    Crypto::Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    Require(key != nullptr, "PEM_read_bio_PrivateKey of a fixture key");
    return key;
}

}  // namespace

const char* KeyTypeName(KeyType type) { return type == KeyType::Rsa2048 ? "Rsa2048" : "EcP256"; }

void PrintTo(KeyType type, std::ostream* out) { *out << KeyTypeName(type); }

EVP_PKEY* SharedKey(KeyType type, int slot) {
    // Never destroyed: OpenSSL may already be shut down when static objects
    // go at exit, and the keys stay reachable, so no leak is reported.
    static auto* const keys = new std::map<std::pair<KeyType, int>, Crypto::Owned<EVP_PKEY>>();
    // operator[] inserts an empty entry on first use. When reading throws, the entry stays empty
    // and the next call tries again.
    Crypto::Owned<EVP_PKEY>& key = (*keys)[{type, slot}];
    if (!key) key = ReadFixtureKey(type, slot);
    return key.get();
}

Crypto::Owned<ASN1_TIME> MakeAsn1Time(int type, const std::string& text) {
    Crypto::Owned<ASN1_TIME> time(ASN1_STRING_type_new(type));
    Require(time != nullptr, "ASN1_STRING_type_new");
    // An exact-size copy with no terminator, so any read past the text's
    // length is an overflow that the sanitizer reports.
    auto* bytes = static_cast<unsigned char*>(OPENSSL_malloc(text.empty() ? 1 : text.size()));
    Require(bytes != nullptr, "OPENSSL_malloc");
    std::memcpy(bytes, text.data(), text.size());
    // The ASN1_STRING takes ownership of bytes, so they are freed with the time.
    ASN1_STRING_set0(time.get(), bytes, static_cast<int>(text.size()));
    return time;
}

// Aggregate order is secondsFromNow, type, text, so an offset has type 0 and an exact time has an
// offset of 0.
CertTime CertTime::FromNow(std::int64_t seconds) { return {seconds, 0, {}}; }
CertTime CertTime::UtcTime(std::string text) { return {0, V_ASN1_UTCTIME, std::move(text)}; }
CertTime CertTime::GeneralizedTime(std::string text) { return {0, V_ASN1_GENERALIZEDTIME, std::move(text)}; }

Crypto::Owned<X509> MakeCertificate(EVP_PKEY* key, const CertificateOptions& options) {
    Crypto::Owned<X509> certificate(X509_new());
    Require(certificate != nullptr, "X509_new");
    X509* x509 = certificate.get();
    Require(X509_set_version(x509, X509_VERSION_3) == 1, "X509_set_version");
    Require(ASN1_STRING_set(X509_get_serialNumber(x509), options.serial.data(),
                            static_cast<int>(options.serial.size())) == 1,
            "ASN1_STRING_set serial");
    AddNameEntries(X509_get_subject_name(x509), options.subject);
    AddNameEntries(X509_get_issuer_name(x509), options.issuer.empty() ? options.subject : options.issuer);
    SetTime(X509_getm_notBefore(x509), options.notBefore);
    SetTime(X509_getm_notAfter(x509), options.notAfter);
    // The public key is set before the extensions, so a value such as subjectKeyIdentifier=hash
    // can read it from the certificate given as context.
    Require(X509_set_pubkey(x509, key) == 1, "X509_set_pubkey");
    for (const auto& [name, value] : options.extensions) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, nullptr, x509, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &context, name.c_str(), value.c_str());
        Require(extension != nullptr, "X509V3_EXT_conf " + name);
        const int added = X509_add_ext(x509, extension, -1);
        // X509_add_ext stores its own copy, so the local extension is freed whether or not adding
        // succeeded.
        X509_EXTENSION_free(extension);
        Require(added == 1, "X509_add_ext " + name);
    }
    EVP_PKEY* issuerKey = options.issuerKey != nullptr ? options.issuerKey : key;
    // Signing comes last, so every field set before it is covered by the signature.
    Require(X509_sign(x509, issuerKey, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

std::string CertificatePem(const X509* certificate) {
    const Crypto::Owned<BIO> bio = NewMemoryBio();
    Require(PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM_write_bio_X509");
    return BioText(bio.get());
}

std::vector<unsigned char> HostPassphrase(const std::string& password) {
    // The buffer is sized for the longest digest, then cut to what SHA-256 wrote, which is 32
    // bytes.
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    Require(EVP_Digest(password.data(), password.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1,
            "EVP_Digest");
    digest.resize(length);
    return digest;
}

std::string PrivateKeyPem(const EVP_PKEY* key, KeyProtection protection, const std::string& password) {
    const Crypto::Owned<BIO> bio = NewMemoryBio();
    // Computed for every protection, though only the digest-based cases use it.
    const std::vector<unsigned char> hostPassphrase = HostPassphrase(password);
    // Pass phrases go by length: the digest may hold zero bytes.
    const auto* digestText = reinterpret_cast<const char*>(hostPassphrase.data());
    const auto digestLength = static_cast<int>(hostPassphrase.size());
    int written = 0;
    switch (protection) {
        case KeyProtection::HostPassphrase:
            written = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), digestText, digestLength,
                                                    nullptr, nullptr);
            break;
        case KeyProtection::RawPassword:
            written = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password.data(),
                                                    static_cast<int>(password.size()), nullptr, nullptr);
            break;
        case KeyProtection::Unencrypted:
            // A null cipher writes unencrypted PKCS#8, and no pass phrase is used.
            written = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
            break;
        case KeyProtection::Pbe3Des:
            written = PEM_write_bio_PKCS8PrivateKey_nid(bio.get(), key, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                                        digestText, digestLength, nullptr, nullptr);
            break;
        case KeyProtection::PbeRc2_40:
            // OpenSSL 3 offers RC2 only through the legacy provider, so that provider is loaded
            // before writing.
            Crypto::LoadLegacyProvider();
            written = PEM_write_bio_PKCS8PrivateKey_nid(bio.get(), key, NID_pbe_WithSHA1And40BitRC2_CBC, digestText,
                                                        digestLength, nullptr, nullptr);
            break;
        case KeyProtection::TraditionalTripleDes:
            written = PEM_write_bio_PrivateKey_traditional(bio.get(), key, EVP_des_ede3_cbc(),
                                                           reinterpret_cast<const unsigned char*>(digestText),
                                                           digestLength, nullptr, nullptr);
            break;
    }
    // written stays 0 for a protection the switch does not handle, which also throws.
    Require(written == 1, "writing the private key PEM");
    return BioText(bio.get());
}

Signer MakeSigner(KeyType type, const std::string& password, const CertificateOptions& options) {
    EVP_PKEY* key = SharedKey(type);
    // The certificate is a temporary, freed once its PEM text is made; the key stays owned by
    // SharedKey's cache.
    return {CertificatePem(MakeCertificate(key, options).get()),
            PrivateKeyPem(key, KeyProtection::HostPassphrase, password)};
}

}  // namespace TestPki
