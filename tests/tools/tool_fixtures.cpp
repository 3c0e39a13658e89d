/*
 * Helpers that run the built drivesign program as a child process and prepare files for it.
 * RunTool puts DRIVESIGN_TOOL_BINARY in front of the arguments and hands input and extra
 * environment entries to RunProgram; RunToolWithHome and CreateContainer are built on it. A
 * SignerFiles writes its certificate and unencrypted key into its own temporary folder when
 * constructed, so its paths stay usable for as long as the object lives.
 */
#include "tool_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

ProgramRun RunTool(const std::vector<std::string>& arguments, const std::string& input,
                   const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {DRIVESIGN_TOOL_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, input, environment);
}

ProgramRun RunToolWithHome(const std::string& home, const std::vector<std::string>& arguments,
                           const std::string& configHome) {
    // Passes HOME and XDG_CONFIG_HOME as extra environment entries, with no standard input.
    return RunTool(arguments, "", {"HOME=" + home, "XDG_CONFIG_HOME=" + configHome});
}

// Members are initialised in declaration order, which puts folder first, so the two paths built
// from it name a folder that already exists. The same shared key of type and slot supplies both
// the certificate and the written private key.
SignerFiles::SignerFiles(TestPki::KeyType type, int slot, const TestPki::CertificateOptions& options)
    : certificate(TestPki::MakeCertificate(TestPki::SharedKey(type, slot), options)),
      certificatePem(TestPki::CertificatePem(certificate.get())),
      certificatePath(folder / "cert.pem"),
      keyPath(folder / "key.pem") {
    WriteFile(certificatePath, certificatePem);
    WriteFile(keyPath, TestPki::PrivateKeyPem(TestPki::SharedKey(type, slot), TestPki::KeyProtection::Unencrypted, ""));
}

std::vector<std::pair<std::string, std::string>> FolderContents(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> contents;
    // With the error_code overload, a folder that does not exist yields an empty list rather than
    // an exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        contents.emplace_back(entry.path().filename().string(), ReadFile(entry.path().string()));
    }
    // Pairs sort by file name first, so the order does not depend on the directory's listing
    // order.
    std::sort(contents.begin(), contents.end());
    return contents;
}

void CreateContainer(const std::string& drive, const SignerFiles& signer, const std::string& password,
                     const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments = {
        "create",           "--drive",        drive, "--cert", signer.certificatePath, "--key", signer.keyPath,
        "--password-stdin", "--weak-password"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // The password is given on standard input, ended by a newline, for --password-stdin.
    const ProgramRun run = RunTool(arguments, password + "\n");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
}

std::string Request(const std::string& command, const std::string& password, const std::string& data) {
    return RequestJson(command, "5", password, data);
}
