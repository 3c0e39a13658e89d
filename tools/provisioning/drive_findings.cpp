#include "provisioning/drive_findings.h"

#include <string>

#include "common/system_terms.h"
#include "provisioning/drive_folder.h"
#include "provisioning/drive_report.h"

namespace Tool {
namespace {

using Verdict = Finding::Verdict;

// Removable drives whose file system keeps the key folder out of reach: a
// warning where the host cannot read it, a note where only creating it fails.
void CheckFileSystems(const std::vector<DriveListing>& drives, std::vector<Finding>& findings) {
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

}  // namespace

std::vector<Finding> DriveFindings() {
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
    for (const DriveListing& listing : drives) {
        if (listing.usedByHost) {
            findings.push_back({Verdict::Ok,
                                std::string("key drive ") + listing.drive.letter + ": " + listing.drive.mountPoint +
                                    " holds " + *listing.containerFile,
                                ""});
            // The certificate is inside the encrypted container: its end
            // cannot be read without the password.
            findings.push_back({Verdict::Note, "when its certificate expires can be read only with the password",
                                "see it with drivesign check --drive " + listing.drive.mountPoint});
            return findings;
        }
    }
    findings.push_back(
        {Verdict::Warning,
         std::string("removable drives are ") + Terms::kDrivesAre +
             ", but none holds a key container, so pages get \"err_no_storage\"",
         std::string("see drivesign drives; write one with drivesign create --drive ") + Terms::kDriveExample});
    return findings;
}

}  // namespace Tool
