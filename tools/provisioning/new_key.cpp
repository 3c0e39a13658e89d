/*
 * Turns command-line choices into a new key. Key type names map through one table both ways,
 * subject text becomes an X509_NAME, and OpenSSL makes the key pair, the placeholder certificate
 * and a PKCS#10 request signed with SHA-256. ProvisionNewKey makes all of these in memory first,
 * then stages the request, writes the container and commits the request last. Each exported
 * function that calls OpenSSL clears the error queue before it returns or throws.
 */
#include "provisioning/new_key.h"

#include <cstring>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include "common/tool_error.h"
#include "provisioning/placeholder_certificate.h"
#include "platform/durable_file.h"

namespace Tool {
namespace {

constexpr struct {
    KeyType type;
    const char* name;
} kKeyTypeNames[] = {{KeyType::EcP256, "ec-p256"}, {KeyType::Rsa3072, "rsa-3072"}};

// A size_t because EVP_PKEY_Q_keygen takes the RSA bit count through its variable arguments as a
// size_t.
constexpr std::size_t kRsaBits = 3072;

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The parts of text between unescaped commas, with "\x" read as x. A
// trailing backslash stands for itself.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts(1);
    for (std::size_t at = 0; at < text.size(); ++at) {
        // For example "O=a\,b,CN=c" gives "O=a,b" and "CN=c"; a trailing comma gives an empty last
        // part, which Parse refuses.
        if (text[at] == '\\' && at + 1 < text.size()) {
            parts.back() += text[++at];
        } else if (text[at] == ',') {
            parts.emplace_back();
        } else {
            parts.back() += text[at];
        }
    }
    return parts;
}

// Whether text names an attribute type: a name OpenSSL knows, or a dotted number.
bool KnownType(const std::string& type) {
    // A dotted type passes unchecked here; X509_NAME_add_entry_by_txt then accepts or refuses it
    // as an object identifier.
    const bool dotted = !type.empty() && type.find_first_not_of("0123456789.") == std::string::npos;
    return dotted || OBJ_txt2nid(type.c_str()) != NID_undef;
}

Crypto::Owned<X509_NAME> Parse(const std::string& text, std::string& why) {
    if (Trimmed(text).empty()) {
        why = "the subject is empty; give at least CN=NAME";
        return nullptr;
    }
    Crypto::Owned<X509_NAME> name(X509_NAME_new());
    if (!name) {
        why = "OpenSSL cannot make a name";
        return nullptr;
    }
    // Each attribute is appended (position -1), so the name keeps the order of the text; on any
    // refusal the partly built name is dropped.
    for (const std::string& part : SplitAtCommas(text)) {
        const std::size_t equals = part.find('=');
        const std::string type = Trimmed(part.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : Trimmed(part.substr(equals + 1));
        if (equals == std::string::npos || type.empty() || value.empty()) {
            why = "'" + Trimmed(part) + "' is no TYPE=value pair (a comma inside a value is written \\,)";
            return nullptr;
        }
        if (!KnownType(type)) {
            why = "'" + type + "' is no attribute type OpenSSL knows (CN, O, OU, C, L, ST, emailAddress, ...)";
            return nullptr;
        }
        // MBSTRING_UTF8 lets OpenSSL check the bytes and pick the attribute's string type and
        // length limits, which is how a C of three letters is refused.
        if (X509_NAME_add_entry_by_txt(name.get(), type.c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.data()),
                                       static_cast<int>(value.size()), -1, 0) != 1) {
            why = "OpenSSL refuses the value of " + type +
                  ": it must be UTF-8 text of the length the type allows (C is two letters)";
            return nullptr;
        }
    }
    return name;
}

}  // namespace

std::optional<KeyType> KeyTypeNamed(const std::string& name) {
    for (const auto& entry : kKeyTypeNames) {
        if (name == entry.name) return entry.type;
    }
    return std::nullopt;
}

const char* KeyTypeName(KeyType type) {
    for (const auto& entry : kKeyTypeNames) {
        if (entry.type == type) return entry.name;
    }
    return "";
}

Crypto::Owned<X509_NAME> ParseSubject(const std::string& text, std::string& why) {
    Crypto::Owned<X509_NAME> name = Parse(text, why);
    ERR_clear_error();
    return name;
}

std::string NameText(const X509_NAME& name) {
    // ONELINE without escaping bytes above 0x7F and without spaces around '=', with conversion to
    // UTF-8, so the name prints as "CN=Zoë Tester, O=ACME" rather than with escaped bytes.
    constexpr unsigned long kFlags =
        (XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SPC_EQ) | ASN1_STRFLGS_UTF8_CONVERT;
    return Crypto::PrintedText([&name](BIO* bio) { return X509_NAME_print_ex(bio, &name, 0, kFlags); });
}

Crypto::Owned<EVP_PKEY> MakeKeyPair(KeyType type) {
    Crypto::Owned<EVP_PKEY> key(type == KeyType::EcP256 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                                                        : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", kRsaBits));
    ERR_clear_error();
    if (!key) throw Failure(std::string("OpenSSL cannot make a key pair of type ") + KeyTypeName(type));
    return key;
}

std::string CertificateRequestPem(EVP_PKEY* key, const X509_NAME& subject) {
    const Crypto::Owned<X509_REQ> request(X509_REQ_new());
    const bool made = request && X509_REQ_set_version(request.get(), X509_REQ_VERSION_1) == 1 &&
                      X509_REQ_set_subject_name(request.get(), &subject) == 1 &&
                      X509_REQ_set_pubkey(request.get(), key) == 1 &&
                      X509_REQ_sign(request.get(), key, EVP_sha256()) > 0;
    // PEM_write_bio_X509_REQ answers 0 on failure; the lambda turns that into -1, the failure
    // value X509_NAME_print_ex gives, so both printers answer alike.
    std::string pem = made ? Crypto::PrintedText([&request](BIO* bio) {
        return PEM_write_bio_X509_REQ(bio, request.get()) == 1 ? 1 : -1;
    })
                           : std::string();
    ERR_clear_error();
    if (pem.empty()) throw Failure("OpenSSL cannot make the certificate signing request");
    return pem;
}

CreatedContainer ProvisionNewKey(ContainerPlan& plan, KeyType type, const X509_NAME& subject,
                                 const Base::SecureBytes& password, const std::string& requestPath, std::int64_t now) {
    plan.material.key = MakeKeyPair(type);
    plan.material.certificate = MakePlaceholderCertificate(plan.material.key.get(), subject, now);
    if (!plan.material.certificate) throw Failure("OpenSSL cannot make the placeholder certificate");
    // The placeholder starts at now, so it is not expired; ReadBack then demands a working
    // signature rather than the host's expiry answer.
    plan.certificateExpired = false;
    const std::string requestPem = CertificateRequestPem(plan.material.key.get(), subject);

    // Staged but not yet committed: if anything below throws, no request takes the name
    // requestPath.
    Platform::StagedFile request(requestPath, requestPem.data(), requestPem.size(), Platform::Access::EveryoneReads);
    CreatedContainer created = WriteContainer(plan, password);
    // The commit comes after the container was written and read back, so the request exists only
    // when the key does.
    request.Commit();
    return created;
}

}  // namespace Tool
