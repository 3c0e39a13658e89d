/*
 * Implements "set-certificate", which puts an issued certificate for the container's own key into
 * the key container on a drive. RunSetCertificate checks that the certificate file opens, reads
 * the password, and lets PlanRewrite open the existing container. IssuedCertificateFor then
 * matches the issued certificate against the container's key, and PutCertificate writes the
 * result. The subject, issuer and expiry are read before the certificate is moved into
 * PutCertificate, so the summary can still print them afterwards.
 */
#include <ctime>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "common/tool_error.h"
#include "crypto/cert_info.h"
#include "crypto/certificate_pem.h"
#include "provisioning/drive_folder.h"
#include "provisioning/issued_certificate.h"
#include "provisioning/new_key.h"
#include "provisioning/placeholder_certificate.h"
#include "provisioning/provision.h"

namespace Tool {
namespace {

int RunSetCertificate(const Options& options) {
    const std::string folder = options.Required("drive");
    const std::string certificatePath = options.Required("cert");
    const PasswordSource passwordSource = PasswordSourceFrom(options);
    // The certificate file is checked before the password prompt, so a wrong path fails without
    // asking for anything.
    CheckOpens(certificatePath);

    const Base::SecureBytes password = ReadPassword(passwordSource, "Password of the key container", false);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // PlanRewrite opens the existing container with the password, and its plan supplies the key,
    // the current certificate and the binding used below.
    ContainerPlan plan = PlanRewrite(folder, password, options.Has("any-folder"), now);
    // This is decided before PutCertificate replaces the certificate: it is a renewal whenever the
    // container held something other than the placeholder.
    const bool renewal = !IsPlaceholderCertificate(*plan.material.certificate);
    Crypto::Owned<X509> issued = IssuedCertificateFor(certificatePath, *plan.material.key, now);
    // These values are read now because issued is moved into PutCertificate below.
    const std::string subject = NameText(*X509_get_subject_name(issued.get()));
    const std::string issuer = NameText(*X509_get_issuer_name(issued.get()));
    // The expiry is read from a PEM copy of the certificate; an empty result only drops the "valid
    // until" line.
    const std::optional<Crypto::CertInfo> info = Crypto::ReadCertInfo(Crypto::WriteCertificatePem(*issued).c_str());
    const CreatedContainer written = PutCertificate(plan, std::move(issued), password);

    Print("Put the certificate into %s:\n", written.containerFile.c_str());
    Print("  subject:     %s\n  issuer:      %s\n", subject.c_str(), issuer.c_str());
    if (info) Print("  valid until: %s UTC\n", info->notAfter.c_str());
    Print("It replaces %s; the key stays the same.\n",
          renewal ? "the certificate the container held" : "the placeholder that drivesign new-key wrote");
    // Binding comes from the plan of the old container, so the message reports the serial the
    // container was already bound to.
    if (plan.bindToDrive)
        Print("Still bound to the drive with serial %s.\n", PrintableSerial(plan.driveSerial).c_str());
    Print(
        "The container it replaced was overwritten with random bytes and removed.\n"
        "Checked: the host opens the container and signs with its key under this certificate.\n");
    return 0;
}

}  // namespace

Command SetCertificateCommand() {
    const std::string drive = Terms::kDriveValue;
    std::vector<OptionDefinition> options = {
        {"drive", drive, Terms::kDriveHelp},
        {"cert", "ISSUED.pem", "the certificate the authority issued (PEM; a file with its chain will do)"},
    };
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    options.push_back(AnyFolderOption("work"));
    return {"set-certificate",
            "put a certificate from a certification authority into a key drive",
            "drivesign set-certificate --drive " + drive + " --cert ISSUED.pem [options]",
            "Opens the key container with its password (asked once, or --password-file or --password-stdin)\n"
            "and puts in the certificate from ISSUED.pem whose public key is the container's key: the one a\n"
            "certification authority issued for the request drivesign new-key wrote, or a renewed certificate\n"
            "for the same key. A certificate for another key, or one that has expired, is refused and the\n"
            "container stays as it was. The new container keeps the key, the password and the binding; it is\n"
            "read back and opened with the host's code before it replaces the old one, which is then overwritten\n"
            "with random bytes.\n",
            options,
            RunSetCertificate};
}

}  // namespace Tool
