#pragma once
// One key container, opened for one question: the certificate it holds, or a
// signature made with its key. Each question loads the container file afresh.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "crypto/pkcs7_signer.h"
#include "keydrive/key_drive.h"
#include "keydrive/node.h"
#include "platform/drive_access.h"

namespace Container {

// Why a container gives no signature before the signer is asked.
enum class ContainerFailure {
    NotOpened,      // unreadable, oversized, undecryptable or malformed
    NoKey,          // no String "key" attribute, or an empty one
    NoCertificate,  // no String "crt" attribute, or an empty one
};

// A signature as upper-case hex, or why there is none: the container's
// failure or the signer's.
using SignOutcome = std::variant<std::string, ContainerFailure, Crypto::SignFailure>;

class Storage {
public:
    // The container of keyDrive, read through drives.
    Storage(Platform::DriveAccess& drives, KeyDrive keyDrive);

    // Reads the container file whole (at most kMaxContainerFileBytes) and the
    // drive's serial, and opens the container (OpenContainer). Returns the top
    // node; nothing when the file is unreadable, oversized, undecryptable or
    // malformed. The serial, the key texts and the plaintexts are wiped.
    // Memory running out is thrown on (std::bad_alloc), for the host's entry
    // point to answer.
    std::optional<Node> Load(const Base::SecureBytes& password) const;

    // Loads the container and returns the text of its "crt" attribute,
    // whatever its type (empty when absent); nothing when the load fails.
    std::optional<std::string> ReadCertificate(const Base::SecureBytes& password) const;

    // Loads the container and signs data with its "key" and "crt" String
    // attributes, each read up to its first zero byte, the key opened under
    // the password's pass phrase (KeyPassPhrase). The key text and the pass
    // phrase stay in self-wiping memory all the way to the signer.
    SignOutcome Sign(const Base::SecureBytes& password, const std::string& data) const;

private:
    Platform::DriveAccess& drives_;
    KeyDrive keyDrive_;
};

}  // namespace Container
