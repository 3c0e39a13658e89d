#pragma once
// One key container, opened for one question: the certificate it holds, or a
// signature made with its key. Each question loads the container file afresh.

#include <cstddef>
#include <string>

#include "container/key_drive.h"
#include "container/node.h"
#include "platform/drive_access.h"
#include "sign/result_text.h"

namespace Container {

// No real container comes near this size (a certificate and a key are a few
// KiB); a larger file on a key drive is refused unread rather than decrypted.
inline constexpr std::size_t kMaxContainerFileBytes = 4 * 1024 * 1024;

class Storage {
public:
    // Starts with a root node named "root", reading files through drives.
    explicit Storage(Platform::DriveAccess& drives);

    // Reads the container file of keyDrive whole, decrypts it with the
    // drive's serial followed by the password and parses the plaintext into
    // target. When that yields no plaintext, or one that is not a node tree
    // (a wrong key can end in valid padding), the password alone is tried
    // the same way. On false (unreadable, oversized, undecryptable or
    // malformed) target is unchanged. The password counts up to its first
    // zero byte. The serial, the key texts and the plaintexts are wiped.
    bool Load(const KeyDrive& keyDrive, const Platform::SecureBytes& password, Node& target);

    // Loads the container and hands out the text of its "crt" attribute,
    // whatever its type (empty when absent). False when the load fails.
    bool ReadCertificate(const KeyDrive& keyDrive, const Platform::SecureBytes& password,
                         std::string& certificate);

    // Loads the container and signs data with its "key" and "crt" String
    // attributes. On failure the text is the result code: "err_no_pass" when
    // the load fails or the key is missing, "err_no_crt" when the certificate
    // is, else the signer's own code. The key text is wiped after use.
    ::Sign::ResultText Sign(const KeyDrive& keyDrive, const Platform::SecureBytes& password,
                            const std::string& data);

    Node root;

private:
    // The value of a String attribute of the root; empty when it is absent or
    // of another type.
    std::string StringAttribute(const std::string& name) const;

    Platform::DriveAccess& drives_;
};

}  // namespace Container
