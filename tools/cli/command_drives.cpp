/*
 * Implements the "drives" command, which lists each removable drive with its mount point, serial,
 * key container and file system, and says what the host answers when no drive or no container is
 * present. RunDrives takes its listing from ListRemovableDrives and prints every entry, using
 * PrintFileSystem for the file system lines. DrivesCommand bundles the name, summary, usage, help
 * text, an empty option list and RunDrives into a Command.
 */
#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "provisioning/drive_folder.h"
#include "provisioning/drive_report.h"

namespace Tool {
namespace {

void PrintFileSystem(const Platform::MountedDrive& drive) {
    Print("    file system: %s\n", FileSystemName(drive).c_str());
    // An empty limit string means this file system needs no note, so only the name line is
    // printed.
    const std::string limit = KeyFolderLimit(drive);
    if (!limit.empty()) Print("    note: %s\n", limit.c_str());
}

int RunDrives(const Options& /*options*/) {
    const std::vector<DriveListing> drives = ListRemovableDrives();
    if (drives.empty()) {
        Print(
            "No removable drives are %s. The host answers \"err_no_storage\" to \"state\", \"info\" and\n"
            "\"sign\" until a USB drive holding a key container is %s.\n",
            Terms::kDrivesAre, Terms::kDriveArrives);
        // Finding no drives is not an error: the command explains the host's answer and still
        // exits with 0.
        return 0;
    }
    for (const DriveListing& listing : drives) {
        Print("%c:  %s\n", listing.drive.letter, listing.drive.mountPoint.c_str());
        // An empty serial is shown as "none" and never reaches PrintableSerial.
        Print("    serial:    %s\n", listing.serial.empty() ? "none (a container cannot be bound to this drive)"
                                                            : PrintableSerial(listing.serial).c_str());
        Print("    container: %s%s\n", listing.containerFile ? listing.containerFile->c_str() : "none",
              listing.usedByHost ? " (the host uses this one)" : "");
        PrintFileSystem(listing.drive);
    }
    bool anyContainer = false;
    // This second pass runs after the whole listing, so the hint is printed once, below all
    // drives, and only when no entry has a container file.
    for (const DriveListing& listing : drives) anyContainer = anyContainer || listing.containerFile.has_value();
    if (!anyContainer) {
        Print(
            "None holds a key container, so the host answers \"err_no_storage\"; write one with\n"
            "drivesign create --drive %s.\n",
            Terms::kDriveExample);
    }
    return 0;
}

}  // namespace

Command DrivesCommand() {
    return {"drives",
            "list the removable drives the host sees",
            "drivesign drives",
            std::string(Terms::kDrivesListed) + " The host signs with the first drive that holds a container.\n",
            {},
            RunDrives};
}

}  // namespace Tool
