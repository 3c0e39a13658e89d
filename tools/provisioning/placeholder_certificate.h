#pragma once
// The certificate a key drive holds while its key awaits one from a
// certification authority: self-signed for the new key, so that the host
// already answers "info" and signs, and marked so that the tool tells it
// from any certificate an authority issued.

#include <cstdint>
#include <string>

#include "crypto/openssl_owned.h"

namespace Tool {

// How long a placeholder is valid: long enough for an authority to answer
// the request, short enough that a forgotten one shows its end in check.
inline constexpr int kPlaceholderValidDays = 365;

// The text of the placeholder's marker: a Netscape comment extension, which
// an authority never copies from a request into what it issues.
inline constexpr char kPlaceholderMarker[] =
    "drivesign placeholder: this key awaits its certificate from a certification authority";

// A version 3 certificate for key's public key with subject as both subject
// and issuer, valid from now (seconds since the epoch) for
// kPlaceholderValidDays, with a random serial, basic constraints CA:FALSE,
// key usage digitalSignature and nonRepudiation, and the marker; signed with
// key (SHA-256). Null when OpenSSL cannot make it. Leaves the OpenSSL error
// queue empty.
Crypto::Owned<X509> MakePlaceholderCertificate(EVP_PKEY* key, const X509_NAME& subject, std::int64_t now);

// True for a certificate that MakePlaceholderCertificate made: it carries the
// marker, its issuer is its subject, and its signature verifies with its
// own public key. A certificate an authority issued fails the last two even
// if it copied the marker. Leaves the OpenSSL error queue empty.
bool IsPlaceholderCertificate(const X509& certificate);

// What check and doctor say of a key drive whose container holds a placeholder.
inline constexpr char kAwaitsCertificate[] =
    "the key awaits its certificate from a certification authority: the container holds the placeholder "
    "drivesign new-key made, with which the host signs, but whoever trusts only the authority refuses the "
    "signatures";

// What ends the wait, for the key drive named drive.
std::string HowToPutCertificate(const std::string& drive);

}  // namespace Tool
