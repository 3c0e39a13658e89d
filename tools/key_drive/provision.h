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
#include "key_drive/signer_material.h"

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

// Checks, in this order, that the folder exists, the host looks there
// (WhyHostDoesNotLook; unless anyFolder), its file system can hold
// the key folder on Linux (KeyFolderLimit), each of the input files opens
// (CheckOpens), no container is there (unless
// force) and a serial can be read when binding; only then reads the signer's
// material with readMaterial, which may ask for a pass phrase, and checks
// that the key belongs to the certificate and the certificate has not
// expired (unless force). Throws Failure with the reason for the first that
// does not hold. A container under the second name is left in place by a
// forced write: the host looks for the first name first, so it is no longer
// used.
ContainerPlan PlanContainer(const std::string& folder, const std::function<SignerMaterial()>& readMaterial,
                            const CreateChoices& choices);

struct CreatedContainer {
    std::string containerFile;  // the file written
    std::string backupFile;     // the copy of the container it replaced; empty when none
};

// Writes the container of plan under password, atomically, and reads it back
// through the host's loading and signing code: the certificate must come
// back as written and a test text must sign and verify (an expired
// certificate must give the host's "err_no_after_crt" instead). Throws
// Failure for an empty password or one with a zero byte, a failed write
// (the previous container stays), or a read-back that fails. The password,
// key texts, plaintext and key PEM are wiped.
CreatedContainer WriteContainer(const ContainerPlan& plan, const Base::SecureBytes& password);

}  // namespace Tool
