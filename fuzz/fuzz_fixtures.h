#pragma once
// What the fuzz targets share: a key drive prepared once per process in a
// temporary folder, a drive that serves one container file from memory, and
// a check that a reply is what the host may send.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_access.h"

namespace FuzzFixtures {

// The password that opens the prepared key drive's container.
inline constexpr char kPassword[] = "fuzz-password";

// The device serial the memory drive reports.
inline constexpr char kSerial[] = "FUZZ-SERIAL-0001";

// Starts OpenSSL as the host does. Call from LLVMFuzzerInitialize.
void StartOpenSsl();

// The root folder of a key drive made on first use: the key folder "..."
// with a primary container, encrypted under kPassword alone, holding an EC
// P-256 key (under the host's pass phrase for kPassword) and its certificate,
// valid for ten years. The folder is removed when the process exits.
const std::string& KeyDriveRoot();

// One removable drive D: whose container file, under either name, holds
// fileBytes; its device reports kSerial.
class MemoryDrive final : public Platform::DriveAccess {
public:
    explicit MemoryDrive(std::vector<unsigned char> fileBytes) : fileBytes_(std::move(fileBytes)) {}

    std::vector<char> RemovableDriveLetters() override { return {'D'}; }
    bool HasFile(char driveLetter, Platform::FileOnDrive /*file*/) override { return driveLetter == 'D'; }
    std::optional<Base::SecureBytes> ReadFile(char driveLetter, Platform::FileOnDrive /*file*/,
                                              std::size_t maxBytes) override {
        if (driveLetter != 'D' || fileBytes_.size() > maxBytes) return std::nullopt;
        return Base::SecureBytes(fileBytes_.begin(), fileBytes_.end());
    }
    Base::SecureBytes DeviceSerial(char driveLetter) override {
        if (driveLetter != 'D') return {};
        return Base::ToSecureBytes(kSerial);
    }

private:
    std::vector<unsigned char> fileBytes_;
};

// Traps unless text is one JSON object whose members are all strings and
// which carries "req_id": the only shape of reply the host sends.
void RequireReplyShape(const std::string& text);

// Stops the fuzzer with a crash report: the property named by what is broken.
[[noreturn]] void Broken(const char* what);

}  // namespace FuzzFixtures
