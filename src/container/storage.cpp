#include "container/storage.h"

#include <exception>
#include <optional>
#include <vector>

#include "container/container_cipher.h"
#include "container/drive_identity.h"
#include "container/tree_format.h"
#include "sign/pkcs7_signer.h"
#include "sign/result_code.h"

namespace Container {
namespace {

// Decrypts with the drive's serial followed by the password; the serial and
// the key text are wiped as soon as this attempt is over.
Platform::SecureBytes DecryptWithDriveKey(Platform::DriveAccess& drives, char driveLetter,
                                          const Platform::SecureBytes& file, const Platform::SecureBytes& password) {
    Platform::SecureBytes keyText = ReadDeviceSerial(drives, driveLetter);
    keyText.insert(keyText.end(), password.begin(), password.end());
    return DecryptContainer(file.data(), file.size(), keyText);
}

// The node tree at the front of a plaintext (bytes after it are ignored);
// nothing when there is no plaintext or it is not a node tree.
std::optional<Node> ReadTree(const Platform::SecureBytes& plaintext) {
    if (plaintext.empty()) return std::nullopt;
    ByteReader reader(plaintext.data(), plaintext.size());
    try {
        return ReadNode(reader);
    } catch (const MalformedPlaintext&) {
        return std::nullopt;
    }
}

}  // namespace

Storage::Storage(Platform::DriveAccess& drives) : root("root"), drives_(drives) {}

bool Storage::Load(const KeyDrive& keyDrive, const Platform::SecureBytes& password, Node& target) {
    try {
        const std::optional<Platform::SecureBytes> file =
            drives_.ReadContainer(keyDrive.keyDriveLetter, keyDrive.containerKind, kMaxContainerFileBytes);
        if (!file) return false;

        // A password-only container decrypts under the drive's key to garbage
        // with valid padding about one time in 256; only a plaintext that
        // reads as a node tree makes the first attempt final.
        std::optional<Node> tree = ReadTree(DecryptWithDriveKey(drives_, keyDrive.keyDriveLetter, *file, password));
        if (!tree) tree = ReadTree(DecryptContainer(file->data(), file->size(), password));
        if (!tree) return false;
        target = std::move(*tree);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Storage::ReadCertificate(const KeyDrive& keyDrive, const Platform::SecureBytes& password,
                              std::string& certificate) {
    if (!Load(keyDrive, password, root)) return false;
    const Object* value = root.FindAttribute("crt");
    certificate = value != nullptr ? value->ToString() : std::string();
    return true;
}

::Sign::ResultText Storage::Sign(const KeyDrive& keyDrive, const Platform::SecureBytes& password,
                                 const std::string& data) {
    if (!Load(keyDrive, password, root)) return {false, ResultCode::kNoPass};

    std::string privateKey = StringAttribute("key");
    const Platform::WipeStringOnExit wipePrivateKey(privateKey);
    if (privateKey.empty()) return {false, ResultCode::kNoPass};
    const std::string certificate = StringAttribute("crt");
    if (certificate.empty()) return {false, ResultCode::kNoCertificate};
    return ::Sign::SignPkcs7(privateKey.c_str(), certificate.c_str(), password, data.c_str());
}

std::string Storage::StringAttribute(const std::string& name) const {
    std::string text;
    if (const Object* value = root.FindAttribute(name)) value->GetString(text);
    return text;
}

}  // namespace Container
