#pragma once
// A fresh folder under /tmp for one test, removed with everything in it.

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes to path, creating or replacing the file.
void WriteFile(const std::string& path, const std::string& bytes);
// The whole content of the file at path; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Creates the folder and its missing parents.
void MakeDirectories(const std::string& path);
