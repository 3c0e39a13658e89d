#pragma once
// What the host sees on a drive folder or on this machine: which container
// file it finds, whether and how the container opens, the certificate it
// holds, and whether its key signs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mounted_drives.h"
#include "base/secure_memory.h"
#include "crypto/cert_info.h"
#include "keydrive/storage.h"

namespace Tool {

// The container file the host finds on the drive (local path); nothing when
// it finds none.
std::optional<std::string> FindContainerFile(const Platform::MountedDrive& drive);

// Which key text opens a container.
enum class Opening {
    None,           // neither: wrong password, damaged, or bound to another drive
    DriveBound,     // only the drive's serial followed by the password
    PasswordAlone,  // the password alone (opens on any drive)
};

struct ContainerReport {
    Opening opening = Opening::None;
    std::optional<Crypto::CertInfo> certificate;  // when the container opened and "crt" is a certificate
    bool certificateExpired = false;
    Container::SignOutcome signature = Container::ContainerFailure::NotOpened;  // of kSelfTestText
    bool signatureVerified = false;  // the signature verifies against the certificate
};

// What the host answers for a signature outcome: the signature in "p7s" when
// there is one, else its "code".
std::string HostAnswer(const Container::SignOutcome& outcome);

// Opens the container of the drive with password through the host's loading
// code, once as the host does and once as on a drive without serial, to
// tell a bound container from a password-only one; reads the certificate
// the "info" command reports and signs kSelfTestText as "sign" does. now is
// the time for the expiry verdict, in seconds since the epoch.
ContainerReport CheckContainer(const Platform::MountedDrive& drive, const Base::SecureBytes& password,
                               std::int64_t now);

struct DriveListing {
    Platform::MountedDrive drive;
    Base::SecureBytes serial;
    std::optional<std::string> containerFile;
    bool usedByHost = false;  // the first drive with a container: the one the host signs with
};

// The removable drives the host sees right now, in its order.
std::vector<DriveListing> ListRemovableDrives();

}  // namespace Tool
