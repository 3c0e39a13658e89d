// The Win32 platform layer on a real (Wine) Windows: the program folder, disk
// files opened by their "\\?\" path, names in any script, and the removable
// drives.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/durable_file.h"
#include "platform/module_directory.h"
#include "platform/regular_file.h"
#include "platform/system_drives.h"
#include "platform/windows/drive_paths.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

// windows.h names its own ReplaceFile (a macro for ReplaceFileA); the one
// called here is Platform's.
#undef ReplaceFile

namespace {

// The cut is made only at the last backslash: "C:\app.exe" gives "C:", a name after a leading
// backslash gives "", and a path with only forward slashes has no backslash at all and gives "".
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
    // GetTempPathA returns a path that ends in a backslash, so "drivesign-" plus the process id is
    // appended directly; CreateDirectoryA fails when that folder already exists.
    void SetUp() override {
        char temporary[MAX_PATH] = {};
        ASSERT_GT(::GetTempPathA(MAX_PATH, temporary), 0u);
        root_ = std::string("\\\\?\\") + temporary + "drivesign-" + std::to_string(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryA(root_.c_str(), nullptr));
        // KeyPath("") is the "..." folder itself, created through the "\\?\" form of the path.
        ASSERT_TRUE(::CreateDirectoryA(KeyPath("").c_str(), nullptr));
    }
    // Removes the deepest entries first, because RemoveDirectoryA only removes empty folders;
    // calls for a file or folder that a test never made simply fail and are ignored.
    void TearDown() override {
        ::DeleteFileA(KeyPath("file").c_str());
        ::RemoveDirectoryA(KeyPath("folder").c_str());
        ::RemoveDirectoryA(KeyPath("").c_str());
        ::RemoveDirectoryA(root_.c_str());
    }

    // An empty name yields the key folder itself, e.g. root_ + "\..."; any other name is joined
    // below it with a backslash.
    std::string KeyPath(const std::string& name) const { return root_ + "\\..." + (name.empty() ? "" : "\\" + name); }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        // CREATE_NEW fails when the file already exists, so each test can write a given name only
        // once.
        const HANDLE file =
            ::CreateFileA(KeyPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // The handle is closed before the result is checked, so a failed write does not leave it
        // open; an ASSERT here returns only from this helper.
        const BOOL wrote = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
        ASSERT_TRUE(wrote);
    }

private:
    std::string root_;
};

// A bound equal to the size, 5000, reads the whole file; a bound of 4999 yields nothing, so a file
// larger than the bound is refused outright and never cut short.
TEST_F(KeyFolder, ReadsADiskFileWithinItsBound) {
    const std::string content(5000, 'k');
    WriteFile("file", content);
    EXPECT_TRUE(Platform::CanOpenRegularFile(KeyPath("file")));
    const std::optional<Base::SecureBytes> read = Platform::ReadRegularFile(KeyPath("file"), content.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), content);
    EXPECT_FALSE(Platform::ReadRegularFile(KeyPath("file"), content.size() - 1).has_value());
}

TEST_F(KeyFolder, RefusesFoldersAndMissingFiles) {
    ASSERT_TRUE(::CreateDirectoryA(KeyPath("folder").c_str(), nullptr));
    // The empty name is the "..." folder, so two folders and one missing name are checked.
    for (const std::string& name : {std::string("folder"), std::string("missing"), std::string("")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Platform::CanOpenRegularFile(KeyPath(name)));
        EXPECT_FALSE(Platform::ReadRegularFile(KeyPath(name), 1 << 20).has_value());
    }
}

// Each row is converted both ways, and SecretToUtf8 must give the same bytes as ToUtf8 for valid
// text; the last row pairs four UTF-8 bytes with two UTF-16 units.
TEST(Win32Text, Utf8AndUtf16StandForTheSameCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        {"empty", "", L""},
        {"ASCII", "C:\\drivesign", L"C:\\drivesign"},
        {"Latin letters Windows-1252 has", "J\xC3\xB6s\xC3\xA9", L"J\u00F6s\u00E9"},
        {"Cyrillic, which Windows-1252 lacks", "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F",
         L"\u041C\u0430\u0440\u0438\u044F"},
        {"beyond 16 bits: a surrogate pair", "\xF0\x9F\x94\x91", L"\xD83D\xDD11"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Platform::ToUtf16(row.utf8), row.utf16);
        EXPECT_EQ(Platform::ToUtf8(row.utf16), row.utf8);
        const std::optional<Base::SecureBytes> secret = Platform::SecretToUtf8(row.utf16);
        ASSERT_TRUE(secret.has_value());
        EXPECT_EQ(std::string(secret->begin(), secret->end()), row.utf8);
    }
}

TEST(Win32Text, InvalidTextBecomesTheReplacementCharacterButNoSecretIsGuessed) {
    // "Jes" with the e-acute of Windows-1252, a byte no UTF-8 text holds
    // there (how many bytes one U+FFFD stands for differs between versions).
    const std::wstring ansi = Platform::ToUtf16("J\xE9s");
    // Only the first two units are compared, because how many U+FFFD stand for the invalid byte is
    // not fixed.
    EXPECT_EQ(ansi.substr(0, 2), L"J\uFFFD");
    const std::wstring loneSurrogate =
        L"a\xD800"
        L"b";
    // For ordinary text a lone surrogate becomes EF BF BD, the UTF-8 of U+FFFD, while SecretToUtf8
    // returns nothing instead of a substituted secret.
    EXPECT_EQ(Platform::ToUtf8(loneSurrogate),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_FALSE(Platform::SecretToUtf8(loneSurrogate).has_value());
}

// Folders and files named in scripts the ANSI code page lacks, reached
// through the layer's UTF-8 paths and found under those names by Windows.
TEST(Win32Files, NamesInAnyScriptAreWrittenReadAndRemoved) {
    wchar_t temporary[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, temporary), 0u);
    const std::wstring root =
        temporary + std::wstring(L"\u041C\u0430\u0440\u0438\u044F-") + std::to_wstring(::GetCurrentProcessId());
    const std::wstring folder = root + L"\\J\u00F6s\u00E9";
    const std::wstring file = folder + L"\\\u041A\u043B\u044E\u0447.json";
    const std::string path = Platform::ToUtf8(file);

    // MakeFolders is given the folder of the file, so both the root and the folder below it are
    // created.
    Platform::MakeFolders(Platform::FolderOf(path), Platform::Access::EveryoneReads);
    EXPECT_NE(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    Platform::ReplaceFile(path, "{}", 2, Platform::Access::EveryoneReads);
    EXPECT_NE(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Platform::PathExists(path));
    const std::optional<Base::SecureBytes> read = Platform::ReadRegularFile(path, 16);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), "{}");
    {
        // While staged, exactly one leftover is listed, the staged file's own path; Commit
        // replaces path, and the scope closes before the next check.
        Platform::StagedFile staged(path, "[]", 2, Platform::Access::EveryoneReads);
        EXPECT_EQ(Platform::StagedLeftovers(path), std::vector<std::string>{staged.StagedPath()});
        staged.Commit(Platform::StagedFile::Replaced::Overwritten);
    }
    EXPECT_EQ(Platform::StagedLeftovers(path), std::vector<std::string>{}) << "the replaced file is removed";
    const std::optional<Base::SecureBytes> replaced = Platform::ReadRegularFile(path, 16);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(std::string(replaced->begin(), replaced->end()), "[]");

    // A second call on a file already gone returns false; RemoveFile below behaves the same way.
    EXPECT_TRUE(Platform::OverwriteAndRemove(path));
    EXPECT_FALSE(Platform::OverwriteAndRemove(path));
    Platform::ReplaceFile(path, "{}", 2, Platform::Access::EveryoneReads);
    EXPECT_TRUE(Platform::RemoveFile(path));
    EXPECT_FALSE(Platform::RemoveFile(path));
    EXPECT_FALSE(Platform::PathExists(path));
    // RemoveDirectoryW succeeds only on empty folders, so these two calls also show nothing else
    // was left behind.
    EXPECT_TRUE(::RemoveDirectoryW(folder.c_str()));
    EXPECT_TRUE(::RemoveDirectoryW(root.c_str()));
}

TEST(Win32Drives, ListsTheRemovableDrivesInLetterOrder) {
    char roots[260] = {};
    ASSERT_GT(::GetLogicalDriveStringsA(sizeof roots, roots), 0u);
    std::vector<char> removable;
    // GetLogicalDriveStringsA fills roots with null-terminated roots such as "C:\" one after
    // another, ended by an empty string; each step skips past one root and its terminator.
    for (const char* root = roots; *root != '\0'; root += std::strlen(root) + 1) {
        if (::GetDriveTypeA(root) == DRIVE_REMOVABLE) removable.push_back(root[0]);
    }
    const auto drives = Platform::SystemDrives();
    EXPECT_EQ(drives->RemovableDriveLetters(), removable);
    // These queries on drive letter Q are expected to return nothing in the test setup.
    EXPECT_FALSE(drives->HasFile('Q', {"...", "924a98573ce1437bc75432a647f27508"}));
    EXPECT_FALSE(drives->ReadFile('Q', {"...", "924a98573ce1437bc75432a647f27508"}, 1 << 20).has_value());
    EXPECT_TRUE(drives->DeviceSerial('Q').empty());
}

}  // namespace
