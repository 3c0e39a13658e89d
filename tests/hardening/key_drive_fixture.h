#pragma once
// A simulated removable key drive for the real host, with a signer whose
// certificate and key go into containers bound to that drive.

#include <gtest/gtest.h>

#include <string>

#include "host_process.h"
#include "simulated_drive.h"
#include "test_pki.h"

namespace Hardening {

inline const std::string kSerial = "HARDEN-5E21A0";
inline const std::string kPassword = "correct h\xc3\xb6rse";

using TestPki::Signer;

// An EC P-256 signer whose key is under the host's pass phrase for kPassword.
Signer MakeSigner(const TestPki::CertificateOptions& options = {});

// The container file of a top node holding certificatePem and keyPem,
// encrypted under kSerial followed by kPassword.
std::string BoundContainer(const std::string& certificatePem, const std::string& keyPem);

// The container file of the given plaintext, encrypted under kSerial followed by kPassword.
std::string BoundCiphertext(const std::string& plaintext);

// The reply of a command answered with a code alone: { "p7s": "", "req_id": "7", "code": code }.
std::string CodeReply(const std::string& code);

// One plugged-in removable drive whose device reports kSerial; skips the
// test where drives cannot be simulated.
class KeyDriveTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes bytes as the container file with that name in the key folder.
    void PutContainer(const std::string& name, const std::string& bytes);

    // Sends one request with req_id "7" and empty data; fails the test when
    // the host writes to standard error or exits with another status than 1.
    static std::string Ask(const std::string& command, const std::string& password = kPassword);

    std::string KeyFolder() const { return SimulatedDrives::KeyFolder(stick); }

    SimulatedDrives drives;
    std::string stick;
};

}  // namespace Hardening
