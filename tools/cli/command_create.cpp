/*
 * Implements "create", which writes a new key container from a signer's certificate and key.
 * SignerSourceFrom first checks that the options name either one PKCS#12 file or a PEM certificate
 * and key pair. PlanContainer plans the drive and reads the signer material through a callback.
 * Only after planning is the container's new password read, and then WriteContainer writes it. The
 * messages report the file, any container it replaced, the binding and whether the certificate has
 * expired.
 */
#include <ctime>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "keydrive/key_drive.h"
#include "provisioning/drive_folder.h"
#include "provisioning/provision.h"
#include "host/result_code.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

// Where the signer's certificate and key come from: either a PKCS#12 file
// (with an optional file holding its password) or a PEM certificate and key.
struct SignerSource {
    // p12 is set only on the PKCS#12 path. certificate and key are filled only on the PEM path and
    // are empty otherwise.
    std::optional<std::string> p12;
    std::optional<std::string> p12PasswordFile;
    std::string certificate;
    std::string key;
};

// Refuses a wrong combination of options before anything is checked or read.
SignerSource SignerSourceFrom(const Options& options) {
    // Each option conflict raises a UsageError here, before any file is opened or any password
    // asked.
    if (options.Has("p12")) {
        if (options.Has("cert") || options.Has("key")) throw UsageError("--p12 excludes --cert and --key");
        // p12PasswordFile stays empty when no --p12-password-file is given, and the PKCS#12
        // password is then asked at the terminal.
        return {options.Value("p12"), options.Value("p12-password-file"), "", ""};
    }
    if (options.Has("p12-password-file")) throw UsageError("--p12-password-file goes with --p12");
    if (!options.Has("cert") || !options.Has("key")) {
        throw UsageError("give the certificate and key: --cert CERT.pem --key KEY.pem, or --p12 FILE.p12");
    }
    return {std::nullopt, std::nullopt, *options.Value("cert"), *options.Value("key")};
}

// The pass phrase of an encrypted key file, asked on the terminal.
Base::SecureBytes AskKeyFilePassPhrase(const std::string& keyPath) {
    // The second argument is passed to AskTerminal alongside the prompt; how AskTerminal uses it
    // is not visible here.
    return AskTerminal("Pass phrase of " + keyPath + ": ", "a key file without a pass phrase");
}

SignerMaterial ReadSignerMaterial(const SignerSource& source) {
    // ReadPemFiles gets the asker as a callback, and the help text says it is used for an
    // encrypted key only.
    if (!source.p12) return ReadPemFiles(source.certificate, source.key, AskKeyFilePassPhrase);
    // The PKCS#12 file's own password is read with the current-password rules, not with the
    // strength rules that apply to new passwords.
    const PasswordSource passwordSource{
        source.p12PasswordFile ? PasswordSource::Origin::File : PasswordSource::Origin::Terminal,
        source.p12PasswordFile.value_or(""), "--p12-password-file FILE"};
    return ReadPkcs12File(*source.p12, ReadPassword(passwordSource, "Password of " + *source.p12, false));
}

int RunCreate(const Options& options) {
    // This comes before any option is required, so --generate-password works without --drive or
    // signer options.
    if (PrintedGeneratedPassword(options)) return 0;
    const std::string folder = options.Required("drive");
    const PasswordSource passwordSource = PasswordSourceFrom(options);
    // The signer options are validated before planning, so a bad combination fails without
    // touching the drive.
    const SignerSource signerSource = SignerSourceFrom(options);
    CreateChoices choices;
    choices.bindToDrive = options.Has("bind");
    choices.force = options.Has("force");
    choices.anyFolder = options.Has("any-folder");
    choices.now = static_cast<std::int64_t>(std::time(nullptr));
    // Every file named by these options is passed to PlanContainer in choices.inputFiles.
    for (const char* file : {"cert", "key", "p12", "p12-password-file", "password-file"}) {
        if (const std::optional<std::string> path = options.Value(file)) choices.inputFiles.push_back(*path);
    }

    // Reading the signer files is left to PlanContainer through this callback, rather than done
    // here.
    const ContainerPlan plan = PlanContainer(
        folder, [&signerSource] { return ReadSignerMaterial(signerSource); }, choices);
    // The password is asked only after the plan succeeds, so a bad drive or certificate does not
    // make the user type it twice for nothing.
    const Base::SecureBytes password = ReadNewPassword(options, passwordSource, "Password for the key container");
    const CreatedContainer created = WriteContainer(plan, password);

    Print("Wrote %s\n", created.containerFile.c_str());
    PrintReplacedAndBinding(plan, created);
    // With --force an expired certificate is still written, and this message says the host will
    // refuse to sign with it.
    if (plan.certificateExpired) {
        Print("The certificate has expired: the host answers \"%s\" to every signing request.\n",
              Host::WireText(Host::ResultCode::CertificateExpired));
    } else {
        Print("Checked: the host opens the container and signs with its key.\n");
    }
    return 0;
}

}  // namespace

Command CreateCommand() {
    std::vector<OptionDefinition> options = {
        {"drive", Terms::kDriveValue, Terms::kDriveHelp},
        {"cert", "CERT.pem", "the signer's certificate (PEM)"},
        {"key", "KEY.pem", "the signer's private key (PEM; an encrypted one asks for its pass phrase)"},
        {"p12", "FILE.p12", "certificate and key from a PKCS#12 file instead"},
        {"p12-password-file", "FILE", "read the PKCS#12 file's own password from FILE (else it is asked)"},
    };
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    for (const OptionDefinition& option : NewPasswordOptions()) options.push_back(option);
    options.push_back({"bind", "", "bind the container to the drive's device serial"});
    options.push_back({"force", "", "accept an expired certificate; replace a container (the old one is overwritten)"});
    options.push_back(AnyFolderOption("write"));
    const std::string drive = Terms::kDriveValue;
    // A drive whose mount point is the placeholder text exists only to render the container's path
    // in the help text.
    Platform::MountedDrive named{};
    named.mountPoint = drive;
    const std::string containerFile = Container::ContainerFilePath(named, Container::ContainerName::Primary);
    return {"create",
            "write a key container onto a drive",
            "drivesign create --drive " + drive + " (--cert CERT.pem --key KEY.pem | --p12 FILE.p12) [options]",
            "Writes the certificate and private key as a key container to " + containerFile +
                ",\n"
                "then opens it with the host's own code and signs a test text with it. The password is asked twice\n"
                "unless --password-file or --password-stdin is given; the terminal offers a passphrase of six random\n"
                "words. " +
                NewPasswordRules() +
                "\n"
                "Without --bind the container opens with the password on any drive; with --bind only on this drive. "
                "The drive must be one the host looks at,\n"
                "the root of a removable drive (see drivesign drives), unless --any-folder is given.\n",
            options,
            RunCreate};
}

}  // namespace Tool
