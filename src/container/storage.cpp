#include "container/storage.h"

#include <exception>
#include <optional>
#include <vector>

#include "container/container_cipher.h"
#include "container/drive_identity.h"
#include "container/key_drive.h"
#include "container/tree_format.h"
#include "sign/pkcs7_signer.h"
#include "sign/result_code.h"

namespace Container {
namespace {

// Decrypts with the drive's serial followed by the password; the serial and
// the key text are wiped as soon as this attempt is over.
Platform::SecureBytes DecryptWithDriveKey(Platform::DriveAccess& drives, const std::string& containerPath,
                                          const Platform::SecureBytes& file, const std::string& password) {
    const char driveLetter =
        containerPath.size() > kContainerPathLetterIndex ? containerPath[kContainerPathLetterIndex] : '\0';
    Platform::SecureBytes keyText = ReadDeviceSerial(drives, driveLetter);
    keyText.insert(keyText.end(), password.begin(), password.end());
    return DecryptContainer(file.data(), file.size(), keyText);
}

}  // namespace

Storage::Storage(Platform::DriveAccess& drives) : root("root"), drives_(drives) {}

bool Storage::Load(const std::string& containerPath, const std::string& password, Node& target) {
    try {
        const std::optional<Platform::SecureBytes> file =
            drives_.ReadWholeFile(containerPath, kMaxContainerFileBytes);
        if (!file) return false;

        // The first attempt that yields plaintext is final: a container bound
        // to the drive is never retried as a password-only one after it decrypts.
        Platform::SecureBytes plaintext = DecryptWithDriveKey(drives_, containerPath, *file, password);
        if (plaintext.empty()) {
            plaintext = DecryptContainer(file->data(), file->size(), Platform::ToSecureBytes(password));
        }
        if (plaintext.empty()) return false;

        ByteReader reader(plaintext.data(), plaintext.size());
        target = ReadNode(reader);  // bytes after the top node are ignored
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Storage::ReadCertificate(const std::string& containerPath, const std::string& password,
                              std::string& certificate) {
    if (!Load(containerPath, password, root)) return false;
    const Object* value = root.FindAttribute("crt");
    certificate = value != nullptr ? value->ToString() : std::string();
    return true;
}

::Sign::ResultText Storage::Sign(const std::string& containerPath, const std::string& password,
                                 const std::string& data) {
    if (!Load(containerPath, password, root)) return {false, ResultCode::kNoPass};

    std::string privateKey = StringAttribute("key");
    const Platform::WipeStringOnExit wipePrivateKey(privateKey);
    if (privateKey.empty()) return {false, ResultCode::kNoPass};
    const std::string certificate = StringAttribute("crt");
    if (certificate.empty()) return {false, ResultCode::kNoCertificate};
    return ::Sign::SignPkcs7(privateKey.c_str(), certificate.c_str(), password.c_str(), data.c_str());
}

std::string Storage::StringAttribute(const std::string& name) const {
    std::string text;
    if (const Object* value = root.FindAttribute(name)) value->GetString(text);
    return text;
}

}  // namespace Container
