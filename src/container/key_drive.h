#pragma once
// The key drive layout: a folder named "..." in a removable drive's root holds
// the container file under one of two fixed names, and the path through which
// a container file is opened always carries the drive letter at index 4.

#include <optional>
#include <string>

#include "platform/drive_access.h"

namespace Container {

// Which of the two container file names was found; the 32-character name is
// looked for first.
inline constexpr int kContainerKindPrimary = 2;
inline constexpr int kContainerKindSecondary = 1;

// Index of the drive letter in every container path.
inline constexpr std::size_t kContainerPathLetterIndex = 4;

// The file name of a container kind; empty for any other kind.
std::string ContainerFileName(int containerKind);

// "\\?\" + letter + ":\..." + "\" + the file name of the kind, e.g.
// \\?\E:\...\924a98573ce1437bc75432a647f27508. The empty text for a kind other
// than 1 or 2, which then fails to open like a missing file.
std::string ContainerPath(char driveLetter, int containerKind);

struct KeyDrive {
    char letter;
    int containerKind;
};

// The first removable drive, in the order the drives are listed, whose key
// folder holds a container file that opens for reading (roots that contain
// "A" are skipped); on it the primary name wins. The file is only opened and
// closed, never read. Nothing when no drive qualifies or the list fails.
std::optional<KeyDrive> LocateKeyDrive(Platform::DriveAccess& drives);

}  // namespace Container
