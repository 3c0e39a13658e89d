// Which file systems keep the key folder "..." out of reach on Linux (for
// reading, or only for creating), and what the tool tells the user about them.

#include <gtest/gtest.h>

#include <string>

#include "provisioning/drive_folder.h"

namespace {

struct FileSystemCase {
    const char* fileSystem;
    const char* options;
    const char* expectedPart;  // a part of the explanation; "" when there is none
    bool readable;             // the host reads the key folder there
};

TEST(KeyFolderLimit, NamesTheFileSystemsThatStripTrailingDots) {
    const FileSystemCase cases[] = {
        {"vfat", "rw,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,errors=remount-ro",
         "reads the key folder \"...\" through its short name but cannot create it; only Windows creates it", true},
        {"exfat", "rw,fmask=0022,dmask=0022,iocharset=utf8,errors=remount-ro", "mounted without keep_last_dots", false},
        {"exfat", "rw,keep_last_dots", "reads the key folder \"...\" but cannot create it", true},
        {"exfat", "rw,keep_last_dots_x", "mounted without keep_last_dots", false},
        {"ntfs3", "rw,uid=1000", "", true},
        {"fuseblk", "rw,user_id=0,group_id=0,allow_other", "", true},
        {"ext4", "rw", "", true},
        {"", "", "", true},
    };
    for (const FileSystemCase& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.fileSystem) + " " + testCase.options);
        const Platform::MountedDrive drive{'D', "/media/stick", "", "", testCase.fileSystem, testCase.options};
        const std::string limit = Tool::KeyFolderLimit(drive);
        if (std::string(testCase.expectedPart).empty()) {
            EXPECT_EQ(limit, "");
        } else {
            EXPECT_NE(limit.find(testCase.expectedPart), std::string::npos) << limit;
        }
        EXPECT_EQ(Tool::KeyFolderReadable(drive), testCase.readable);
    }
}

}  // namespace
