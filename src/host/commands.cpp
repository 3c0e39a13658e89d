#include "host/commands.h"

#include <new>
#include <optional>

#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "crypto/cert_info.h"
#include "crypto/openssl_init.h"

namespace Host {
namespace {

// Starts OpenSSL for a command that opens the container; "version", "state"
// and the requests that find no key drive never pay for its start. It fails
// only when memory runs out, which the host's entry point answers.
void StartOpenSsl() {
    if (!Crypto::InitOpenSsl()) throw std::bad_alloc();
}

Reply Version(const Envelope& envelope, Platform::DriveAccess& /*drives*/) {
    return StatusReply(kHostVersion, envelope.reqId, ResultCode::Ok);
}

// Tells whether a key drive is there; the container is not opened.
Reply State(const Envelope& envelope, Platform::DriveAccess& drives) {
    const bool found = Container::FindKeyDrive(drives).has_value();
    return StatusReply("", envelope.reqId, found ? ResultCode::Ok : ResultCode::NoStorage);
}

// The certificate of the key drive's container. Its success reply is the
// one without "p7s" and "code".
Reply Info(const Envelope& envelope, Platform::DriveAccess& drives) {
    const std::optional<Container::KeyDrive> keyDrive = Container::FindKeyDrive(drives);
    if (!keyDrive) return StatusReply("", envelope.reqId, ResultCode::NoStorage);
    StartOpenSsl();
    const std::optional<std::string> certificate =
        Container::Storage(drives, *keyDrive).ReadCertificate(envelope.password);
    const std::optional<Crypto::CertInfo> info =
        certificate ? Crypto::ReadCertInfo(certificate->c_str()) : std::nullopt;
    if (!info) return StatusReply("", envelope.reqId, ResultCode::NoPass);
    return {{"algoritm", info->algorithm},  {"issuer", info->issuer}, {"notafter", info->notAfter},
            {"notbefore", info->notBefore}, {"serial", info->serial}, {"subj", info->subject},
            {"req_id", envelope.reqId}};
}

// A signature over "data" with the key of the key drive's container.
Reply SignData(const Envelope& envelope, Platform::DriveAccess& drives) {
    // A signature over the text up to a zero would prove less than the
    // caller sent (and saw), so such a text is not signed at all.
    if (envelope.data.find('\0') != std::string::npos) return StatusReply("", envelope.reqId, ResultCode::NoStruct);
    const std::optional<Container::KeyDrive> keyDrive = Container::FindKeyDrive(drives);
    if (!keyDrive) return StatusReply("", envelope.reqId, ResultCode::NoStorage);
    StartOpenSsl();
    const Container::SignOutcome outcome = Container::Storage(drives, *keyDrive).Sign(envelope.password, envelope.data);
    const std::string* signature = std::get_if<std::string>(&outcome);
    return StatusReply(signature != nullptr ? *signature : "", envelope.reqId, SignCode(outcome));
}

struct CommandEntry {
    const char* name;
    Command run;
};

constexpr CommandEntry kCommands[] = {
    {"version", Version},
    {"state", State},
    {"info", Info},
    {"sign", SignData},
};

}  // namespace

Command CommandNamed(const std::string& name) {
    for (const CommandEntry& entry : kCommands) {
        if (name == entry.name) return entry.run;
    }
    return nullptr;
}

Reply StatusReply(const std::string& p7s, const std::string& reqId, ResultCode code) {
    return {{"p7s", p7s}, {"req_id", reqId}, {"code", WireText(code)}};
}

}  // namespace Host
