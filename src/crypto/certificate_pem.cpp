#include "crypto/certificate_pem.h"

#include <utility>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace Crypto {

int RefusePassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*userData*/) { return -1; }

Owned<X509> ReadCertificatePem(std::string_view certificatePem) {
    const Owned<BIO> pem = TextBio(certificatePem);
    Owned<X509> certificate;
    if (pem) certificate.reset(PEM_read_bio_X509_AUX(pem.get(), nullptr, RefusePassphrase, nullptr));
    // No certificate is an answer, not an error for later calls to find.
    ERR_clear_error();
    return certificate;
}

std::vector<Owned<X509>> ReadCertificatesPem(std::string_view pem) {
    std::vector<Owned<X509>> certificates;
    const Owned<BIO> bio = TextBio(pem);
    while (bio) {
        Owned<X509> certificate(PEM_read_bio_X509_AUX(bio.get(), nullptr, RefusePassphrase, nullptr));
        if (!certificate) break;
        certificates.push_back(std::move(certificate));
    }
    // The end of the text also reads as an error.
    ERR_clear_error();
    return certificates;
}

std::string WriteCertificatePem(const X509& certificate) {
    Owned<BIO> memory(BIO_new(BIO_s_mem()));
    BUF_MEM* written = nullptr;
    if (!memory || PEM_write_bio_X509(memory.get(), const_cast<X509*>(&certificate)) != 1 ||
        BIO_get_mem_ptr(memory.get(), &written) != 1 || written == nullptr) {
        ERR_clear_error();
        return "";
    }
    return std::string(written->data, written->length);
}

}  // namespace Crypto
