/*
 * Answers one question per call. It reads the key drive's container file and the drive's serial,
 * then opens the container with the password into a node tree. From that tree it either returns
 * the certificate attribute's text, or checks the key, the certificate and the pass phrase in turn
 * before handing them to the PKCS#7 signer. Nothing but the drive access and the key drive is kept
 * between calls.
 */
#include "keydrive/storage.h"

#include "keydrive/container_file.h"
#include "keydrive/drive_identity.h"

namespace Container {
namespace {

// The value of a String attribute of node; empty when it is absent or of
// another type.
Object::Text StringAttribute(const Node& node, const char* name) {
    Object::Text text;
    if (const Object* value = node.FindAttribute(name)) value->GetString(text);
    return text;
}

}  // namespace

Storage::Storage(Platform::DriveAccess& drives, KeyDrive keyDrive) : drives_(drives), keyDrive_(keyDrive) {}

std::optional<Node> Storage::Load(const Base::SecureBytes& password) const {
    const std::optional<Base::SecureBytes> file =
        drives_.ReadFile(keyDrive_.keyDriveLetter, ContainerFile(keyDrive_.containerKind), kMaxContainerFileBytes);
    // An unreadable or oversized file stops here, before the serial is read or any decryption is
    // tried.
    if (!file) return std::nullopt;
    // The serial is read from the same drive letter as the file and passed to OpenContainer
    // together with the password.
    return OpenContainer(*file, ReadDeviceSerial(drives_, keyDrive_.keyDriveLetter), password);
}

std::optional<std::string> Storage::ReadCertificate(const Base::SecureBytes& password) const {
    const std::optional<Node> top = Load(password);
    if (!top) return std::nullopt;
    const Object* value = top->FindAttribute(kCertificateAttribute);
    // A load failure gives nothing, while a loaded container without "crt" gives an empty string,
    // so callers can tell the two apart.
    return value != nullptr ? value->ToString() : std::string();
}

SignOutcome Storage::Sign(const Base::SecureBytes& password, const std::string& data) const {
    const std::optional<Node> top = Load(password);
    if (!top) return ContainerFailure::NotOpened;

    // The checks run in a fixed order, so a container that lacks both key and certificate reports
    // NoKey.
    const Object::Text privateKey = StringAttribute(*top, kKeyAttribute);
    if (privateKey.empty()) return ContainerFailure::NoKey;
    const Object::Text certificate = StringAttribute(*top, kCertificateAttribute);
    if (certificate.empty()) return ContainerFailure::NoCertificate;
    const Base::SecureBytes passphrase = KeyPassPhrase(password);
    // An empty pass phrase is reported as the signer's own KeyLocked failure, without calling the
    // signer.
    if (passphrase.empty()) return Crypto::SignFailure::KeyLocked;
    const Crypto::SignResult signature =
        Crypto::SignPkcs7(privateKey, passphrase, Base::TextView(certificate), data.c_str());
    // Signer failures pass through unchanged; otherwise the variant holds the signature text.
    if (const auto* failure = std::get_if<Crypto::SignFailure>(&signature)) return *failure;
    return std::get<std::string>(signature);
}

}  // namespace Container
