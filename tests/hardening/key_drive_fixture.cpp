/*
 * Builds the material that key-drive tests share: a signer, containers and ciphertexts encrypted
 * under kSerial followed by kPassword, and canned code replies. Before each test the fixture plugs
 * in one simulated drive that reports kSerial and keeps its path in stick. PutContainer writes
 * into that drive's key folder, and Ask sends one request to the host.
 */
#include "key_drive_fixture.h"

#include "keydrive/container_cipher.h"
#include "key_container.h"
#include "temp_dir.h"

namespace Hardening {

Signer MakeSigner(const TestPki::CertificateOptions& options) {
    return TestPki::MakeSigner(TestPki::KeyType::EcP256, kPassword, options);
}

std::string BoundContainer(const std::string& certificatePem, const std::string& keyPem) {
    // The key text is kSerial directly followed by kPassword with no separator, so a change to
    // either one changes the key.
    return TestContainers::EncryptedContainer(TestContainers::KeyNode(certificatePem, keyPem), kSerial + kPassword);
}

std::string BoundCiphertext(const std::string& plaintext) {
    const std::vector<unsigned char> file =
        Container::EncryptContainer(Base::ToSecureBytes(plaintext), Base::ToSecureBytes(kSerial + kPassword));
    return std::string(file.begin(), file.end());
}

std::string CodeReply(const std::string& code) { return R"({ "p7s": "", "req_id": "7", "code": ")" + code + R"(" })"; }

void KeyDriveTest::SetUp() {
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    stick = drives.Plug(kSerial);
}

void KeyDriveTest::PutContainer(const std::string& name, const std::string& bytes) {
    WriteFile(KeyFolder() + "/" + name, bytes);
}

std::string KeyDriveTest::Ask(const std::string& command, const std::string& password) {
    return AskHost(RequestJson(command, "7", password, ""));
}

}  // namespace Hardening
