/*
 * Implements "new-key", which makes a key pair in a key container on a drive and writes a
 * certificate signing request for it. RunNewKey checks the subject and key type, plans the
 * container with PlanDrive, and refuses an existing request file or a missing folder. Only then
 * does it read the new password and hand everything to ProvisionNewKey, whose result names the
 * container file in the summary. Every check that needs no password comes before ReadNewPassword,
 * so a bad option or drive is reported before the user types anything. NewKeyCommand assembles the
 * option list and the help text.
 */
#include <ctime>
#include <string>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "common/tool_error.h"
#include "provisioning/drive_folder.h"
#include "provisioning/new_key.h"
#include "provisioning/provision.h"
#include "platform/durable_file.h"

namespace Tool {
namespace {

int RunNewKey(const Options& options) {
    // When PrintedGeneratedPassword returns true, the command ends here with status 0, before
    // --drive, --csr or --subject are required.
    if (PrintedGeneratedPassword(options)) return 0;
    const std::string folder = options.Required("drive");
    const std::string requestPath = options.Required("csr");
    std::string why;
    // ParseSubject leaves an empty handle and fills why with the reason, and that reason becomes
    // the usage error.
    const Crypto::Owned<X509_NAME> subject = ParseSubject(options.Required("subject"), why);
    if (!subject) throw UsageError("--subject: " + why);
    // Without --key-type the default type's name is used, so a single KeyTypeNamed lookup checks
    // both cases; for example "rsa-2048" yields no type and a UsageError.
    const std::string typeName = options.Value("key-type").value_or(KeyTypeName(kDefaultKeyType));
    const std::optional<KeyType> type = KeyTypeNamed(typeName);
    if (!type) throw UsageError("--key-type: '" + typeName + "' is neither ec-p256 nor rsa-3072");
    const PasswordSource passwordSource = PasswordSourceFrom(options);

    CreateChoices choices;
    choices.bindToDrive = options.Has("bind");
    choices.force = options.Has("force");
    choices.anyFolder = options.Has("any-folder");
    // The password file, if one is given, goes to PlanDrive in choices.inputFiles together with
    // the other choices.
    if (const std::optional<std::string> file = options.Value("password-file")) choices.inputFiles.push_back(*file);
    // PlanDrive runs before the request path checks and the password prompt, so a drive it rejects
    // stops the command before anything is asked or written.
    ContainerPlan plan = PlanDrive(folder, choices);
    // A request for another key would be lost, and it cannot be made again.
    if (Platform::PathExists(requestPath)) {
        throw Failure(requestPath + " exists already: name another file for the request, or remove that one");
    }
    // Only the parent folder is checked here; ProvisionNewKey writes the request file later, after
    // the key exists.
    if (!Platform::PathExists(Platform::FolderOf(requestPath))) {
        throw Failure("cannot write " + requestPath + ": there is no folder " + Platform::FolderOf(requestPath));
    }

    const Base::SecureBytes password = ReadNewPassword(options, passwordSource, "Password for the key container");
    // Seconds since the epoch, taken once and passed to ProvisionNewKey.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const CreatedContainer created = ProvisionNewKey(plan, *type, *subject, password, requestPath, now);

    Print("Made a new %s key pair and wrote it to %s,\n", KeyTypeName(*type), created.containerFile.c_str());
    Print("with a placeholder certificate until the certification authority's arrives.\n");
    PrintReplacedAndBinding(plan, created);
    Print("Checked: the host opens the container and signs with the new key.\n");
    Print("Wrote the certificate signing request for %s to %s.\n", NameText(*subject).c_str(), requestPath.c_str());
    Print(
        "Send it to the certification authority; put the certificate it issues in with\n  drivesign set-certificate "
        "--drive %s --cert ISSUED.pem\n",
        folder.c_str());
    return 0;
}

}  // namespace

Command NewKeyCommand() {
    const std::string drive = Terms::kDriveValue;
    // The options are listed in help order: the four options of this command, then the shared
    // password and new-password options, then bind, force and the any-folder option.
    std::vector<OptionDefinition> options = {
        {"drive", drive, Terms::kDriveHelp},
        {"subject", "NAME", "the subject to request, e.g. \"CN=Zoë Tester,O=ACME,C=DE\" (UTF-8)"},
        {"csr", "FILE", "write the certificate signing request (PEM) to FILE, which must not exist"},
        {"key-type", "TYPE", "ec-p256 (the default) or rsa-3072"},
    };
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    for (const OptionDefinition& option : NewPasswordOptions()) options.push_back(option);
    options.push_back({"bind", "", "bind the container to the drive's device serial"});
    options.push_back({"force", "", "replace a container on the drive (its key is lost; the old one is overwritten)"});
    options.push_back(AnyFolderOption("write"));
    // The help text ends with NewPasswordRules(), so the password rules printed here are the same
    // ones ReadNewPassword applies.
    return {"new-key",
            "make a key pair on a key drive and a request for its certificate",
            "drivesign new-key --drive " + drive + " --subject NAME --csr FILE [--key-type ec-p256|rsa-3072] [options]",
            "Makes a new key pair in memory that is wiped when freed and writes it at once to a key container on\n"
            "the drive, encrypted under the password (asked twice unless --password-file or --password-stdin is\n"
            "given), then the certificate signing request for it to FILE, for a certification authority. Until\n"
            "its certificate is put in (drivesign set-certificate), the container holds a self-signed\n"
            "placeholder for the key, so the host already answers \"info\" and signs, and check and doctor say\n"
            "that the key awaits its certificate. The private key is never written anywhere else: it exists\n"
            "only on the drive.\n"
            "The subject is TYPE=value pairs separated by commas, in the order the certificate lists them\n"
            "(CN, O, OU, C, L, ST, emailAddress ...; \\, for a comma in a value). ec-p256 is the default: as\n"
            "strong as rsa-3072, made at once, with short signatures, and taken by every public authority;\n"
            "choose rsa-3072 where the authority or the verifier takes RSA only.\n" +
                NewPasswordRules() + "\n",
            options,
            RunNewKey};
}

}  // namespace Tool
