#include "host/messaging_host.h"

#include <json-c/json.h>

#include <climits>
#include <cstring>
#include <optional>

#include "container/key_drive.h"
#include "container/storage.h"
#include "host/json_text.h"
#include "host/keywords.h"
#include "platform/secure_memory.h"
#include "sign/cert_info.h"
#include "sign/result_code.h"

namespace {

// A member's value as the commands see it: a string as its characters (up to
// a zero byte), any other value as its serialised text, null as absent.
std::optional<std::string> ValueText(json_object* value) {
    if (value == nullptr) return std::nullopt;
    if (json_object_get_type(value) == json_type_string) return std::string(json_object_get_string(value));
    return JsonText(value);
}

// ValueText in self-wiping memory, for the password.
std::optional<Platform::SecureBytes> SecretValueText(json_object* value) {
    if (value == nullptr) return std::nullopt;
    if (json_object_get_type(value) == json_type_string) {
        const char* text = json_object_get_string(value);
        return Platform::SecureBytes(text, text + std::strlen(text));
    }
    std::string text = JsonText(value);
    const Platform::WipeStringOnExit wipeText(text);
    return Platform::ToSecureBytes(text);
}

// Overwrites the characters of every string value in value and below it.
void WipeStringValues(json_object* value) {
    switch (json_object_get_type(value)) {
        case json_type_string:
            // json-c hands the text out as const; the object owns it and is
            // about to be released.
            Platform::WipeMemory(const_cast<char*>(json_object_get_string(value)),
                                 static_cast<std::size_t>(json_object_get_string_len(value)));
            break;
        case json_type_object: {
            json_object_object_foreach(value, key, member) {
                static_cast<void>(key);
                WipeStringValues(member);
            }
            break;
        }
        case json_type_array:
            for (std::size_t index = 0; index < json_object_array_length(value); ++index) {
                WipeStringValues(json_object_array_get_idx(value, index));
            }
            break;
        default:
            break;
    }
}

// A request parsed as json_tokener_parse parses it, with a tokener of our
// own so that json-c's copies of the text can be wiped: on release every
// string value of the result, of a partial result left by an error, and the
// tokener's buffer are overwritten before json-c frees them.
class ParsedRequest {
public:
    explicit ParsedRequest(const char* text) : tokener_(json_tokener_new()) {
        if (tokener_ == nullptr) return;
        // The buffer holds each string while it is scanned. Made larger than
        // the whole text up front, it never grows: growing reallocates, which
        // frees the old block with part of the text in it.
        const std::size_t length = std::strlen(text);
        if (length > INT_MAX - kBufferSlack ||
            printbuf_memset(tokener_->pb, 0, 0, static_cast<int>(length + kBufferSlack)) < 0) {
            return;
        }
        printbuf_reset(tokener_->pb);
        result_ = json_tokener_parse_ex(tokener_, text, -1);
        if (json_tokener_get_error(tokener_) != json_tokener_success) Release(result_);
    }
    ~ParsedRequest() {
        Release(result_);
        if (tokener_ == nullptr) return;
        for (int level = 0; level <= tokener_->depth && level < tokener_->max_depth; ++level) {
            WipeStringValues(tokener_->stack[level].current);
        }
        Platform::WipeMemory(tokener_->pb->buf, static_cast<std::size_t>(tokener_->pb->size));
        json_tokener_free(tokener_);
    }
    ParsedRequest(const ParsedRequest&) = delete;
    ParsedRequest& operator=(const ParsedRequest&) = delete;

    // The parsed value; null when the text is not JSON.
    json_object* get() const { return result_; }

private:
    // Room beyond the text's length: json-c grows the buffer as soon as an
    // append would leave it less than one byte to spare.
    static constexpr std::size_t kBufferSlack = 16;

    static void Release(json_object*& value) {
        WipeStringValues(value);
        json_object_put(value);
        value = nullptr;
    }

    json_tokener* tokener_;
    json_object* result_ = nullptr;
};

}  // namespace

MessagingHost::MessagingHost(Platform::DriveAccess& drives) : drives_(drives), response(json_object_new_object()) {}

MessagingHost::~MessagingHost() = default;

std::string MessagingHost::ProcessRequest(const char* requestText) {
    const ParsedRequest request(requestText);
    std::optional<std::string> reqId, data, command;
    std::optional<Platform::SecureBytes> password;
    bool malformed = request.get() == nullptr || json_object_get_type(request.get()) != json_type_object;

    if (!malformed) {
        json_object_object_foreach(request.get(), key, value) {
            switch (LookupKeyword(key, FieldTable)) {
                case KeywordCode::kReqId: reqId = ValueText(value); break;
                case KeywordCode::kPassword: password = SecretValueText(value); break;
                case KeywordCode::kData: data = ValueText(value); break;
                case KeywordCode::kCommand: command = ValueText(value); break;
                default:
                    // Any further member with a value spoils the envelope;
                    // one with a null value is as good as absent.
                    if (value != nullptr) malformed = true;
            }
        }
    }

    if (malformed || !reqId || !password || !data || !command) {
        SetReply("", reqId.value_or("0"), ResultCode::kNoStruct);
    } else {
        Dispatch(*reqId, *password, *data, *command);
    }
    return ResponseText();
}

std::string MessagingHost::ReplyUnreadable() {
    SetReply("", "0", ResultCode::kNoStruct);
    return ResponseText();
}

void MessagingHost::Dispatch(const std::string& reqId, const Platform::SecureBytes& password, const std::string& data,
                             const std::string& command) {
    switch (LookupKeyword(command.c_str(), CommandTable)) {
        case KeywordCode::kVersion:
            SetReply(kHostVersion, reqId, ResultCode::kOk);
            break;
        case KeywordCode::kState:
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
            SetReply("", reqId, ResultCode::kNoStruct);
    }
}

void MessagingHost::SetReply(const std::string& p7s, const std::string& reqId, const std::string& code) {
    AddMember("p7s", p7s);
    AddMember("req_id", reqId);
    AddMember("code", code);
}

bool MessagingHost::FindKeyDrive() {
    keyDriveLetter = '0';
    const std::optional<Container::KeyDrive> keyDrive = Container::FindKeyDrive(drives_);
    if (!keyDrive) return false;
    keyDriveLetter = keyDrive->keyDriveLetter;
    containerKind = keyDrive->containerKind;
    return true;
}

void MessagingHost::CommandInfo(const Platform::SecureBytes& password, const std::string& reqId) {
    Container::Storage storage(drives_);
    std::string certificate;
    Sign::CertInfo info;
    if (!storage.ReadCertificate({keyDriveLetter, containerKind}, password, certificate) ||
        !Sign::ReadCertInfo(certificate.c_str(), info)) {
        SetReply("", reqId, ResultCode::kNoPass);
        return;
    }
    AddMember("algoritm", info.algorithm);
    AddMember("issuer", info.issuer);
    AddMember("notafter", info.notAfter);
    AddMember("notbefore", info.notBefore);
    AddMember("serial", info.serial);
    AddMember("subj", info.subject);
    AddMember("req_id", reqId);
}

void MessagingHost::CommandSign(const Platform::SecureBytes& password, const std::string& data,
                                const std::string& reqId) {
    Container::Storage storage(drives_);
    const Sign::ResultText result =
        storage.Sign({keyDriveLetter, containerKind}, password, data);
    if (result.success) {
        SetReply(result.text, reqId, ResultCode::kOk);
    } else {
        SetReply("", reqId, result.text);
    }
}

void MessagingHost::AddMember(const char* key, const std::string& value) {
    json_object_object_del(response.get(), key);
    json_object_object_add(response.get(), key, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

std::string MessagingHost::ResponseText() const { return JsonText(response.get()); }
