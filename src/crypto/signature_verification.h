#pragma once
// Verifying a detached CMS (PKCS#7) signature as a relying party does: over
// exactly the given bytes, with the signer's certificate leading to one of
// the certification authorities the caller trusts, valid at the signing time
// and allowed to sign. OpenSSL does the work (CMS_verify with an X509_STORE).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/openssl_owned.h"

namespace Crypto {

enum class Verdict {
    Valid,
    NotASignature,    // no detached CMS SignedData with one signer and its certificate
    NoSigningTime,    // neither a signed signingTime nor a time given to check at
    UntrustedSigner,  // the certificate does not lead to a trusted authority
    NotYetValid,      // a certificate of the chain was not yet valid at the time checked
    Expired,          // a certificate of the chain had expired at the time checked
    NotForSigning,    // the signer's key usage allows neither digitalSignature nor nonRepudiation
    OtherBytes,       // the signature was made over other bytes
    BrokenSignature,  // the signature value does not verify with the signer's key
};

// The certificate a signature names as its signer. Names are UTF-8 text.
struct SignerDetails {
    std::string name;          // the subject's common name (its last CN); empty when none
    std::string organization;  // the subject's organisation (its last O); empty when none
    std::string subject;       // the whole subject, in its order: CN=Zoë Tester, O=ACME
    std::string issuer;        // the issuer in the same form
    std::string serial;        // upper-case hex, as "info" reports it
};

struct Verification {
    Verdict verdict = Verdict::NotASignature;
    // Why the signature is not valid, one sentence without a final period;
    // empty when it is valid.
    std::string reason;
    // The signer's certificate, read whenever the signature carries one
    // (also when it is refused: who the signature claims to be from).
    std::optional<SignerDetails> signer;
    // The signed signingTime (the signer's own clock), when there is one.
    std::optional<std::int64_t> signingTime;
    // The instant the certificates' validity was checked at.
    std::optional<std::int64_t> checkedAt;
};

// Verifies signature (DER, PEM, or DER as hexadecimal text, as the host
// answers it) over exactly the bytes of data, against the trusted
// certificates (the chain may use certificates carried in the signature).
// Validity is checked at `at` when given, else at the signed signingTime.
// Revocation is not checked. Leaves the OpenSSL error queue empty.
Verification VerifyCmsSignature(std::string_view signature, std::string_view data,
                                const std::vector<Owned<X509>>& trusted, std::optional<std::int64_t> at);

}  // namespace Crypto
