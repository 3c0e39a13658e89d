#pragma once
// The names in a directory, for the Linux files that walk sysfs or a key folder.

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The names in a directory, "." and ".." left out; nothing when it cannot be
// listed to the end.
std::optional<std::vector<std::string>> EntryNames(const std::string& directory);

}  // namespace Platform
