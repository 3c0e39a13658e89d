#pragma once
// The words for drives and installing that differ between Linux and Windows,
// so that help texts and reports speak the language of the system they run
// on, and how a user names a drive there.

#include <optional>
#include <string>

namespace Tool::Terms {

// The value of --drive in a synopsis: "DIR" (Linux), "E:" (Windows).
extern const char kDriveValue[];
// The help line of --drive for commands that work on a key drive.
extern const char kDriveHelp[];
// A key drive in an example command line: "MOUNTPOINT", "E:".
extern const char kDriveExample[];
// What removable drives are when the host sees them: "mounted", "present".
extern const char kDrivesAre[];
// How a drive comes to be seen: "plugged in and mounted", "plugged in".
extern const char kDriveArrives[];
// What to do when no removable drive is seen.
extern const char kPlugIn[];
// The drives command's description of what it lists.
extern const char kDrivesListed[];
// Why a drive may report no serial.
extern const char kNoSerial[];
// How to put back a host that is broken.
extern const char kReinstall[];
// Who alone may change a program every user runs: "root", "administrators".
extern const char kAdministrators[];
// A folder where only they can: "/usr/local/bin", "%ProgramFiles%\drivesign".
extern const char kGuardedFolder[];
// Whether install takes --root DIR, to write a package's files below DIR.
extern const bool kInstallsBelowRoot;
// Whether install takes --installer, with which drivesign's Windows installer
// writes its manifests with the extension IDs it was given.
extern const bool kHasInstaller;
// Why no browser knows the host hostName, where browsers look for it.
std::string NoRegistration(const std::string& hostName);
// How to register the host when no browser knows it.
extern const char kRegisterHow[];
// What uninstall says when there was nothing of the host hostName to remove.
std::string NothingToRemove(const std::string& hostName);

// text as one argument in an example command line of the system's shell:
// '...' for sh, "..." with \" inside for cmd.
std::string QuotedArgument(const std::string& text);

// The drive a --drive value names by its letter, as "E:" ("e", "E:" and
// "E:\" on Windows); nothing for a folder, and for every value where drives
// have no letters (Linux).
std::optional<std::string> DriveNamedByLetter(const std::string& value);

}  // namespace Tool::Terms
