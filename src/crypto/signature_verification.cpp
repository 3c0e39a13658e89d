/*
 * Checks a detached CMS signature over given bytes. The signature is read from DER, a PEM block or
 * hexadecimal text, and must hold exactly one signer carrying its own certificate. That signer's
 * chain is built to the caller's trusted certificates at one instant: the caller's, or else the
 * signed signingTime. Then its key usage is checked, and OpenSSL's full check runs over the data.
 * Each refusal sets a verdict and a readable reason through Refuse, and the signer's details are
 * filled before any trust decision, so a refused result still names the signer. The public entry
 * runs all of this and then empties the OpenSSL error queue.
 */
#include "crypto/signature_verification.h"

#include <cctype>
#include <climits>
#include <ctime>
#include <utility>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "crypto/cert_info.h"
#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"

namespace Crypto {
namespace {

// The signed bytes are taken as they are: no MIME translation of line ends.
constexpr unsigned int kVerifyFlags = CMS_BINARY;

// The certificates a signature carries, owned with the stack (CMS_get1_certs).
struct FreeCertificates {
    // pop_free releases every carried certificate and then the stack, since CMS_get1_certs hands
    // over references the caller must release, unlike the borrowed stack that the plain
    // sk_X509_free deleter is for.
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
using CertificateList = std::unique_ptr<STACK_OF(X509), FreeCertificates>;

// A whole DER ContentInfo: bytes left over after it are refused as well.
Owned<CMS_ContentInfo> ParseDer(const unsigned char* bytes, std::size_t length) {
    // Zero bytes, and lengths beyond LONG_MAX that d2i cannot take, give null before any parsing.
    if (length == 0 || length > static_cast<std::size_t>(LONG_MAX)) return nullptr;
    const unsigned char* cursor = bytes;
    Owned<CMS_ContentInfo> signature(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(length)));
    // d2i moves cursor past what it consumed, so stopping short of the end means trailing bytes: a
    // 300-byte buffer whose ContentInfo ends at byte 298 is refused.
    if (signature && cursor != bytes + length) signature.reset();
    return signature;
}

// Only trailing whitespace goes, so PEM or hex text ending in a newline still matches; leading
// whitespace makes the text fail both tests in ParseSignature.
std::string_view WithoutTrailingSpace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool IsHexText(std::string_view text) {
    // Digits must pair into whole bytes: an empty text, or an odd count such as 5 digits, is
    // refused.
    if (text.empty() || text.size() % 2 != 0) return false;
    for (const char character : text) {
        if (!std::isxdigit(static_cast<unsigned char>(character))) return false;
    }
    return true;
}

// DER, a PEM "CMS" or "PKCS7" block, or DER written as hexadecimal digits
// (the host's "p7s").
Owned<CMS_ContentInfo> ParseSignature(std::string_view bytes) {
    // Raw DER is tried first; only bytes that are not one whole ContentInfo are read as text.
    if (Owned<CMS_ContentInfo> der = ParseDer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        return der;
    }
    const std::string_view text = WithoutTrailingSpace(bytes);
    // rfind from position 0 tests for the prefix at the very start only.
    if (text.rfind("-----BEGIN ", 0) == 0) {
        // The block's DER, from a "CMS" or "PKCS7" block, the first one there is.
        const Owned<BIO> pem = TextBio(text);
        unsigned char* der = nullptr;
        long length = 0;
        // RefusePassphrase keeps an encrypted PEM block from prompting on the terminal; it just
        // fails.
        if (!pem ||
            PEM_bytes_read_bio(&der, &length, nullptr, PEM_STRING_CMS, pem.get(), RefusePassphrase, nullptr) != 1) {
            return nullptr;
        }
        // Takes the buffer PEM_bytes_read_bio allocated, released with OPENSSL_free when this
        // branch returns.
        const Owned<unsigned char> owned(der);
        return ParseDer(der, static_cast<std::size_t>(length));
    }
    if (!IsHexText(text)) return nullptr;
    long length = 0;
    // OPENSSL_hexstr2buf wants a NUL-terminated string, hence the copy; the digits are already
    // checked, so a 6-digit text becomes 3 bytes.
    const Owned<unsigned char> der(OPENSSL_hexstr2buf(std::string(text).c_str(), &length));
    return der && length > 0 ? ParseDer(der.get(), static_cast<std::size_t>(length)) : nullptr;
}

// The value of the name's last entry of type nid as UTF-8; empty when there is none.
std::string LastEntryText(const X509_NAME* name, int nid) {
    int last = -1;
    // Each search resumes after the previous hit, so the loop ends on the last matching entry:
    // with CN at entries 0 and 2, last is 2.
    for (int index = -1; (index = X509_NAME_get_index_by_NID(name, nid, index)) >= 0;) last = index;
    if (last < 0) return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        // Not convertible (e.g. malformed UTF-8): its bytes escaped, as RFC 2253 writes them.
        return PrintedText([value](BIO* bio) { return ASN1_STRING_print_ex(bio, value, ASN1_STRFLGS_RFC2253); });
    }
    // Released with OPENSSL_free only after the returned string has copied the bytes.
    const Owned<unsigned char> owned(utf8);
    return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
}

// A whole name in the certificate's order, "CN=Zoë Tester, O=ACME":
// characters outside ASCII as UTF-8, control characters and RFC 2253's
// specials escaped, unknown attributes by their numbers.
std::string NameText(const X509_NAME* name) {
    // ESC_MSB is removed from the RFC 2253 flags so bytes above 127 stay UTF-8 instead of becoming
    // escapes; entries are joined by ", " and attributes use short names such as CN.
    constexpr unsigned long kFlags = (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC |
                                     XN_FLAG_FN_SN | XN_FLAG_DUMP_UNKNOWN_FIELDS;
    return PrintedText([name](BIO* bio) { return X509_NAME_print_ex(bio, name, 0, kFlags); });
}

// Brace order must follow SignerDetails' members: common name, organization, subject, issuer,
// serial.
SignerDetails DetailsOf(const X509* certificate) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    return {LastEntryText(subject, NID_commonName), LastEntryText(subject, NID_organizationName), NameText(subject),
            NameText(X509_get_issuer_name(certificate)), SerialText(certificate)};
}

// The signed signingTime attribute; nothing when it is absent or unreadable.
std::optional<std::int64_t> SigningTime(CMS_SignerInfo* signerInfo) {
    // The search starts at -1, that is from the first attribute, so only the first signingTime
    // attribute is read.
    const int index = CMS_signed_get_attr_by_NID(signerInfo, NID_pkcs9_signingTime, -1);
    if (index < 0) return std::nullopt;
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signerInfo, index), 0);
    if (value == nullptr) return std::nullopt;
    const int type = ASN1_TYPE_get(value);
    // Only the two time types a signingTime may hold are converted; any other type counts as
    // unreadable.
    if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) return std::nullopt;
    return Asn1TimeInstant(value->value.asn1_string);
}

std::string ValidityText(const ASN1_TIME* time) {
    const std::optional<std::int64_t> instant = Asn1TimeInstant(time);
    // Used inside reasons, so an unreadable time becomes words rather than a gap in the sentence.
    return instant ? IsoTimeText(*instant) : "an unreadable time";
}

// Which certificate a chain error is about, for the reason.
std::string Whose(int depth, const X509* certificate) {
    // Depth 0 is the signer; any greater depth is a certification authority, named by subject when
    // OpenSSL reports the certificate.
    if (depth == 0) return "the signer's certificate";
    return "the certificate of the certification authority " +
           (certificate != nullptr ? NameText(X509_get_subject_name(certificate)) : std::string("above the signer"));
}

// Sets only verdict and reason; signer details and times filled earlier stay in the result.
void Refuse(Verification& result, Verdict verdict, std::string reason) {
    result.verdict = verdict;
    result.reason = std::move(reason);
}

// Why the chain from signer to a trusted certificate does not hold.
void RefuseChain(Verification& result, X509_STORE_CTX* chain, const X509* signer) {
    const int error = X509_STORE_CTX_get_error(chain);
    const int depth = X509_STORE_CTX_get_error_depth(chain);
    const X509* certificate = X509_STORE_CTX_get_current_cert(chain);
    // checkedAt is always set before the chain is checked, so the dereference holds here.
    const std::string at = IsoTimeText(*result.checkedAt);
    switch (error) {
        // A self-signed signer gets its own wording; the four issuer cases below all mean no
        // trusted issuer was reached.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return Refuse(result, Verdict::UntrustedSigner,
                          "the signer's certificate is self-made (signed with its own key), not issued by any of "
                          "the trusted certification authorities");
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return Refuse(result, Verdict::UntrustedSigner,
                          "the signer's certificate was not issued by any of the trusted certification authorities "
                          "(its issuer is " +
                              NameText(X509_get_issuer_name(signer)) + ")");
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return Refuse(result, Verdict::UntrustedSigner,
                          Whose(depth, certificate) + " names " +
                              (certificate != nullptr ? NameText(X509_get_issuer_name(certificate)) : "its issuer") +
                              " as its issuer but was not signed by that certification authority's key");
        // Not-yet-valid and expired are judged at checkedAt, the time set on the store, not at the
        // present clock.
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return Refuse(result, Verdict::NotYetValid,
                          Whose(depth, certificate) + " was not yet valid at " + at + " (valid from " +
                              (certificate != nullptr ? ValidityText(X509_get0_notBefore(certificate)) : "later") +
                              ")");
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return Refuse(result, Verdict::Expired,
                          Whose(depth, certificate) + " had expired at " + at + " (valid until " +
                              (certificate != nullptr ? ValidityText(X509_get0_notAfter(certificate)) : "earlier") +
                              ")");
        // Any other chain error keeps OpenSSL's own short text after the certificate it concerns.
        default:
            return Refuse(result, Verdict::UntrustedSigner,
                          Whose(depth, certificate) + " does not verify: " + X509_verify_cert_error_string(error));
    }
}

bool AllowsSigning(X509* certificate) {
    // Without the extension every use is allowed.
    if ((X509_get_extension_flags(certificate) & EXFLAG_KUSAGE) == 0) return true;
    // With the extension present either bit suffices; a key usage of only keyEncipherment, for
    // example, is refused.
    return (X509_get_key_usage(certificate) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

void Verify(std::string_view signatureBytes, std::string_view data, const std::vector<Owned<X509>>& trusted,
            std::optional<std::int64_t> at, Verification& result) {
    const Owned<CMS_ContentInfo> signature = ParseSignature(signatureBytes);
    // Only SignedData passes; any other content type, such as enveloped or plain data, is refused
    // here.
    if (!signature || OBJ_obj2nid(CMS_get0_type(signature.get())) != NID_pkcs7_signed) {
        return Refuse(result, Verdict::NotASignature,
                      "the signature file holds no CMS (PKCS#7) signature: it is damaged, cut short or another "
                      "kind of file");
    }
    if (CMS_is_detached(signature.get()) != 1) {
        return Refuse(result, Verdict::NotASignature,
                      "the signature holds the signed content itself, where a detached signature is expected");
    }
    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(signature.get());
    const int signerCount = signerInfos != nullptr ? sk_CMS_SignerInfo_num(signerInfos) : 0;
    // Zero signers, including a missing SignerInfos stack counted as 0, is refused as well as two
    // or more.
    if (signerCount != 1) {
        return Refuse(result, Verdict::NotASignature,
                      "the signature has " + std::to_string(signerCount) + " signers, where one is expected");
    }
    CMS_SignerInfo* signerInfo = sk_CMS_SignerInfo_value(signerInfos, 0);
    // The signer's certificate from those the signature carries.
    CMS_set1_signers_certs(signature.get(), nullptr, 0);
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(signerInfo, nullptr, &signer, nullptr, nullptr);
    if (signer == nullptr) {
        return Refuse(result, Verdict::NotASignature, "the signature does not carry its signer's certificate");
    }
    // Filled before any verdict on trust, so every refusal from here on still reports who signed
    // and when.
    result.signer = DetailsOf(signer);
    result.signingTime = SigningTime(signerInfo);
    // An instant given by the caller wins; otherwise the time the signer claims in the signed
    // attributes is used.
    result.checkedAt = at ? at : result.signingTime;
    if (!result.checkedAt) {
        return Refuse(result, Verdict::NoSigningTime,
                      "the signature carries no signing time to check the certificates' validity at");
    }

    const Owned<X509_STORE> store(X509_STORE_new());
    if (!store) return Refuse(result, Verdict::NotASignature, "OpenSSL is out of memory");
    // The store takes its own reference to each trusted certificate, so the caller's vector keeps
    // ownership.
    for (const Owned<X509>& certificate : trusted) X509_STORE_add_cert(store.get(), certificate.get());
    X509_VERIFY_PARAM* parameters = X509_STORE_get0_param(store.get());
    // Every certificate in the chain is judged valid or not at checkedAt instead of now.
    X509_VERIFY_PARAM_set_time(parameters, static_cast<std::time_t>(*result.checkedAt));
    // The chain for any use; the signer's own key usage is checked below,
    // and an extended key usage (e.g. client authentication) is no refusal.
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_ANY);

    // The chain first, on its own, for the precise reason when it fails.
    const CertificateList carried(CMS_get1_certs(signature.get()));
    const Owned<X509_STORE_CTX> chain(X509_STORE_CTX_new());
    // The carried certificates serve only as untrusted intermediates; only those in trusted can
    // anchor the chain.
    if (!chain || X509_STORE_CTX_init(chain.get(), store.get(), signer, carried.get()) != 1) {
        return Refuse(result, Verdict::NotASignature, "OpenSSL is out of memory");
    }
    // A chain failure ends here with its specific reason, before key usage or content are
    // examined.
    if (X509_verify_cert(chain.get()) != 1) return RefuseChain(result, chain.get(), signer);
    if (!AllowsSigning(signer)) {
        return Refuse(result, Verdict::NotForSigning,
                      "the signer's certificate is not for signatures: its key usage allows neither "
                      "digitalSignature nor nonRepudiation");
    }

    // OpenSSL's whole check: the chain again, the signature over the signed
    // attributes and the digest of exactly these bytes.
    const Owned<BIO> content = TextBio(data);
    // No extra certificates are passed, so the signer comes from those carried; kVerifyFlags feeds
    // the data bytes unchanged to the digest.
    if (content && CMS_verify(signature.get(), nullptr, store.get(), content.get(), nullptr, kVerifyFlags) == 1) {
        result.verdict = Verdict::Valid;
        result.reason.clear();
        return;
    }
    // With signed attributes, their signature is checked alone: failing means a bad signature
    // value, holding leaves the content digest as the failure; without them the refusal is other
    // bytes.
    if (CMS_signed_get_attr_count(signerInfo) > 0 && CMS_SignerInfo_verify(signerInfo) != 1) {
        return Refuse(result, Verdict::BrokenSignature,
                      "the signature value does not verify with the signer's certificate: the signature was "
                      "altered or made with another key");
    }
    Refuse(result, Verdict::OtherBytes, "the signature was made over other bytes than these");
}

}  // namespace

Verification VerifyCmsSignature(std::string_view signature, std::string_view data,
                                const std::vector<Owned<X509>>& trusted, std::optional<std::int64_t> at) {
    Verification result;
    Verify(signature, data, trusted, at, result);
    // Cleared on every path, valid or refused, so errors from failed steps never reach later
    // OpenSSL calls.
    ERR_clear_error();
    return result;
}

}  // namespace Crypto
