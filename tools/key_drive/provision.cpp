#include "key_drive/provision.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "container/container_cipher.h"
#include "container/key_drive.h"
#include "container/storage.h"
#include "container/tree_format.h"
#include "key_drive/drive_folder.h"
#include "platform/durable_file.h"
#include "sign/cert_time.h"
#include "host/result_code.h"
#include "key_drive/drive_report.h"
#include "key_drive/signature_verify.h"
#include "cli/tool_error.h"

namespace Tool {
namespace {

// The container and its folder are the user's alone.
constexpr Platform::Access kContainerAccess = Platform::Access::OwnerOnly;

// A password-only container is tried by the host first with the drive's
// serial in front of the password. About one key in 256 then decrypts the
// last block to valid padding, and the host takes the garbage for the
// container. Changing an attribute that nobody reads changes every block,
// so a few tries are enough to rule that out.
constexpr int kMaxSealAttempts = 64;

Container::Node KeyTree(const std::string& certificatePem, const std::string& keyPem, int attempt) {
    Container::Node root("root");
    Container::Object certificate;
    certificate.SetString(certificatePem);
    root.InsertAttribute("crt", std::move(certificate));
    Container::Object key;
    key.SetString(keyPem);
    root.InsertAttribute("key", std::move(key));
    if (attempt > 0) {
        Container::Object nonce;
        nonce.SetInteger(attempt);
        root.InsertAttribute("nonce", std::move(nonce));
    }
    return root;
}

Platform::SecureBytes Concatenated(const Platform::SecureBytes& first, const Platform::SecureBytes& second) {
    Platform::SecureBytes joined;
    joined.reserve(first.size() + second.size());
    joined.insert(joined.end(), first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

// The container file bytes: the tree encrypted under keyText, such that the
// host's first attempt (hostFirstKeyText) yields no plaintext unless it is
// keyText itself.
std::vector<unsigned char> SealContainer(const std::string& certificatePem, const std::string& keyPem,
                                         const Platform::SecureBytes& keyText,
                                         const Platform::SecureBytes& hostFirstKeyText) {
    for (int attempt = 0; attempt < kMaxSealAttempts; ++attempt) {
        const Platform::SecureBytes plaintext = Container::WriteNode(KeyTree(certificatePem, keyPem, attempt));
        std::vector<unsigned char> ciphertext = Container::EncryptContainer(plaintext, keyText);
        if (ciphertext.empty()) throw Failure("cannot encrypt the container");
        if (hostFirstKeyText == keyText ||
            Container::DecryptContainer(ciphertext.data(), ciphertext.size(), hostFirstKeyText).empty()) {
            return ciphertext;
        }
    }
    throw Failure("cannot find an encryption that the drive's serial does not seem to open");
}

std::string BackupSuffix(std::int64_t now) {
    const Sign::CivilTime civil = Sign::CivilFromTime64(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".bak-%04lld%02d%02dT%02d%02d%02dZ", static_cast<long long>(civil.year),
                  civil.month, civil.day, civil.hour, civil.minute, civil.second);
    return stamp;
}

// Loads the container just written through the host's own code, as the host
// would with the folder as its key drive.
void ReadBack(const ContainerPlan& plan, const std::string& certificatePem, const Platform::SecureBytes& password) {
    Platform::MountedDrives drives({plan.drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    if (!found || found->containerKind != Platform::ContainerName::Primary) {
        throw Failure("the host does not find the container just written");
    }

    const Container::Storage storage(drives, *found);
    const std::optional<std::string> certificate = storage.ReadCertificate(password);
    if (!certificate) throw Failure("the host cannot open the container just written");
    if (*certificate != certificatePem) throw Failure("the host reads another certificate than the one written");

    const Container::SignOutcome outcome = storage.Sign(password, kSelfTestText);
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
    if (!VerifyDetachedSignature(*signature, kSelfTestText, plan.material.certificate.get())) {
        throw Failure("the test signature of the container just written does not verify");
    }
}

}  // namespace

ContainerPlan PlanContainer(const std::string& folder, const std::function<SignerMaterial()>& readMaterial,
                            const CreateChoices& choices) {
    ContainerPlan plan;
    plan.drive = DriveAt(folder);
    const std::string unseen = choices.anyFolder ? "" : WhyHostDoesNotLook(plan.drive);
    if (!unseen.empty()) throw Failure(unseen + " (--any-folder writes there all the same: for a drive image or a test)");
    const std::string limit = KeyFolderLimit(plan.drive);
    if (!limit.empty()) throw Failure("cannot write the key folder in " + folder + ": " + limit);
    for (const std::string& file : choices.inputFiles) CheckOpens(file);

    for (const Platform::ContainerName name : Platform::kContainerNames) {
        const std::string existing = Platform::ContainerFilePath(plan.drive, name);
        if (!Platform::PathExists(existing)) continue;
        if (!choices.force) {
            throw Failure(existing + " exists already (--force replaces the container and keeps a copy)");
        }
    }

    plan.driveSerial = HostDeviceSerial(plan.drive);
    plan.bindToDrive = choices.bindToDrive;
    if (plan.bindToDrive && plan.driveSerial.empty()) {
        throw Failure(plan.drive.diskDirectory.empty()
                          ? "cannot bind: " + folder + " is on no disk that sysfs knows, so it has no device serial"
                          : "cannot bind: the disk that holds " + folder + " reports no serial number");
    }

    plan.material = readMaterial();
    CheckKeyMatchesCertificate(plan.material);
    plan.certificateExpired = Sign::CertificateExpired(plan.material.certificate.get(), choices.now);
    if (plan.certificateExpired && !choices.force) {
        throw Failure("the certificate has expired, and the host refuses to sign with it (--force writes it all the same)");
    }
    return plan;
}

CreatedContainer WriteContainer(const ContainerPlan& plan, const Platform::SecureBytes& password) {
    if (password.empty()) throw Failure("the password is empty");
    if (std::find(password.begin(), password.end(), 0) != password.end()) {
        throw Failure("the password contains a zero byte, which the host cannot receive");
    }

    const std::string certificatePem = CertificatePem(plan.material.certificate.get());
    std::string keyPem = EncryptedKeyPem(plan.material.key.get(), password);
    const Platform::WipeStringOnExit wipeKeyPem(keyPem);
    const Platform::SecureBytes hostFirstKeyText = Concatenated(plan.driveSerial, password);
    const std::vector<unsigned char> ciphertext =
        SealContainer(certificatePem, keyPem, plan.bindToDrive ? hostFirstKeyText : password, hostFirstKeyText);

    CreatedContainer created;
    created.containerFile = Platform::ContainerFilePath(plan.drive, Platform::ContainerName::Primary);
    Platform::MakeFolders(Platform::KeyFolderPath(plan.drive), kContainerAccess);
    // The new container is on the drive before the old one is copied, so a
    // full drive fails before anything else has changed.
    Platform::StagedFile staged(created.containerFile, ciphertext.data(), ciphertext.size(), kContainerAccess);
    if (Platform::PathExists(created.containerFile)) {
        created.backupFile = Platform::KeepCopy(created.containerFile, BackupSuffix(std::time(nullptr)));
    }
    staged.Commit();

    try {
        ReadBack(plan, certificatePem, password);
    } catch (const Failure& failure) {
        throw Failure(std::string(failure.what()) +
                      (created.backupFile.empty() ? "" : "; the previous container is kept as " + created.backupFile));
    }
    return created;
}

}  // namespace Tool
