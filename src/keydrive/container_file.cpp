#include "keydrive/container_file.h"

#include <algorithm>

#include "crypto/private_key_pem.h"
#include "crypto/sha256_digest.h"
#include "keydrive/container_cipher.h"
#include "keydrive/tree_format.h"

namespace Container {
namespace {

// A password-only container is tried by the host first with the drive's
// serial in front of the password. About one key in 256 then decrypts the
// last block to valid padding, and the host takes the garbage for the
// container. Changing an attribute that nobody reads changes every block,
// so a few tries are enough to rule that out.
constexpr int kMaxSealAttempts = 64;
constexpr char kNonceAttribute[] = "nonce";

// The node tree at the front of a plaintext (bytes after it are ignored);
// nothing when there is no plaintext or it is not a node tree.
std::optional<Node> ReadTree(const Base::SecureBytes& plaintext) {
    if (plaintext.empty()) return std::nullopt;
    Base::ByteReader reader(plaintext.data(), plaintext.size());
    try {
        return ReadNode(reader);
    } catch (const MalformedPlaintext&) {
        return std::nullopt;
    }
}

std::string_view TextOf(const Base::SecureBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Node KeyTree(std::string_view certificatePem, const Base::SecureBytes& keyPem, int attempt) {
    Node root("root");
    Object certificate;
    certificate.SetString(certificatePem);
    root.InsertAttribute(kCertificateAttribute, std::move(certificate));
    Object key;
    key.SetString(TextOf(keyPem));
    root.InsertAttribute(kKeyAttribute, std::move(key));
    if (attempt > 0) {
        Object nonce;
        nonce.SetInteger(attempt);
        root.InsertAttribute(kNonceAttribute, std::move(nonce));
    }
    return root;
}

}  // namespace

Base::SecureBytes DriveKeyText(const Base::SecureBytes& serial, const Base::SecureBytes& password) {
    Base::SecureBytes keyText;
    keyText.reserve(serial.size() + password.size());
    keyText.insert(keyText.end(), serial.begin(), serial.end());
    keyText.insert(keyText.end(), password.begin(), password.end());
    return keyText;
}

Base::SecureBytes KeyPassPhrase(const Base::SecureBytes& password) {
    return Crypto::Sha256Digest(password.data(), Base::TextView(password).size());
}

std::optional<Node> OpenContainer(const Base::SecureBytes& file, const Base::SecureBytes& serial,
                                  const Base::SecureBytes& password) {
    // A password-only container decrypts under the drive's key to garbage
    // with valid padding about one time in 256; only a plaintext that reads
    // as a node tree makes the first attempt final.
    std::optional<Node> tree = ReadTree(DecryptContainer(file.data(), file.size(), DriveKeyText(serial, password)));
    if (!tree) tree = ReadTree(DecryptContainer(file.data(), file.size(), password));
    return tree;
}

SealResult SealContainer(const SealInput& input) {
    const Base::SecureBytes& password = *input.password;
    if (password.empty()) return SealFailure::EmptyPassword;
    if (std::find(password.begin(), password.end(), 0) != password.end()) return SealFailure::ZeroByteInPassword;
    if (input.binding == Binding::ToDrive && input.driveSerial->empty()) return SealFailure::NoSerialToBind;

    const Base::SecureBytes passphrase = KeyPassPhrase(password);
    if (passphrase.empty()) return SealFailure::KeyNotEncrypted;
    const Base::SecureBytes keyPem = Crypto::WriteEncryptedPrivateKeyPem(*input.privateKey, passphrase);
    if (keyPem.empty()) return SealFailure::KeyNotEncrypted;

    const Base::SecureBytes hostFirstKeyText = DriveKeyText(*input.driveSerial, password);
    const Base::SecureBytes& keyText = input.binding == Binding::ToDrive ? hostFirstKeyText : password;
    for (int attempt = 0; attempt < kMaxSealAttempts; ++attempt) {
        const Base::SecureBytes plaintext = WriteNode(KeyTree(input.certificatePem, keyPem, attempt));
        std::vector<unsigned char> ciphertext = EncryptContainer(plaintext, keyText);
        if (ciphertext.empty()) return SealFailure::NotEncrypted;
        if (hostFirstKeyText == keyText ||
            DecryptContainer(ciphertext.data(), ciphertext.size(), hostFirstKeyText).empty()) {
            return ciphertext;
        }
    }
    return SealFailure::SerialOpensIt;
}

}  // namespace Container
