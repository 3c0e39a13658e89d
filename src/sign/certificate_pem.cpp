#include "sign/certificate_pem.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace Sign {
namespace {

// Refuses every pass-phrase request, so OpenSSL never falls back to
// prompting on the terminal.
int RefusePassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*userData*/) { return -1; }

}  // namespace

Owned<X509> ReadCertificatePem(std::string_view certificatePem) {
    const Owned<BIO> pem = TextBio(certificatePem);
    Owned<X509> certificate;
    if (pem) certificate.reset(PEM_read_bio_X509_AUX(pem.get(), nullptr, RefusePassphrase, nullptr));
    // No certificate is an answer, not an error for later calls to find.
    ERR_clear_error();
    return certificate;
}

}  // namespace Sign
