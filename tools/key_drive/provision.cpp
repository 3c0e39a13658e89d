/*
 * Provisions a key container in two phases. PlanContainer checks the folder, the existing
 * containers, the drive serial and the signer's material before any password is needed, and
 * returns a ContainerPlan. WriteContainer seals that plan under a password, stages the ciphertext,
 * keeps a timestamped copy of a container it replaces, and commits. It then calls ReadBack, which
 * loads the result through the host's lookup, certificate and signing code. Every refusal or
 * mismatch is thrown as Failure with a reason meant for the user.
 */
#include "key_drive/provision.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "crypto/certificate_pem.h"
#include "keydrive/container_file.h"
#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "key_drive/drive_folder.h"
#include "platform/durable_file.h"
#include "crypto/cert_time.h"
#include "host/result_code.h"
#include "key_drive/drive_report.h"
#include "key_drive/signature_verify.h"
#include "cli/tool_error.h"

namespace Tool {
namespace {

// The container and its folder are the user's alone.
constexpr Platform::Access kContainerAccess = Platform::Access::OwnerOnly;

// What the tool tells for each reason Seal gives.
std::string SealFailureText(Container::SealFailure failure) {
    switch (failure) {
        case Container::SealFailure::EmptyPassword: return "the password is empty";
        case Container::SealFailure::ZeroByteInPassword:
            return "the password contains a zero byte, which the host cannot receive";
        case Container::SealFailure::NoSerialToBind: return "cannot bind: the drive reports no serial number";
        case Container::SealFailure::KeyNotEncrypted: return "cannot encrypt the private key";
        case Container::SealFailure::NotEncrypted: return "cannot encrypt the container";
        case Container::SealFailure::SerialOpensIt:
            return "cannot find an encryption that the drive's serial does not seem to open";
    }
    // Reached only for a value outside the enumerators listed in the switch.
    return "cannot seal the container";
}

// Formats now as ".bak-YYYYMMDDTHHMMSSZ", zero-padded to fixed width, which is 21 characters for a
// four-digit year and fits in the 32-byte stamp.
std::string BackupSuffix(std::int64_t now) {
    const Crypto::CivilTime civil = Crypto::CivilFromTime64(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".bak-%04lld%02d%02dT%02d%02d%02dZ", static_cast<long long>(civil.year),
                  civil.month, civil.day, civil.hour, civil.minute, civil.second);
    return stamp;
}

// Loads the container just written through the host's own code, as the host
// would with the folder as its key drive.
void ReadBack(const ContainerPlan& plan, const std::string& certificatePem, const Base::SecureBytes& password) {
    Platform::MountedDrives drives({plan.drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    // Finding the secondary name here would mean the host loads some other file than the one just
    // written, so that counts as failure too.
    if (!found || found->containerKind != Container::ContainerName::Primary) {
        throw Failure("the host does not find the container just written");
    }

    const Container::Storage storage(drives, *found);
    const std::optional<std::string> certificate = storage.ReadCertificate(password);
    if (!certificate) throw Failure("the host cannot open the container just written");
    // The certificate must match the written PEM text exactly, byte for byte.
    if (*certificate != certificatePem) throw Failure("the host reads another certificate than the one written");

    const Container::SignOutcome outcome = storage.Sign(password, kSelfTestText);
    // For an expired certificate, the only acceptable result is the host's CertificateExpired
    // code; a signature, or any other code, fails the read-back.
    if (plan.certificateExpired) {
        if (Host::SignCode(outcome) != Host::ResultCode::CertificateExpired) {
            throw Failure("the host answers \"" + HostAnswer(outcome) + "\" for the expired certificate just written");
        }
        return;
    }
    const std::string* signature = std::get_if<std::string>(&outcome);
    if (signature == nullptr) {
        throw Failure("the host cannot sign with the container just written: " + HostAnswer(outcome));
    }
    // Verified against the plan's certificate object; by the check above, its PEM equals the text
    // read back.
    if (!VerifyDetachedSignature(*signature, kSelfTestText, plan.material.certificate.get())) {
        throw Failure("the test signature of the container just written does not verify");
    }
}

}  // namespace

ContainerPlan PlanContainer(const std::string& folder, const std::function<SignerMaterial()>& readMaterial,
                            const CreateChoices& choices) {
    ContainerPlan plan;
    plan.drive = DriveAt(folder);
    // With anyFolder, WhyHostDoesNotLook is not called at all; an empty reason means the host
    // looks in this folder.
    const std::string unseen = choices.anyFolder ? "" : WhyHostDoesNotLook(plan.drive);
    if (!unseen.empty())
        throw Failure(unseen + " (--any-folder writes there all the same: for a drive image or a test)");
    // Applied even with anyFolder, because a file system that cannot hold "..." makes the write
    // itself impossible.
    const std::string limit = KeyFolderLimit(plan.drive);
    if (!limit.empty()) throw Failure("cannot write the key folder in " + folder + ": " + limit);
    for (const std::string& file : choices.inputFiles) CheckOpens(file);

    // A container under any name stops the plan unless force is set; with force, the loop only
    // checks and goes on.
    for (const Container::ContainerName name : Container::kContainerNames) {
        const std::string existing = Container::ContainerFilePath(plan.drive, name);
        if (!Platform::PathExists(existing)) continue;
        if (!choices.force) {
            throw Failure(existing + " exists already (--force replaces the container and keeps a copy)");
        }
    }

    // The serial is read even when not binding, and is passed on to the seal in either case.
    plan.driveSerial = HostDeviceSerial(plan.drive);
    plan.bindToDrive = choices.bindToDrive;
    if (plan.bindToDrive && plan.driveSerial.empty()) {
        // An empty diskDirectory means no disk was found for the folder at all, which is told
        // apart from a disk that has no serial.
        throw Failure(plan.drive.diskDirectory.empty()
                          ? "cannot bind: " + folder + " is on no disk that sysfs knows, so it has no device serial"
                          : "cannot bind: the disk that holds " + folder + " reports no serial number");
    }

    // Called only after every folder check has passed, so a pass phrase is never asked for a
    // folder that would be refused anyway.
    plan.material = readMaterial();
    CheckKeyMatchesCertificate(plan.material);
    // Stored in the plan so that ReadBack expects the host's expired-certificate code rather than
    // a signature.
    plan.certificateExpired = Crypto::CertificateExpired(plan.material.certificate.get(), choices.now);
    if (plan.certificateExpired && !choices.force) {
        throw Failure(
            "the certificate has expired, and the host refuses to sign with it (--force writes it all the same)");
    }
    return plan;
}

CreatedContainer WriteContainer(const ContainerPlan& plan, const Base::SecureBytes& password) {
    const std::string certificatePem = Crypto::WriteCertificatePem(*plan.material.certificate);
    if (certificatePem.empty()) throw Failure("cannot write the certificate as PEM");
    // The seal receives the password and serial by address; the binding follows the plan's
    // bindToDrive.
    const Container::SealResult sealed =
        Container::SealContainer({certificatePem, plan.material.key.get(), &password, &plan.driveSerial,
                                  plan.bindToDrive ? Container::Binding::ToDrive : Container::Binding::PasswordAlone});
    // A SealFailure becomes user text; otherwise the variant holds the ciphertext.
    if (const auto* failure = std::get_if<Container::SealFailure>(&sealed)) throw Failure(SealFailureText(*failure));
    const std::vector<unsigned char>& ciphertext = std::get<std::vector<unsigned char>>(sealed);

    CreatedContainer created;
    created.containerFile = Container::ContainerFilePath(plan.drive, Container::ContainerName::Primary);
    Platform::MakeFolders(Container::KeyFolderPath(plan.drive), kContainerAccess);
    // The new container is on the drive before the old one is copied, so a
    // full drive fails before anything else has changed.
    Platform::StagedFile staged(created.containerFile, ciphertext.data(), ciphertext.size(), kContainerAccess);
    // Only the primary path is checked; with force, a container under another name is left where
    // it is.
    if (Platform::PathExists(created.containerFile)) {
        // The suffix uses the wall clock rather than choices.now.
        created.backupFile = Platform::KeepCopy(created.containerFile, BackupSuffix(std::time(nullptr)));
    }
    staged.Commit();

    // Runs after the commit, so a failure here leaves the new container in place; the message then
    // points to the kept copy, if one was made.
    try {
        ReadBack(plan, certificatePem, password);
    } catch (const Failure& failure) {
        throw Failure(std::string(failure.what()) +
                      (created.backupFile.empty() ? "" : "; the previous container is kept as " + created.backupFile));
    }
    return created;
}

}  // namespace Tool
