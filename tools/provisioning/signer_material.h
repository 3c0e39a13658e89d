#pragma once
// The signer's certificate and private key as a key drive needs them: read
// from PEM files or a PKCS#12 file, and checked.

#include <cstdint>
#include <functional>
#include <string>

#include "base/secure_memory.h"
#include "crypto/openssl_owned.h"

namespace Tool {

struct SignerMaterial {
    Crypto::Owned<X509> certificate;
    Crypto::Owned<EVP_PKEY> key;
};

// Throws Failure ("cannot open PATH") unless path is a regular file that
// opens for reading: checked before anything else is looked at, so that a
// mistyped name is the first thing reported.
void CheckOpens(const std::string& path);

// The text of a certificate file (at most 1 MiB). Throws Failure when it
// does not open or read, or is larger.
std::string ReadCertificateFile(const std::string& path);

// Asks for the pass phrase of the encrypted key file at keyPath; throws
// when there is none to be had.
using PassPhraseQuestion = std::function<Base::SecureBytes(const std::string& keyPath)>;

// Reads the first certificate of a PEM file (through the host's own PEM
// reader) and the private key of a PEM file; the pass phrase of an encrypted
// key file is asked through askPassPhrase, whose failure leaves the key
// closed. Throws Failure naming the file that does not read.
SignerMaterial ReadPemFiles(const std::string& certificatePath, const std::string& keyPath,
                            const PassPhraseQuestion& askPassPhrase);

// Reads the certificate and private key of a PKCS#12 file opened with
// password. Throws Failure when the file does not read, the password is
// wrong, or it lacks the certificate or the key.
SignerMaterial ReadPkcs12File(const std::string& path, const Base::SecureBytes& password);

// Throws Failure unless the private key belongs to the certificate's public key.
void CheckKeyMatchesCertificate(const SignerMaterial& material);

}  // namespace Tool
