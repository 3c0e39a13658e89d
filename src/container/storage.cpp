#include "container/storage.h"

#include "container/container_cipher.h"
#include "container/drive_identity.h"
#include "container/tree_format.h"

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

// The value of a String attribute of node; empty when it is absent or of
// another type.
Object::Text StringAttribute(const Node& node, const std::string& name) {
    Object::Text text;
    if (const Object* value = node.FindAttribute(name)) value->GetString(text);
    return text;
}

}  // namespace

Storage::Storage(Platform::DriveAccess& drives, KeyDrive keyDrive) : drives_(drives), keyDrive_(keyDrive) {}

std::optional<Node> Storage::Load(const Platform::SecureBytes& password) const {
    const std::optional<Platform::SecureBytes> file =
        drives_.ReadContainer(keyDrive_.keyDriveLetter, keyDrive_.containerKind, kMaxContainerFileBytes);
    if (!file) return std::nullopt;

    // A password-only container decrypts under the drive's key to garbage
    // with valid padding about one time in 256; only a plaintext that reads
    // as a node tree makes the first attempt final.
    std::optional<Node> tree = ReadTree(DecryptWithDriveKey(drives_, keyDrive_.keyDriveLetter, *file, password));
    if (!tree) tree = ReadTree(DecryptContainer(file->data(), file->size(), password));
    return tree;
}

std::optional<std::string> Storage::ReadCertificate(const Platform::SecureBytes& password) const {
    const std::optional<Node> top = Load(password);
    if (!top) return std::nullopt;
    const Object* value = top->FindAttribute("crt");
    return value != nullptr ? value->ToString() : std::string();
}

SignOutcome Storage::Sign(const Platform::SecureBytes& password, const std::string& data) const {
    const std::optional<Node> top = Load(password);
    if (!top) return ContainerFailure::NotOpened;

    const Object::Text privateKey = StringAttribute(*top, "key");
    if (privateKey.empty()) return ContainerFailure::NoKey;
    const Object::Text certificate = StringAttribute(*top, "crt");
    if (certificate.empty()) return ContainerFailure::NoCertificate;
    const ::Sign::SignResult signature =
        ::Sign::SignPkcs7(privateKey, Platform::TextView(certificate), password, data.c_str());
    if (const auto* failure = std::get_if<::Sign::SignFailure>(&signature)) return *failure;
    return std::get<std::string>(signature);
}

}  // namespace Container
