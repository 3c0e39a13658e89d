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
    bool awaitsCertificate = false;        // the certificate is the placeholder drivesign new-key made
    std::optional<std::int64_t> notAfter;  // the certificate's end, seconds since the epoch
    Container::SignOutcome signature = Container::ContainerFailure::NotOpened;  // of kSelfTestText
    bool signatureVerified = false;  // the signature verifies against the certificate
};

// A certificate is said to expire soon this many days before its end.
inline constexpr int kExpiryWarningDays = 30;

// What the user must hear about a certificate that ends at notAfter (seconds
// since the epoch) at the time now: "the certificate expires in 9 days, on
// 21.12.2026" within kExpiryWarningDays, "the certificate expired on
// 01.12.2026" after; empty otherwise. Dates in UTC.
std::string ExpiryNotice(std::int64_t notAfter, std::int64_t now);

// What the host answers for a signature outcome: the signature in "p7s" when
// there is one, else its "code".
std::string HostAnswer(const Container::SignOutcome& outcome);

// A container opened with a password through the host's loading code.
struct OpenedContainer {
    Container::Node root;  // its top node
    Opening opening;       // DriveBound or PasswordAlone
};

// Opens the container of the drive with password as the host does, and once
// more as on a drive without serial to tell a bound container from a
// password-only one; nothing when it does not open.
std::optional<OpenedContainer> OpenContainerOn(const Platform::MountedDrive& drive, const Base::SecureBytes& password);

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

// For a container on drive that does not open with password: the removable
// drive, plugged in now, whose serial opens it with password (it is bound to
// that drive); nothing when none does.
std::optional<DriveListing> DriveBoundTo(const Platform::MountedDrive& drive, const Base::SecureBytes& password);

}  // namespace Tool
