#pragma once
// One key container, opened for one question: the certificate it holds, or a
// signature made with its key. Each question loads the container file afresh.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "container/key_drive.h"
#include "container/node.h"
#include "platform/drive_access.h"
#include "sign/pkcs7_signer.h"

namespace Container {

// No real container comes near this size (a certificate and a key are a few
// KiB); a larger file on a key drive is refused unread rather than decrypted.
inline constexpr std::size_t kMaxContainerFileBytes = 4 * 1024 * 1024;

// Why a container gives no signature before the signer is asked.
enum class ContainerFailure {
    NotOpened,      // unreadable, oversized, undecryptable or malformed
    NoKey,          // no String "key" attribute, or an empty one
    NoCertificate,  // no String "crt" attribute, or an empty one
};

// A signature as upper-case hex, or why there is none: the container's
// failure or the signer's.
using SignOutcome = std::variant<std::string, ContainerFailure, ::Sign::SignFailure>;

class Storage {
public:
    // The container of keyDrive, read through drives.
    Storage(Platform::DriveAccess& drives, KeyDrive keyDrive);

    // Reads the container file whole, decrypts it with the drive's serial
    // followed by the password and parses the plaintext. When that yields no
    // plaintext, or one that is not a node tree (a wrong key can end in valid
    // padding), the password alone is tried the same way. Returns the top
    // node; nothing when the file is unreadable, oversized, undecryptable or
    // malformed. The password counts up to its first zero byte. The serial,
    // the key texts and the plaintexts are wiped. Memory running out is
    // thrown on (std::bad_alloc), for the host's entry point to answer.
    std::optional<Node> Load(const Platform::SecureBytes& password) const;

    // Loads the container and returns the text of its "crt" attribute,
    // whatever its type (empty when absent); nothing when the load fails.
    std::optional<std::string> ReadCertificate(const Platform::SecureBytes& password) const;

    // Loads the container and signs data with its "key" and "crt" String
    // attributes, each read up to its first zero byte. The key text stays in
    // self-wiping memory all the way to the signer.
    SignOutcome Sign(const Platform::SecureBytes& password, const std::string& data) const;

private:
    Platform::DriveAccess& drives_;
    KeyDrive keyDrive_;
};

}  // namespace Container
