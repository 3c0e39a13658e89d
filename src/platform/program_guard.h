#pragma once
// Whether a program is out of reach of all but the machine's administrators,
// as a program that every user's browser starts must be.

#include <string>

namespace Platform {

// Why users other than the administrators could replace the program at path:
// the first of the file and the folders above it, up to the root, that such
// a user could change, and how. On Linux that is an entry not owned by root,
// or writable by its group (other than root's) or by others; where path is a
// symbolic link, the chain of the file it leads to is checked too. On
// Windows it is an entry whose owner, or a user or group that its access
// list lets write, delete or change permissions, is not Administrators,
// SYSTEM, TrustedInstaller or the user running this as an administrator
// (Administrators enabled in its token). Empty when none is; an entry that cannot be
// examined is named with the reason.
std::string WhyOthersCanChange(const std::string& path);

}  // namespace Platform
