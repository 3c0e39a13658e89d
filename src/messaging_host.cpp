/*
 * Turns one JSON request text into one JSON reply text. ProcessRequest checks the envelope of four
 * fields, Dispatch picks the command, and the handlers locate the key drive, open its container
 * through Storage and write reply members into the single response object the host keeps for its
 * lifetime. FindKeyDrive must succeed before CommandInfo or CommandSign runs, since both read the
 * drive letter and container kind it stores.
 */
#include "messaging_host.h"

#include <json-c/json.h>

#include <optional>

#include "container/key_drive.h"
#include "container/storage.h"
#include "json_text.h"
#include "keywords.h"
#include "platform/secure_memory.h"
#include "sign/cert_info.h"
#include "sign/result_code.h"

namespace {

// A member's value as the commands see it: a string as its characters (up to
// a zero byte), any other value as its serialised text, null as absent.
std::optional<std::string> ValueText(json_object* value) {
    // A JSON null reaches here as a null pointer, so that member counts as absent rather than as
    // text.
    if (value == nullptr) return std::nullopt;
    if (json_object_get_type(value) == json_type_string) return std::string(json_object_get_string(value));
    // A number or other non-string value is accepted as its serialised text instead of being
    // rejected, so a numeric req_id still gets echoed.
    return JsonText(value);
}

}  // namespace

// The response object is created once and reused: each reply sets its members by name over
// whatever earlier replies left in it.
MessagingHost::MessagingHost(Platform::DriveAccess& drives) : drives_(drives), response(json_object_new_object()) {}

MessagingHost::~MessagingHost() = default;

std::string MessagingHost::ProcessRequest(const char* requestText) {
    const JsonOwned request(json_tokener_parse(requestText));
    std::optional<std::string> reqId, password, data, command;
    // Unparsable text, and a top-level value that is not an object such as an array, are malformed
    // from the start, and the member loop is skipped.
    bool malformed = request == nullptr || json_object_get_type(request.get()) != json_type_object;

    if (!malformed) {
        json_object_object_foreach(request.get(), key, value) {
            std::optional<std::string> text = ValueText(value);
            switch (LookupKeyword(key, FieldTable)) {
                case KeywordCode::kReqId: reqId = std::move(text); break;
                case KeywordCode::kPassword: password = std::move(text); break;
                case KeywordCode::kData: data = std::move(text); break;
                case KeywordCode::kCommand: command = std::move(text); break;
                default:
                    // Any further member with a value spoils the envelope;
                    // one with a null value is as good as absent.
                    if (text) malformed = true;
            }
        }
    }

    // All four fields must be present. A missing req_id is answered as "0", and a present one is
    // echoed even when the envelope is rejected.
    if (malformed || !reqId || !password || !data || !command) {
        SetReply("", reqId.value_or("0"), ResultCode::kNoStruct);
    } else {
        Dispatch(*reqId, *password, *data, *command);
    }
    // The password is wiped on every path, rejected envelopes included, before the reply text is
    // built and returned.
    if (password) Platform::WipeString(*password);
    return ResponseText();
}

// Used when no request text could be read at all, so there is no req_id to echo.
std::string MessagingHost::ReplyUnreadable() {
    SetReply("", "0", ResultCode::kNoStruct);
    return ResponseText();
}

void MessagingHost::Dispatch(const std::string& reqId, const std::string& password, const std::string& data,
                             const std::string& command) {
    switch (LookupKeyword(command.c_str(), CommandTable)) {
        case KeywordCode::kVersion:
            // The version string travels in the p7s member.
            SetReply(kHostVersion, reqId, ResultCode::kOk);
            break;
        case KeywordCode::kState:
            // state only reports whether a key drive is present; it neither opens the container
            // nor uses the password.
            SetReply("", reqId, FindKeyDrive() ? ResultCode::kOk : ResultCode::kNoStorage);
            break;
        case KeywordCode::kInfo:
            if (FindKeyDrive()) {
                CommandInfo(password, reqId);
            } else {
                SetReply("", reqId, ResultCode::kNoStorage);
            }
            break;
        case KeywordCode::kSign:
            if (FindKeyDrive()) {
                CommandSign(password, data, reqId);
            } else {
                SetReply("", reqId, ResultCode::kNoStorage);
            }
            break;
        default:
            // An unknown command gets the same code as a malformed envelope.
            SetReply("", reqId, ResultCode::kNoStruct);
    }
}

void MessagingHost::SetReply(const std::string& p7s, const std::string& reqId, const std::string& code) {
    AddMember("p7s", p7s);
    AddMember("req_id", reqId);
    AddMember("code", code);
}

bool MessagingHost::FindKeyDrive() {
    // Reset first, so a failed search leaves no letter from an earlier request. containerKind
    // keeps its old value then, but it is only read after a successful search.
    keyDriveLetter = '0';
    const std::optional<Container::KeyDrive> keyDrive = Container::LocateKeyDrive(drives_);
    if (!keyDrive) return false;
    keyDriveLetter = keyDrive->letter;
    containerKind = keyDrive->containerKind;
    return true;
}

void MessagingHost::CommandInfo(const std::string& password, const std::string& reqId) {
    Container::Storage storage(drives_);
    std::string certificate;
    Sign::CertInfo info;
    // A wrong password, an unreadable container and a certificate that ReadCertInfo cannot parse
    // all give the same kNoPass reply.
    if (!storage.ReadCertificate(Container::ContainerPath(keyDriveLetter, containerKind), password, certificate) ||
        !Sign::ReadCertInfo(certificate.c_str(), info)) {
        SetReply("", reqId, ResultCode::kNoPass);
        return;
    }
    // On success the certificate fields are added one by one; SetReply is not called, so this path
    // sets no p7s or code member itself.
    AddMember("algoritm", info.algorithm);
    AddMember("issuer", info.issuer);
    AddMember("notafter", info.notAfter);
    AddMember("notbefore", info.notBefore);
    AddMember("serial", info.serial);
    AddMember("subj", info.subject);
    AddMember("req_id", reqId);
}

void MessagingHost::CommandSign(const std::string& password, const std::string& data, const std::string& reqId) {
    Container::Storage storage(drives_);
    const Sign::ResultText result =
        storage.Sign(Container::ContainerPath(keyDriveLetter, containerKind), password, data);
    // On failure result.text carries a result code instead of a signature, so it goes into the
    // code member with an empty p7s.
    if (result.success) {
        SetReply(result.text, reqId, ResultCode::kOk);
    } else {
        SetReply("", reqId, result.text);
    }
}

void MessagingHost::AddMember(const char* key, const std::string& value) {
    json_object_object_del(response.get(), key);
    // The length is passed explicitly, so zero bytes inside the value are kept rather than ending
    // the string.
    json_object_object_add(response.get(), key, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

// Serialises whatever members the response object holds at this point.
std::string MessagingHost::ResponseText() const { return JsonText(response.get()); }
