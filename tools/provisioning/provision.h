#pragma once
// Writing a key container onto a drive folder so that the host opens it:
// the certificate and the re-encrypted private key in a node tree, encrypted
// under the drive's serial and the password (bound) or the password alone,
// written atomically and read back through the host's loading code.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mounted_drives.h"
#include "base/secure_memory.h"
#include "provisioning/signer_material.h"

namespace Tool {

// The text a container is test-signed with after it was written or checked.
inline constexpr char kSelfTestText[] = "drivesign self-test: a container that signs";

struct CreateChoices {
    bool bindToDrive = false;             // key text = device serial + password
    bool force = false;                   // accept an expired certificate, replace an existing container
    bool anyFolder = false;               // write where the host does not look (a drive image, a test folder)
    std::int64_t now = 0;                 // seconds since the epoch, for the expiry check
    std::vector<std::string> inputFiles;  // the files named for reading: signer's files, password file
};

// What is known to be writable before the password is asked.
struct ContainerPlan {
    Platform::MountedDrive drive;
    SignerMaterial material;
    Base::SecureBytes driveSerial;  // what the host reads for the drive; may be empty
    bool bindToDrive = false;
    bool certificateExpired = false;  // accepted with --force
};

// The drive part of PlanContainer: the checks of the folder, an existing
// container and the serial, without the signer's material.
ContainerPlan PlanDrive(const std::string& folder, const CreateChoices& choices);

// Checks, in this order, that the folder exists, the host looks there
// (WhyHostDoesNotLook; unless anyFolder), its file system can hold
// the key folder on Linux (KeyFolderLimit), each of the input files opens
// (CheckOpens), no container is there (unless
// force) and a serial can be read when binding; only then reads the signer's
// material with readMaterial, which may ask for a pass phrase, and checks
// that the key belongs to the certificate and the certificate has not
// expired (unless force). Throws Failure with the reason for the first that
// does not hold.
ContainerPlan PlanContainer(const std::string& folder, const std::function<SignerMaterial()>& readMaterial,
                            const CreateChoices& choices);

// The container on the folder's drive opened with password through the
// host's code, planned to be written again: the same certificate and key,
// bound as it was. Checks the folder as PlanContainer does (unless
// anyFolder), but not for an existing container. Throws Failure when there
// is no container, it does not open (with the reason the file shows), or its
// certificate or key does not read.
ContainerPlan PlanRewrite(const std::string& folder, const Base::SecureBytes& password, bool anyFolder,
                          std::int64_t now);

struct CreatedContainer {
    std::string containerFile;  // the file written
    bool replaced = false;      // a container was there and has been overwritten
};

// Writes the container of plan under password with ReplaceContainer: before
// it replaces anything it is read back from the device through the host's
// loading and signing code: the certificate must come back as written and a
// test text must sign and verify (an expired certificate must give the
// host's "err_no_after_crt" instead). The containers it replaces are
// overwritten, none is kept. Throws Failure for a password the drive cannot
// use (NewPasswordRefusal with a weak one accepted) or a read-back that
// fails, Platform::SystemError for a failed write; the previous container
// then stays. The password,
// key texts, plaintext and key PEM are wiped.
CreatedContainer WriteContainer(const ContainerPlan& plan, const Base::SecureBytes& password);

}  // namespace Tool
