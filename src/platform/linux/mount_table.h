#pragma once
// Reading the kernel's mount table (the mountinfo format of /proc/self/mountinfo).

#include <string>
#include <vector>

namespace Platform {

struct MountEntry {
    std::string device;        // "MAJ:MIN" of the mounted device
    std::string root;          // the directory inside the filesystem that is mounted
    std::string mountPoint;    // where it is mounted, escapes decoded
    std::string fileSystem;    // the file system type after the " - " separator ("vfat", "fuseblk")
    std::string source;        // the mount source after it ("/dev/sdb1"), escapes decoded
    std::string superOptions;  // the file system's own options ("rw,keep_last_dots")
};

// The entries of a mountinfo text, in its order. Lines with fewer than five
// fields are skipped; the octal escapes the kernel writes in paths (\040,
// \011, \012, \134) are decoded. The fields after the " - " separator are
// empty when a line has none.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// ParseMountInfo over the file at path; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& path);

}  // namespace Platform
