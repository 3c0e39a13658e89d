#include <cstdio>
#include <ctime>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/system_terms.h"
#include "keydrive/key_drive.h"
#include "key_drive/closed_container.h"
#include "key_drive/drive_folder.h"
#include "key_drive/drive_report.h"
#include "host/result_code.h"
#include "cli/tool_error.h"

namespace Tool {
namespace {

// What a failed "sign" code means for the user.
std::string Meaning(Host::ResultCode code) {
    switch (code) {
        case Host::ResultCode::NoPass: return "the private key does not open with the password";
        case Host::ResultCode::NoCertificate: return "the container holds no certificate";
        case Host::ResultCode::CertificateExpired: return "the certificate has expired";
        case Host::ResultCode::NoSign: return "the key does not belong to the certificate";
        case Host::ResultCode::LoadCertificate: return "the certificate is not readable";
        default: return "unexpected answer";
    }
}

void PrintLine(const char* label, const std::string& value) { Print("%-13s %s\n", label, value.c_str()); }

int RunCheck(const Options& options) {
    const Platform::MountedDrive drive = DriveAt(options.Required("drive"));
    const PasswordSource passwordSource = PasswordSourceFrom(options);
    PrintLine("File system:", FileSystemName(drive));
    const std::string unseen = WhyHostDoesNotLook(drive);
    if (!unseen.empty()) PrintLine("Warning:", unseen);
    const std::string limit = KeyFolderLimit(drive);
    if (!limit.empty()) PrintLine("Note:", limit);
    std::fflush(stdout);
    const std::optional<std::string> containerFile = FindContainerFile(drive);
    if (!containerFile) {
        throw Failure("the host finds no container in " + Container::KeyFolderPath(drive) + " (it looks for " +
                      Container::ContainerFileName(Container::ContainerName::Primary) + " and " +
                      Container::ContainerFileName(Container::ContainerName::Secondary) + ")" +
                      (limit.empty() ? "" : ": " + limit));
    }
    PrintLine("Container:", *containerFile);
    const Base::SecureBytes serial = HostDeviceSerial(drive);
    PrintLine("Drive serial:", serial.empty() ? Terms::kNoSerial : PrintableSerial(serial));
    std::fflush(stdout);

    const Base::SecureBytes password = ReadPassword(passwordSource, "Password of the key container", false);
    const ContainerReport report = CheckContainer(drive, password, static_cast<std::int64_t>(std::time(nullptr)));
    if (report.opening == Opening::None) {
        if (const std::optional<DriveListing> owner = DriveBoundTo(drive, password)) {
            throw Failure("the password is right, but the container is bound to the drive with serial " +
                          PrintableSerial(owner->serial) + " (" + owner->drive.mountPoint +
                          "), not to this one: drivesign copy moves a key to another drive");
        }
        throw Failure(WhyContainerDoesNotOpen(drive));
    }
    PrintLine("Opens with:", report.opening == Opening::DriveBound
                                 ? "the drive's serial and the password (bound to this drive)"
                                 : "the password alone (opens on any drive)");
    if (!report.certificate) throw Failure("the container holds no readable certificate");
    const Crypto::CertInfo& certificate = *report.certificate;
    PrintLine("Subject:", certificate.subject);
    PrintLine("Issuer:", certificate.issuer);
    PrintLine("Serial:", certificate.serial);
    PrintLine("Algorithm:", certificate.algorithm);
    PrintLine("Valid from:", certificate.notBefore + " UTC");
    PrintLine("Valid until:", certificate.notAfter + " UTC" + (report.certificateExpired ? " (expired)" : ""));
    const std::string expiry =
        report.notAfter ? ExpiryNotice(*report.notAfter, static_cast<std::int64_t>(std::time(nullptr))) : "";
    if (!expiry.empty()) {
        PrintLine("Warning:", expiry + (report.certificateExpired ? ": the host refuses to sign with it"
                                                                   : ": have a new one issued in time"));
    }
    const Host::ResultCode code = Host::SignCode(report.signature);
    if (code != Host::ResultCode::Ok) {
        throw Failure("the host cannot sign: \"" + std::string(Host::WireText(code)) + "\": " + Meaning(code));
    }
    if (!report.signatureVerified) throw Failure("the host signs, but the signature does not verify");
    PrintLine("Signing:", "a test text signed by the host; the signature verifies");
    return 0;
}

}  // namespace

Command CheckCommand() {
    std::vector<OptionDefinition> options = {{"drive", Terms::kDriveValue, Terms::kDriveHelp}};
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    const std::string drive = Terms::kDriveValue;
    return {"check",
            "show what the host sees on a key drive",
            "drivesign check --drive " + drive + " [--password-file FILE | --password-stdin]",
            "Shows what the host would see if " + drive + " were the key drive: the container file it finds, the\n"
            "drive's serial, whether the container opens with the password and whether it is bound to the\n"
            "drive, the certificate (as \"info\" reports it), and whether the key signs a test text whose\n"
            "signature verifies. The password is asked unless given otherwise. A warning says so when the\n"
            "host does not look there at all (no removable drive's root; see drivesign drives).\n",
            options,
            RunCheck};
}

}  // namespace Tool
