/*
 * Gathers what drivesign doctor reports about removable drives, in the order the findings are
 * pushed: file-system limits for every listed drive first, then either a warning that no drive is
 * there, or what the host finds on the one drive it signs with. CheckFileSystems looks at every
 * listing, while DriveFindings stops at the first listing marked usedByHost, so at most one
 * container is reported on. Only when a password is given does CheckContainerWith open that
 * container, turning the report from CheckContainer into a single verdict about its certificate.
 */
#include "provisioning/drive_findings.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "common/system_terms.h"
#include "provisioning/drive_folder.h"
#include "provisioning/drive_report.h"
#include "provisioning/placeholder_certificate.h"

namespace Tool {
namespace {

using Verdict = Finding::Verdict;

// Removable drives whose file system keeps the key folder out of reach: a
// warning where the host cannot read it, a note where only creating it fails.
void CheckFileSystems(const std::vector<DriveListing>& drives, std::vector<Finding>& findings) {
    // Each drive with a non-empty KeyFolderLimit gives one finding. For example, a vfat drive
    // counts as readable because KeyFolderReadable only refuses exfat, so it becomes a Note; exfat
    // without keep_last_dots is unreadable and becomes a Warning.
    for (const DriveListing& listing : drives) {
        const std::string limit = KeyFolderLimit(listing.drive);
        if (limit.empty()) continue;
        const Verdict verdict = KeyFolderReadable(listing.drive) ? Verdict::Note : Verdict::Warning;
        findings.push_back({verdict,
                            std::string("drive ") + listing.drive.letter + ": " + listing.drive.mountPoint + " is " +
                                FileSystemName(listing.drive) + ": " + limit,
                            ""});
    }
}

// What the container of the key drive holds, opened with password.
void CheckContainerWith(const Platform::MountedDrive& drive, const Base::SecureBytes& password,
                        std::vector<Finding>& findings) {
    // The time is taken once, so the report's expiry flag and the notice built below judge the
    // same instant.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const ContainerReport report = CheckContainer(drive, password, now);
    const std::string checkFix = "see drivesign check --drive " + drive.mountPoint;
    // A container that does not open ends the check here, since nothing inside it can be read;
    // None covers a wrong password, a damaged file and a container bound to another drive alike.
    if (report.opening == Opening::None) {
        findings.push_back({Verdict::Warning, "the key container does not open with the password given", checkFix});
        return;
    }
    if (!report.certificate) {
        findings.push_back({Verdict::Problem, "the key container holds no readable certificate", checkFix});
        return;
    }
    // The notice is empty when the certificate has no readable end or ends more than
    // kExpiryWarningDays ahead, which sends control to the Ok branch.
    const std::string expiry = report.notAfter ? ExpiryNotice(*report.notAfter, now) : "";
    // A placeholder is reported before expiry, so a placeholder that also expires soon gives only
    // the awaits-certificate warning.
    if (report.awaitsCertificate) {
        findings.push_back({Verdict::Warning, kAwaitsCertificate, HowToPutCertificate(drive.mountPoint)});
    } else if (!expiry.empty()) {
        findings.push_back({report.certificateExpired ? Verdict::Problem : Verdict::Warning,
                            expiry + (report.certificateExpired ? ": the host refuses to sign with it" : ""),
                            "have a new certificate issued and put it in with drivesign set-certificate --drive " +
                                drive.mountPoint + " --cert ISSUED.pem"});
    } else {
        findings.push_back({Verdict::Ok,
                            "the key container opens with the password; its certificate is valid until " +
                                report.certificate->notAfter + " UTC",
                            ""});
    }
}

}  // namespace

// Each call lists the drives afresh. With no drives the file-system loop adds nothing, so the
// no-drive warning is then the only finding.
std::vector<Finding> DriveFindings(const Base::SecureBytes* password) {
    const std::vector<DriveListing> drives = ListRemovableDrives();
    std::vector<Finding> findings;
    CheckFileSystems(drives, findings);
    if (drives.empty()) {
        findings.push_back({Verdict::Warning,
                            std::string("no removable drive is ") + Terms::kDrivesAre +
                                ", so pages get \"err_no_storage\" from the host",
                            Terms::kPlugIn});
        return findings;
    }
    // ListRemovableDrives sets usedByHost only on the first drive holding a container file.
    // Returning from inside the loop means drives after it are not reported.
    for (const DriveListing& listing : drives) {
        if (listing.usedByHost) {
            // Dereferencing containerFile holds because usedByHost is only set when a container
            // file was found.
            findings.push_back({Verdict::Ok,
                                std::string("key drive ") + listing.drive.letter + ": " + listing.drive.mountPoint +
                                    " holds " + *listing.containerFile,
                                ""});
            if (password != nullptr) {
                CheckContainerWith(listing.drive, *password, findings);
                return findings;
            }
            // The certificate is inside the encrypted container: its end,
            // and whether it is a placeholder, cannot be read without the
            // password.
            findings.push_back({Verdict::Note,
                                "when its certificate expires can be read only with the password, as can whether "
                                "the key awaits its certificate",
                                "see it with drivesign check --drive " + listing.drive.mountPoint +
                                    ", or give drivesign doctor the password with --password-file FILE"});
            return findings;
        }
    }
    // Reached when drives are present but none of them holds a container the host finds.
    findings.push_back(
        {Verdict::Warning,
         std::string("removable drives are ") + Terms::kDrivesAre +
             ", but none holds a key container, so pages get \"err_no_storage\"",
         std::string("see drivesign drives; write one with drivesign create --drive ") + Terms::kDriveExample});
    return findings;
}

}  // namespace Tool
