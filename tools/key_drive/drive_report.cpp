/*
 * Reports what the host's own loading code sees: which container file it picks on a drive, whether
 * a container opens with a password and whether opening needs the drive's serial, the certificate
 * inside, and whether a self-test text signs and verifies. It also lists the removable drives with
 * the one the host would use. Each check wraps a single MountedDrive in its own MountedDrives so
 * that the host's lookup considers only that drive. CheckContainer loads the container twice, once
 * through the real drive and once through WithoutSerials, and compares the two results.
 */
#include "key_drive/drive_report.h"

#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "host/result_code.h"
#include "key_drive/drive_folder.h"
#include "key_drive/provision.h"
#include "crypto/cert_info.h"
#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"
#include "key_drive/signature_verify.h"
#include "key_drive/signer_material.h"

namespace Tool {
namespace {

// The same drives with every device serial unreadable: the host then tries
// the password alone twice, which opens only a container not bound to its drive.
class WithoutSerials final : public Platform::DriveAccess {
public:
    explicit WithoutSerials(Platform::DriveAccess& drives) : drives_(drives) {}

    // Every call except DeviceSerial is forwarded unchanged, so the files are the same and only
    // the serial differs.
    std::vector<char> RemovableDriveLetters() override { return drives_.RemovableDriveLetters(); }
    bool HasFile(char driveLetter, Platform::FileOnDrive file) override { return drives_.HasFile(driveLetter, file); }
    std::optional<Base::SecureBytes> ReadFile(char driveLetter, Platform::FileOnDrive file,
                                              std::size_t maxBytes) override {
        return drives_.ReadFile(driveLetter, file, maxBytes);
    }
    // Every drive yields an empty serial.
    Base::SecureBytes DeviceSerial(char /*driveLetter*/) override { return {}; }

private:
    Platform::DriveAccess& drives_;
};

std::optional<Container::KeyDrive> FindKeyDriveOn(const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    return Container::FindKeyDrive(drives);
}

}  // namespace

std::optional<std::string> FindContainerFile(const Platform::MountedDrive& drive) {
    const std::optional<Container::KeyDrive> found = FindKeyDriveOn(drive);
    if (!found) return std::nullopt;
    // The path follows the kind that was found, so a drive holding only the secondary file reports
    // the secondary path.
    return Container::ContainerFilePath(drive, found->containerKind);
}

ContainerReport CheckContainer(const Platform::MountedDrive& drive, const Base::SecureBytes& password,
                               std::int64_t now) {
    ContainerReport report;
    Platform::MountedDrives drives({drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    // No container leaves the report at its defaults: Opening::None and a NotOpened signature.
    if (!found) return report;

    const Container::Storage storage(drives, *found);
    // The first load uses the real serial; if even this fails, the report stays at Opening::None
    // and nothing else is tried.
    if (!storage.Load(password)) return report;
    WithoutSerials serialless(drives);
    // If the container also opens without any serial, the password alone is enough; otherwise it
    // opened only with the serial, so it is bound to the drive.
    report.opening =
        Container::Storage(serialless, *found).Load(password) ? Opening::PasswordAlone : Opening::DriveBound;

    const std::optional<std::string> certificatePem = storage.ReadCertificate(password);
    Crypto::Owned<X509> certificate;
    // report.certificate is set only when the PEM was read and its information parsed.
    if (certificatePem) report.certificate = Crypto::ReadCertInfo(certificatePem->c_str());
    if (report.certificate) {
        // Parsed again as an X509 for the expiry check and verification; if this parse fails,
        // certificateExpired stays false.
        certificate = Crypto::ReadCertificatePem(certificatePem->c_str());
        report.certificateExpired = certificate && Crypto::CertificateExpired(certificate.get(), now);
    }
    // Signing is tried even without a certificate. signatureVerified needs both a string signature
    // and a parsed certificate.
    report.signature = storage.Sign(password, kSelfTestText);
    const std::string* signature = std::get_if<std::string>(&report.signature);
    report.signatureVerified =
        signature != nullptr && certificate && VerifyDetachedSignature(*signature, kSelfTestText, certificate.get());
    return report;
}

std::string HostAnswer(const Container::SignOutcome& outcome) {
    // A successful signature is answered as the signature text itself; any failure becomes the
    // wire text of its host result code.
    if (const std::string* signature = std::get_if<std::string>(&outcome)) return *signature;
    return Host::WireText(Host::SignCode(outcome));
}

std::vector<DriveListing> ListRemovableDrives() {
    std::vector<DriveListing> listings;
    bool hostDriveSeen = false;
    for (const Platform::MountedDrive& drive : HostRemovableDrives()) {
        // usedByHost starts false and is settled on the next line.
        DriveListing listing{drive, HostDeviceSerial(drive), FindContainerFile(drive), false};
        // Only the first drive with a container file is marked. For drives A without a container,
        // then B and C with one, only B is marked.
        listing.usedByHost = listing.containerFile && !hostDriveSeen;
        hostDriveSeen = hostDriveSeen || listing.usedByHost;
        listings.push_back(std::move(listing));
    }
    return listings;
}

}  // namespace Tool
