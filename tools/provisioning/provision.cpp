/*
 * Plans and writes key containers. The Plan functions check the drive folder, any existing
 * containers and the serial, and put the signer's certificate and key into a ContainerPlan, taken
 * either from the caller or from the container already on the drive. WriteContainer then checks
 * the password, seals the plan with SealContainer and hands the ciphertext to ReplaceContainer,
 * whose callback runs ReadBack. ReadBack loads the new container through the host's Storage and
 * demands the same certificate and a signature that verifies, or the expiry answer when the plan
 * marks the certificate expired.
 */
#include "provisioning/provision.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "crypto/certificate_pem.h"
#include "crypto/private_key_pem.h"
#include "keydrive/container_file.h"
#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "provisioning/container_replace.h"
#include "provisioning/closed_container.h"
#include "provisioning/drive_folder.h"
#include "provisioning/password_policy.h"
#include "platform/durable_file.h"
#include "crypto/cert_time.h"
#include "host/result_code.h"
#include "provisioning/drive_report.h"
#include "provisioning/signature_verify.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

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
    // Reached only for a value outside the named cases.
    return "cannot seal the container";
}

// Loads the container just written through the host's own code, as the host
// would with the folder as its key drive.
void ReadBack(const ContainerPlan& plan, const std::string& certificatePem, const Base::SecureBytes& password,
              Platform::DriveAccess& drives, const Container::KeyDrive& keyDrive) {
    const Container::Storage storage(drives, keyDrive);
    const std::optional<std::string> certificate = storage.ReadCertificate(password);
    if (!certificate) throw Failure("the host cannot open the container just written");
    // Compared as text, so a certificate that comes back re-encoded or with other line breaks also
    // fails.
    if (*certificate != certificatePem) throw Failure("the host reads another certificate than the one written");

    const Container::SignOutcome outcome = storage.Sign(password, kSelfTestText);
    // An expired certificate cannot sign through the host, so the expected outcome is
    // CertificateExpired with no signature to verify; any other answer, a signature included,
    // throws.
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
    // Checked against the plan's certificate, the one just written, so a key that does not match
    // it is caught here.
    if (!VerifyDetachedSignature(*signature, kSelfTestText, plan.material.certificate.get())) {
        throw Failure("the test signature of the container just written does not verify");
    }
}

}  // namespace

ContainerPlan PlanDrive(const std::string& folder, const CreateChoices& choices) {
    ContainerPlan plan;
    plan.drive = DriveAt(folder);
    // anyFolder skips only this check; the key folder limit and the input files are checked either
    // way.
    const std::string unseen = choices.anyFolder ? "" : WhyHostDoesNotLook(plan.drive);
    if (!unseen.empty())
        throw Failure(unseen + " (--any-folder writes there all the same: for a drive image or a test)");
    const std::string limit = KeyFolderLimit(plan.drive);
    if (!limit.empty()) throw Failure("cannot write the key folder in " + folder + ": " + limit);
    for (const std::string& file : choices.inputFiles) CheckOpens(file);

    // Every container name is looked at; without force the first existing file throws, and with
    // force the loop does nothing and WriteContainer later replaces those files.
    for (const Container::ContainerName name : Container::kContainerNames) {
        const std::string existing = Container::ContainerFilePath(plan.drive, name);
        if (!Platform::PathExists(existing)) continue;
        if (!choices.force) {
            throw Failure(existing + " exists already (--force replaces it and overwrites the old one)");
        }
    }

    // Read even when not binding, since the plan always carries the serial to SealContainer; an
    // empty serial is an error only when binding.
    plan.driveSerial = HostDeviceSerial(plan.drive);
    plan.bindToDrive = choices.bindToDrive;
    if (plan.bindToDrive && plan.driveSerial.empty()) {
        // An empty diskDirectory means the folder maps to no disk, which gets a different reason
        // than a disk that has no serial.
        throw Failure(plan.drive.diskDirectory.empty()
                          ? "cannot bind: " + folder + " is on no disk that sysfs knows, so it has no device serial"
                          : "cannot bind: the disk that holds " + folder + " reports no serial number");
    }
    return plan;
}

ContainerPlan PlanContainer(const std::string& folder, const std::function<SignerMaterial()>& readMaterial,
                            const CreateChoices& choices) {
    ContainerPlan plan = PlanDrive(folder, choices);
    // Called only after every drive check has passed, so a pass phrase is asked for only when the
    // drive can be written.
    plan.material = readMaterial();
    CheckKeyMatchesCertificate(plan.material);
    plan.certificateExpired = Crypto::CertificateExpired(plan.material.certificate.get(), choices.now);
    // With force, certificateExpired stays true, and ReadBack then expects the host's expiry
    // answer.
    if (plan.certificateExpired && !choices.force) {
        throw Failure(
            "the certificate has expired, and the host refuses to sign with it (--force writes it all the same)");
    }
    return plan;
}

ContainerPlan PlanRewrite(const std::string& folder, const Base::SecureBytes& password, bool anyFolder,
                          std::int64_t now) {
    ContainerPlan plan;
    plan.drive = DriveAt(folder);
    const std::string unseen = anyFolder ? "" : WhyHostDoesNotLook(plan.drive);
    if (!unseen.empty())
        throw Failure(unseen + " (--any-folder works there all the same: for a drive image or a test)");
    if (!FindContainerFile(plan.drive))
        throw Failure("there is no key container in " + Container::KeyFolderPath(plan.drive));
    const std::optional<OpenedContainer> opened = OpenContainerOn(plan.drive, password);
    if (!opened) throw Failure(WhyContainerDoesNotOpen(plan.drive));

    const Container::Object* certificate = opened->root.FindAttribute(Container::kCertificateAttribute);
    const Container::Object* key = opened->root.FindAttribute(Container::kKeyAttribute);
    Base::SecureBytes keyPem;
    // A missing key attribute leaves keyPem empty, and a missing certificate reads as empty text;
    // both then fail to read and throw below.
    if (key != nullptr) key->GetString(keyPem);
    plan.material.certificate = Crypto::ReadCertificatePem(certificate != nullptr ? certificate->ToString() : "");
    if (!plan.material.certificate) throw Failure("the container holds no readable certificate");
    // The key PEM opens with Container::KeyPassPhrase(password) rather than with the password
    // itself.
    plan.material.key = Crypto::ReadPrivateKeyPem(keyPem, Container::KeyPassPhrase(password));
    if (!plan.material.key) throw Failure("the container's private key does not open with the password");
    plan.driveSerial = HostDeviceSerial(plan.drive);
    // Rewriting keeps the binding the container had, as shown by how it opened.
    plan.bindToDrive = opened->opening == Opening::DriveBound;
    // An expired certificate is not refused here: the plan records it, and ReadBack expects the
    // expiry answer.
    plan.certificateExpired = Crypto::CertificateExpired(plan.material.certificate.get(), now);
    return plan;
}

CreatedContainer WriteContainer(const ContainerPlan& plan, const Base::SecureBytes& password) {
    // true accepts a weak password, so only the limits the host and browsers impose are enforced
    // when writing.
    const std::string refusal = NewPasswordRefusal(password, true);
    if (!refusal.empty()) throw Failure(refusal);

    const std::string certificatePem = Crypto::WriteCertificatePem(*plan.material.certificate);
    if (certificatePem.empty()) throw Failure("cannot write the certificate as PEM");
    const Container::SealResult sealed =
        Container::SealContainer({certificatePem, plan.material.key.get(), &password, &plan.driveSerial,
                                  plan.bindToDrive ? Container::Binding::ToDrive : Container::Binding::PasswordAlone});
    if (const auto* failure = std::get_if<Container::SealFailure>(&sealed)) throw Failure(SealFailureText(*failure));
    const std::vector<unsigned char>& ciphertext = std::get<std::vector<unsigned char>>(sealed);

    CreatedContainer created;
    created.containerFile = Container::ContainerFilePath(plan.drive, Container::ContainerName::Primary);
    // Checked before ReplaceContainer writes, since the write makes the primary name exist; a file
    // under any container name counts as replaced.
    for (const Container::ContainerName name : Container::kContainerNames) {
        created.replaced = created.replaced || Platform::PathExists(Container::ContainerFilePath(plan.drive, name));
    }
    // ReadBack runs inside ReplaceContainer with the drive access it provides, so a failed
    // read-back throws before anything is replaced and the previous container stays.
    ReplaceContainer(plan.drive, ciphertext, [&](Platform::DriveAccess& drives, const Container::KeyDrive& keyDrive) {
        ReadBack(plan, certificatePem, password, drives, keyDrive);
    });
    return created;
}

}  // namespace Tool
