/*
 * Answers questions about one drive folder by running the host's container code on a MountedDrives
 * that holds only that drive. WithSerial wraps those drives and swaps in a device serial, so the
 * same Storage::Load can be tried again as if no serial were reported, which tells a bound
 * container from a password-only one, or with another drive's serial to find the drive a container
 * is bound to. CheckContainer first calls OpenContainerOn, then reads the certificate and signs
 * kSelfTestText through the same storage. ListRemovableDrives combines HostRemovableDrives,
 * HostDeviceSerial and FindContainerFile, and marks the drive the host signs with.
 */
#include "provisioning/drive_report.h"

#include <cstdio>

#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "host/result_code.h"
#include "provisioning/drive_folder.h"
#include "provisioning/placeholder_certificate.h"
#include "provisioning/provision.h"
#include "crypto/cert_info.h"
#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"
#include "provisioning/signature_verify.h"
#include "provisioning/signer_material.h"

namespace Tool {
namespace {

// The same drives with every device reporting serial: with an empty one the
// host tries the password alone twice, which opens only a container not
// bound to its drive; with another drive's serial, it opens a container
// bound to that drive.
class WithSerial final : public Platform::DriveAccess {
public:
    // The serial is moved into the object and kept for its lifetime, while drives_ is only a
    // reference, so the wrapped drives must outlive the wrapper.
    WithSerial(Platform::DriveAccess& drives, Base::SecureBytes serial) : drives_(drives), serial_(std::move(serial)) {}

    std::vector<char> RemovableDriveLetters() override { return drives_.RemovableDriveLetters(); }
    bool HasFile(char driveLetter, Platform::FileOnDrive file) override { return drives_.HasFile(driveLetter, file); }
    std::optional<Base::SecureBytes> ReadFile(char driveLetter, Platform::FileOnDrive file,
                                              std::size_t maxBytes) override {
        return drives_.ReadFile(driveLetter, file, maxBytes);
    }
    // The letter is ignored, so every drive reports the same serial.
    Base::SecureBytes DeviceSerial(char /*driveLetter*/) override { return serial_; }

private:
    Platform::DriveAccess& drives_;
    Base::SecureBytes serial_;
};

std::optional<Container::KeyDrive> FindKeyDriveOn(const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    return Container::FindKeyDrive(drives);
}

}  // namespace

// The path is built from the containerKind the host found, so it names whichever container the
// host would read.
std::optional<std::string> FindContainerFile(const Platform::MountedDrive& drive) {
    const std::optional<Container::KeyDrive> found = FindKeyDriveOn(drive);
    if (!found) return std::nullopt;
    return Container::ContainerFilePath(drive, found->containerKind);
}

std::optional<OpenedContainer> OpenContainerOn(const Platform::MountedDrive& drive, const Base::SecureBytes& password) {
    Platform::MountedDrives drives({drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    if (!found) return std::nullopt;
    // The first load uses the drive's real serial, as the host does; if it fails there is no
    // second try and the result is nothing.
    std::optional<Container::Node> root = Container::Storage(drives, *found).Load(password);
    if (!root) return std::nullopt;
    // The second load passes an empty serial. It succeeds only when the container is not bound to
    // a drive: success gives PasswordAlone, failure gives DriveBound. The returned root always
    // comes from the first load.
    WithSerial serialless(drives, {});
    const Opening opening =
        Container::Storage(serialless, *found).Load(password) ? Opening::PasswordAlone : Opening::DriveBound;
    return OpenedContainer{std::move(*root), opening};
}

std::optional<DriveListing> DriveBoundTo(const Platform::MountedDrive& drive, const Base::SecureBytes& password) {
    Platform::MountedDrives drives({drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    if (!found) return std::nullopt;
    const Base::SecureBytes ownSerial = HostDeviceSerial(drive);
    for (DriveListing& listing : ListRemovableDrives()) {
        // Empty serials are skipped, because they would test the password alone; the drive's own
        // serial is skipped, because that is the one the host itself tries.
        if (listing.serial.empty() || listing.serial == ownSerial) continue;
        WithSerial other(drives, listing.serial);
        // The first listing whose serial opens the container wins, taken in ListRemovableDrives
        // order.
        if (Container::Storage(other, *found).Load(password)) return std::move(listing);
    }
    return std::nullopt;
}

ContainerReport CheckContainer(const Platform::MountedDrive& drive, const Base::SecureBytes& password,
                               std::int64_t now) {
    ContainerReport report;
    const std::optional<OpenedContainer> opened = OpenContainerOn(drive, password);
    // When the container does not open, the report stays at its defaults: opening None, no
    // certificate, signature NotOpened and every flag false.
    if (!opened) return report;
    report.opening = opened->opening;
    Platform::MountedDrives drives({drive});
    // FindKeyDrive is dereferenced directly, relying on the key drive that OpenContainerOn found
    // on this same drive just before.
    const Container::Storage storage(drives, *Container::FindKeyDrive(drives));

    const std::optional<std::string> certificatePem = storage.ReadCertificate(password);
    Crypto::Owned<X509> certificate;
    // The X509 is parsed only when the certificate info reads. The expired, placeholder and
    // end-time values each also need that parsed certificate.
    if (certificatePem) report.certificate = Crypto::ReadCertInfo(certificatePem->c_str());
    if (report.certificate) {
        certificate = Crypto::ReadCertificatePem(certificatePem->c_str());
        report.certificateExpired = certificate && Crypto::CertificateExpired(certificate.get(), now);
        report.awaitsCertificate = certificate && IsPlaceholderCertificate(*certificate);
        if (certificate) report.notAfter = Crypto::CertTimeToTime64(X509_get0_notAfter(certificate.get()));
    }
    // Signing is attempted even when no certificate was read; the signature only counts as
    // verified when both a signature string and a certificate are present.
    report.signature = storage.Sign(password, kSelfTestText);
    const std::string* signature = std::get_if<std::string>(&report.signature);
    report.signatureVerified =
        signature != nullptr && certificate && VerifyDetachedSignature(*signature, kSelfTestText, certificate.get());
    return report;
}

std::string ExpiryNotice(std::int64_t notAfter, std::int64_t now) {
    constexpr std::int64_t kDay = std::int64_t{24} * 60 * 60;
    const Crypto::CivilTime end = Crypto::CivilFromTime64(notAfter);
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04lld", end.day, end.month, static_cast<long long>(end.year));
    if (notAfter < now) return std::string("the certificate expired on ") + date;
    // Integer division truncates. For example, 9.5 days left gives 9, that is "in 9 days"; under
    // one day gives 0, that is "within a day"; 31 days gives 31, which exceeds 30 and returns "".
    const std::int64_t days = (notAfter - now) / kDay;
    if (days > kExpiryWarningDays) return "";
    if (days == 0) return std::string("the certificate expires within a day, on ") + date;
    return "the certificate expires in " + std::to_string(days) + (days == 1 ? " day" : " days") + ", on " + date;
}

std::string HostAnswer(const Container::SignOutcome& outcome) {
    // The string alternative of the outcome is the signature itself; any other alternative is
    // mapped to the host's code and its wire text.
    if (const std::string* signature = std::get_if<std::string>(&outcome)) return *signature;
    return Host::WireText(Host::SignCode(outcome));
}

std::vector<DriveListing> ListRemovableDrives() {
    std::vector<DriveListing> listings;
    // The flag ensures only the first drive with a container is marked usedByHost. For drives E
    // (none), F (container) and G (container), only F is marked.
    bool hostDriveSeen = false;
    for (const Platform::MountedDrive& drive : HostRemovableDrives()) {
        DriveListing listing{drive, HostDeviceSerial(drive), FindContainerFile(drive), false};
        listing.usedByHost = listing.containerFile && !hostDriveSeen;
        hostDriveSeen = hostDriveSeen || listing.usedByHost;
        listings.push_back(std::move(listing));
    }
    return listings;
}

}  // namespace Tool
