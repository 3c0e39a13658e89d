#pragma once
// Running the built drivesign program and giving it signer files to work on.

#include <string>
#include <vector>

#include "host_process.h"
#include "crypto/openssl_owned.h"
#include "temp_dir.h"
#include "test_pki.h"

// Runs build/drivesign with the arguments, input on standard input.
ProgramRun RunTool(const std::vector<std::string>& arguments, const std::string& input = "",
                   const std::vector<std::string>& environment = {});

// Runs build/drivesign with HOME set to home, so that registration writes
// into a test's own folder, and XDG_CONFIG_HOME set to configHome (empty
// counts as unset).
ProgramRun RunToolWithHome(const std::string& home, const std::vector<std::string>& arguments,
                           const std::string& configHome = "");

// A certificate and its private key as PEM files in a folder of their own.
struct SignerFiles {
    // Files for the shared key of type and slot, with a certificate made with options.
    explicit SignerFiles(TestPki::KeyType type = TestPki::KeyType::EcP256, int slot = 0,
                         const TestPki::CertificateOptions& options = {});

    TempDir folder;
    Crypto::Owned<X509> certificate;
    std::string certificatePem;
    std::string certificatePath;  // PEM certificate
    std::string keyPath;          // PEM private key, unencrypted
};

// The files in a folder (names, sorted), with their contents.
std::vector<std::pair<std::string, std::string>> FolderContents(const std::string& folder);

// A password that the tool takes without --weak-password, not all ASCII.
inline const std::string kStrongPassword = "Fj\xc3\xb6rd kettle 7 vinyl granola";

// Creates a container on drive with the password through drivesign create
// --password-stdin --weak-password (a test drive's password need not be
// strong) and the extra arguments; fails the test when it fails.
void CreateContainer(const std::string& drive, const SignerFiles& signer, const std::string& password,
                     const std::vector<std::string>& extraArguments = {});

// The request text of command with password and data, as the extension sends it.
std::string Request(const std::string& command, const std::string& password, const std::string& data = "");
