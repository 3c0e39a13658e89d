// Container files and passwords into Container::Storage, through a drive
// whose container file holds the fuzz bytes.
//
// Input: one flags byte, one password length byte (taken modulo 64), the
// password, then the rest. Flags bit 0 set: the rest is a plaintext that is
// encrypted first, so the reader and the queries behind the cipher are
// reached (bit 1 set: under the drive's serial followed by the password,
// else under the password alone); bit 0 clear: the rest is the file itself.
// Bits 2 and 3 pick the question: 0 load only, 1 the certificate and its
// details, 2 or 3 a signature.

#include <cstdint>
#include <string>
#include <vector>

#include "keydrive/container_cipher.h"
#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "fuzz_fixtures.h"
#include "crypto/cert_info.h"

namespace {

constexpr std::size_t kMaxPasswordBytes = 64;

std::vector<unsigned char> ContainerFile(std::uint8_t flags, const std::string& password, const std::uint8_t* rest,
                                         std::size_t restSize) {
    if ((flags & 1) == 0) return std::vector<unsigned char>(rest, rest + restSize);
    const std::string keyText = (flags & 2) != 0 ? FuzzFixtures::kSerial + password : password;
    return Container::EncryptContainer(Base::SecureBytes(rest, rest + restSize), Base::ToSecureBytes(keyText));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    FuzzFixtures::StartOpenSsl();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t passwordSize = std::min<std::size_t>(data[1] % kMaxPasswordBytes, size - 2);
    const std::string password(reinterpret_cast<const char*>(data + 2), passwordSize);
    const std::size_t restOffset = 2 + passwordSize;

    FuzzFixtures::MemoryDrive drive(ContainerFile(flags, password, data + restOffset, size - restOffset));
    const Base::SecureBytes secret = Base::ToSecureBytes(password);
    const Container::Storage storage(drive, {'D', Container::ContainerName::Primary});
    switch ((flags >> 2) & 3) {
        case 0: storage.Load(secret); break;
        case 1: {
            if (const std::optional<std::string> certificate = storage.ReadCertificate(secret)) {
                Crypto::ReadCertInfo(certificate->c_str());
            }
            break;
        }
        default: {
            storage.Sign(secret, "fuzz data");
            break;
        }
    }
    return 0;
}
