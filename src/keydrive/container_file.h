#pragma once
// The rules of a whole container file, the one place that both reads and
// writes them: which key texts open it, which attributes of the top node hold
// the certificate and the key, the private key's pass phrase, and how a tree
// is sealed so that the host's first attempt cannot mistake it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <openssl/evp.h>

#include "base/secure_memory.h"
#include "keydrive/node.h"

namespace Container {

// No real container comes near this size (a certificate and a key are a few
// KiB); a larger file on a key drive is refused unread rather than decrypted.
inline constexpr std::size_t kMaxContainerFileBytes = std::size_t{4} * 1024 * 1024;

// The String attributes of the top node: the signer's certificate in PEM
// form, and its private key in PEM form, encrypted under KeyPassPhrase.
inline constexpr char kCertificateAttribute[] = "crt";
inline constexpr char kKeyAttribute[] = "key";

// The first key text: the drive's serial immediately followed by the
// password. The second is the password alone.
Base::SecureBytes DriveKeyText(const Base::SecureBytes& serial, const Base::SecureBytes& password);

// The private key's pass phrase: the 32 raw bytes of SHA-256 of the password
// up to its first zero byte, as the host receives it and as the container
// cipher hashes its key text. Empty when OpenSSL fails.
Base::SecureBytes KeyPassPhrase(const Base::SecureBytes& password);

// The node tree of a container file: decrypted with the drive's serial
// followed by the password and, when that yields no plaintext or one that is
// not a node tree (a wrong key can end in valid padding), with the password
// alone. Bytes after the top node are ignored. Nothing when neither gives a
// tree. The password counts up to its first zero byte; the key texts and
// plaintexts are wiped. Throws std::bad_alloc and std::length_error as the
// data model does.
std::optional<Node> OpenContainer(const Base::SecureBytes& file, const Base::SecureBytes& serial,
                                  const Base::SecureBytes& password);

// Which key text a sealed container opens under.
enum class Binding {
    PasswordAlone,  // opens on any drive
    ToDrive,        // opens only where the drive reports the same serial
};

// Why no container was sealed, in the order SealContainer checks.
enum class SealFailure {
    EmptyPassword,       // an empty password protects nothing
    ZeroByteInPassword,  // the host would read the password only up to it
    NoSerialToBind,      // bound to a drive whose serial is empty
    KeyNotEncrypted,     // OpenSSL cannot make the pass phrase or encrypt the key
    NotEncrypted,        // OpenSSL cannot encrypt the tree
    SerialOpensIt,       // no encryption under the password alone that the serial's key text rejects
};

// The bytes of a container file, or why there are none.
using SealResult = std::variant<std::vector<unsigned char>, SealFailure>;

// What a container holds and how it is locked. The caller keeps every part
// alive for the call.
struct SealInput {
    std::string_view certificatePem;  // stored as it stands in "crt"
    const EVP_PKEY* privateKey;       // stored in "key", encrypted under KeyPassPhrase(password)
    const Base::SecureBytes* password;
    // The serial the host reads for the drive the container goes to (empty
    // when it reads none): the key text when bound, and in any case the
    // host's first attempt, which a container under the password alone must
    // fail.
    const Base::SecureBytes* driveSerial;
    Binding binding;
};

// Seals a container file that the host opens with the password on a drive
// with that serial (and, under the password alone, on any drive): the top
// node "root" holds "crt" and the encrypted "key", serialised and encrypted
// under the key text of binding. A password-only container is re-sealed
// (with an extra attribute "nonce" that nobody reads) until the serial's key
// text yields no plaintext for it. The password, the key texts, the key PEM
// and the plaintext are wiped.
SealResult SealContainer(const SealInput& input);

}  // namespace Container
