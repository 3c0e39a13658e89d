/*
 * Picks out, from a PEM file, the certificate issued for the key on a drive and writes it into the
 * drive's container. IssuedCertificateFor goes through the file's certificates in order and stops
 * at the first one for the key, rejecting a placeholder or an expired certificate. PutCertificate
 * then swaps that certificate into the plan and rewrites the container with WriteContainer.
 */
#include "provisioning/issued_certificate.h"

#include <vector>

#include <openssl/err.h>

#include "common/tool_error.h"
#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"
#include "provisioning/placeholder_certificate.h"
#include "provisioning/signer_material.h"

namespace Tool {
namespace {

bool IsFor(const X509& certificate, const EVP_PKEY& key) {
    const EVP_PKEY* publicKey = X509_get0_pubkey(&certificate);
    const bool same = publicKey != nullptr && EVP_PKEY_eq(publicKey, &key) == 1;
    // The error queue is cleared whatever the comparison gave, so a failed comparison leaves no
    // OpenSSL error behind for later calls to report.
    ERR_clear_error();
    return same;
}

}  // namespace

Crypto::Owned<X509> IssuedCertificateFor(const std::string& path, const EVP_PKEY& key, std::int64_t now) {
    std::vector<Crypto::Owned<X509>> certificates = Crypto::ReadCertificatesPem(ReadCertificateFile(path));
    if (certificates.empty()) throw Failure(path + " holds no PEM certificate");
    // The first certificate for the key decides the outcome: if it is a placeholder or has
    // expired, the function throws instead of looking at later certificates.
    for (Crypto::Owned<X509>& certificate : certificates) {
        if (!IsFor(*certificate, key)) continue;
        if (IsPlaceholderCertificate(*certificate)) {
            throw Failure(path +
                          " holds the placeholder that drivesign new-key made, not a certificate that a "
                          "certification authority issued");
        }
        if (Crypto::CertificateExpired(certificate.get(), now)) {
            throw Failure("the certificate in " + path + " has expired, and the host would refuse to sign with it");
        }
        return std::move(certificate);
    }
    throw Failure(certificates.size() == 1
                      ? "the certificate in " + path +
                            " is for another key than the one on the drive; the container is left as it was"
                      : "none of the " + std::to_string(certificates.size()) + " certificates in " + path +
                            " is for the key on the drive; the container is left as it was");
}

CreatedContainer PutCertificate(ContainerPlan& plan, Crypto::Owned<X509> certificate,
                                const Base::SecureBytes& password) {
    plan.material.certificate = std::move(certificate);
    // The plan's expiry flag described the certificate being replaced, so it is cleared along with
    // the swap.
    plan.certificateExpired = false;
    return WriteContainer(plan, password);
}

}  // namespace Tool
