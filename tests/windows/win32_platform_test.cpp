// The Win32 platform layer on a real (Wine) Windows: the program folder, disk
// files opened by their "\\?\" path, and the removable drives.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/module_directory.h"
#include "platform/regular_file.h"
#include "platform/system_drives.h"
#include "platform/windows/drive_paths.h"
#include "platform/windows/win32.h"

namespace {

TEST(Win32ModuleDirectory, CutsAtTheLastBackslash) {
    EXPECT_EQ(Platform::DirectoryOfProgram("C:\\dir\\sub\\app.exe"), "C:\\dir\\sub");
    EXPECT_EQ(Platform::DirectoryOfProgram("C:\\app.exe"), "C:");
    EXPECT_EQ(Platform::DirectoryOfProgram("\\app.exe"), "");
    EXPECT_EQ(Platform::DirectoryOfProgram("C:/dir/app.exe"), "");
}

TEST(Win32ModuleDirectory, EntersTheProgramsFolder) {
    char program[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryA("C:\\"));
    Platform::EnterModuleDirectory();
    char current[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryA(MAX_PATH, current), 0u);
    EXPECT_EQ(std::string(current), Platform::DirectoryOfProgram(program));
}

// A fresh folder under the temporary folder, with a key folder "..." in it
// that only the "\\?\" path form reaches.
class KeyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char temporary[MAX_PATH] = {};
        ASSERT_GT(::GetTempPathA(MAX_PATH, temporary), 0u);
        root_ = std::string("\\\\?\\") + temporary + "drivesign-" + std::to_string(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryA(root_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryA(KeyPath("").c_str(), nullptr));
    }
    void TearDown() override {
        ::DeleteFileA(KeyPath("file").c_str());
        ::RemoveDirectoryA(KeyPath("folder").c_str());
        ::RemoveDirectoryA(KeyPath("").c_str());
        ::RemoveDirectoryA(root_.c_str());
    }

    std::string KeyPath(const std::string& name) const { return root_ + "\\..." + (name.empty() ? "" : "\\" + name); }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        const HANDLE file = ::CreateFileA(KeyPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        const BOOL wrote = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
        ASSERT_TRUE(wrote);
    }

private:
    std::string root_;
};

TEST_F(KeyFolder, ReadsADiskFileWithinItsBound) {
    const std::string content(5000, 'k');
    WriteFile("file", content);
    EXPECT_TRUE(Platform::CanOpenRegularFile(KeyPath("file")));
    const std::optional<Platform::SecureBytes> read = Platform::ReadRegularFile(KeyPath("file"), content.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), content);
    EXPECT_FALSE(Platform::ReadRegularFile(KeyPath("file"), content.size() - 1).has_value());
}

TEST_F(KeyFolder, RefusesFoldersAndMissingFiles) {
    ASSERT_TRUE(::CreateDirectoryA(KeyPath("folder").c_str(), nullptr));
    for (const std::string& name : {std::string("folder"), std::string("missing"), std::string("")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Platform::CanOpenRegularFile(KeyPath(name)));
        EXPECT_FALSE(Platform::ReadRegularFile(KeyPath(name), 1 << 20).has_value());
    }
}

TEST(Win32Drives, ContainerPathKeepsTheKeyFolderAsItIs) {
    EXPECT_EQ(Platform::ContainerPath(Platform::RootOf('E'), Platform::ContainerName::Primary),
              "\\\\?\\E:\\...\\924a98573ce1437bc75432a647f27508");
    EXPECT_EQ(Platform::ContainerPath("C:\\stick", Platform::ContainerName::Secondary),
              "\\\\?\\C:\\stick\\...\\58997e3b246cf818a99aac71e6565fcbce80d075");
}

TEST(Win32Drives, ListsTheRemovableDrivesInLetterOrder) {
    char roots[260] = {};
    ASSERT_GT(::GetLogicalDriveStringsA(sizeof roots, roots), 0u);
    std::vector<char> removable;
    for (const char* root = roots; *root != '\0'; root += std::strlen(root) + 1) {
        if (::GetDriveTypeA(root) == DRIVE_REMOVABLE) removable.push_back(root[0]);
    }
    const auto drives = Platform::SystemDrives();
    EXPECT_EQ(drives->RemovableDriveLetters(), removable);
    EXPECT_FALSE(drives->HasContainer('Q', Platform::ContainerName::Primary));
    EXPECT_FALSE(drives->ReadContainer('Q', Platform::ContainerName::Primary, 1 << 20).has_value());
    EXPECT_TRUE(drives->DeviceSerial('Q').empty());
}

}  // namespace
