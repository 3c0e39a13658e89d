#pragma once
// The certificate a certification authority issued for the key on a key
// drive, put into the drive's container in place of the one it holds: the
// placeholder that new-key wrote, or a certificate that is being renewed
// for the same key.

#include <cstdint>
#include <string>

#include "base/secure_memory.h"
#include "crypto/openssl_owned.h"
#include "provisioning/provision.h"

namespace Tool {

// The certificate in the PEM file at path (which may also hold the
// authority's chain) whose public key is key's. Throws Failure when the file
// does not read or holds no certificate, when none of its certificates is
// for key (a plain sentence: the authority issued it for another key), when
// the one for key is the placeholder new-key made, or has expired at now
// (seconds since the epoch), since the host would refuse to sign with it.
Crypto::Owned<X509> IssuedCertificateFor(const std::string& path, const EVP_PKEY& key, std::int64_t now);

// Writes the container of plan (PlanRewrite: its key, its binding) again
// under password with certificate in place of the one it held, through
// WriteContainer: read back and signed with by the host's code before it
// replaces the container, which is overwritten, none kept. Throws as
// WriteContainer does.
CreatedContainer PutCertificate(ContainerPlan& plan, Crypto::Owned<X509> certificate,
                                const Base::SecureBytes& password);

}  // namespace Tool
