#include "host/envelope.h"

#include <json-c/json.h>

#include <climits>
#include <cstring>
#include <optional>

#include "host/json_text.h"

namespace Host {
namespace {

// A member's value as the commands see it: a string as its characters (up to
// a zero byte), any other value as its serialised text, null as absent.
std::optional<std::string> ValueText(json_object* value) {
    if (value == nullptr) return std::nullopt;
    if (json_object_get_type(value) == json_type_string) return std::string(json_object_get_string(value));
    return JsonText(value);
}

// ValueText for "data", with a string's every byte, zeros included, so that
// a text holding a zero can be refused rather than signed up to its first zero.
std::optional<std::string> WholeValueText(json_object* value) {
    if (value != nullptr && json_object_get_type(value) == json_type_string) {
        return std::string(json_object_get_string(value), static_cast<std::size_t>(json_object_get_string_len(value)));
    }
    return ValueText(value);
}

// ValueText in self-wiping memory, for the password.
std::optional<Base::SecureBytes> SecretValueText(json_object* value) {
    if (value == nullptr) return std::nullopt;
    if (json_object_get_type(value) == json_type_string) {
        const char* text = json_object_get_string(value);
        return Base::SecureBytes(text, text + std::strlen(text));
    }
    return SecretJsonText(value);
}

void WipeZeroTerminated(char* text) {
    if (text != nullptr) Base::WipeMemory(text, std::strlen(text));
}

// Overwrites every text json-c holds for value and what it contains: string
// values, member names, and the source text it keeps beside a number with a
// fraction or an exponent (its userdata, json-c 0.16's json_object_new_double_s).
void WipeTexts(json_object* value) {
    switch (json_object_get_type(value)) {
        case json_type_string:
            // json-c hands the text out as const; the object owns it and is
            // about to be released.
            Base::WipeMemory(const_cast<char*>(json_object_get_string(value)),
                             static_cast<std::size_t>(json_object_get_string_len(value)));
            break;
        case json_type_double: WipeZeroTerminated(static_cast<char*>(json_object_get_userdata(value))); break;
        case json_type_object: {
            json_object_object_foreach(value, key, member) {
                WipeZeroTerminated(key);
                WipeTexts(member);
            }
            break;
        }
        case json_type_array:
            for (std::size_t index = 0; index < json_object_array_length(value); ++index) {
                WipeTexts(json_object_array_get_idx(value, index));
            }
            break;
        default: break;
    }
}

// ParsedRequest reads and wipes the tokener's buffer and parse stack (pb,
// stack, depth, max_depth and each level's current and obj_field_name),
// fields json-c's header marks as private, and relies on how json-c 0.16
// keeps texts (WipeTexts) and replaces a member given twice. All this was
// reviewed against json-c 0.16; any other version stops the build here until
// this code has been reviewed against it.
#if JSON_C_VERSION_NUM != ((0 << 16) | (16 << 8) | 0)
#error "json-c is not 0.16: review ParsedRequest's use of json_tokener's private fields, then update this check"
#endif

// A request parsed as json_tokener_parse parses it, with a tokener of our
// own so that json-c's copies of the text can be wiped: on release every
// text of the result, of a partial result left by an error, and the
// tokener's buffer are overwritten before json-c frees them, and so is the
// earlier value of a member given twice before json-c replaces it.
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
        Parse(text, length);
        if (json_tokener_get_error(tokener_) != json_tokener_success) Release(result_);
    }
    ~ParsedRequest() {
        Release(result_);
        if (tokener_ == nullptr) return;
        for (int level = 0; level <= tokener_->depth && level < tokener_->max_depth; ++level) {
            WipeTexts(tokener_->stack[level].current);
            WipeZeroTerminated(tokener_->stack[level].obj_field_name);
        }
        Base::WipeMemory(tokener_->pb->buf, static_cast<std::size_t>(tokener_->pb->size));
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

    // Parses the text and its terminating zero, as json_tokener_parse does,
    // in pieces that end after each ':'. json-c keeps the last value of a
    // key given twice and frees the earlier one as soon as the later value
    // has been read, which is never before the ':' ahead of it; between the
    // pieces, each earlier value under a name just read is wiped.
    void Parse(const char* text, std::size_t length) {
        const char* const end = text + length + 1;
        for (const char* piece = text; piece != end;) {
            const void* colon = std::memchr(piece, ':', static_cast<std::size_t>(end - piece));
            const char* const pieceEnd = colon != nullptr ? static_cast<const char*>(colon) + 1 : end;
            result_ = json_tokener_parse_ex(tokener_, piece, static_cast<int>(pieceEnd - piece));
            if (json_tokener_get_error(tokener_) != json_tokener_continue) return;
            WipeValuesAboutToBeReplaced();
            piece = pieceEnd;
        }
    }

    // Wipes the value of each object under construction whose name matches
    // the member name the tokener has just read for it: that value can only
    // be replaced, or released with the whole request when it is no JSON.
    void WipeValuesAboutToBeReplaced() {
        for (int level = 0; level <= tokener_->depth && level < tokener_->max_depth; ++level) {
            const json_tokener_srec& parsing = tokener_->stack[level];
            json_object* earlier = nullptr;
            if (parsing.obj_field_name != nullptr && json_object_is_type(parsing.current, json_type_object) &&
                json_object_object_get_ex(parsing.current, parsing.obj_field_name, &earlier)) {
                WipeTexts(earlier);
            }
        }
    }

    static void Release(json_object*& value) {
        WipeTexts(value);
        json_object_put(value);
        value = nullptr;
    }

    json_tokener* tokener_;
    json_object* result_ = nullptr;
};

// The envelope's members, by their keys.
enum class Field { ReqId, Password, Data, Command };

struct FieldName {
    const char* key;
    Field field;
};

constexpr FieldName kFields[] = {
    {"req_id", Field::ReqId},
    {"password", Field::Password},
    {"data", Field::Data},
    {"command", Field::Command},
};

// The field whose key equals key byte for byte, or nothing.
std::optional<Field> FieldNamed(const char* key) {
    for (const FieldName& entry : kFields) {
        if (std::strcmp(key, entry.key) == 0) return entry.field;
    }
    return std::nullopt;
}

}  // namespace

std::variant<Envelope, EnvelopeRefusal> ParseEnvelope(const char* requestText) {
    const ParsedRequest request(requestText);
    std::optional<std::string> reqId, data, command;
    std::optional<Base::SecureBytes> password;
    bool malformed = request.get() == nullptr || json_object_get_type(request.get()) != json_type_object;

    if (!malformed) {
        json_object_object_foreach(request.get(), key, value) {
            const std::optional<Field> field = FieldNamed(key);
            if (!field) {
                // Any further member with a value spoils the envelope; one
                // with a null value is as good as absent.
                if (value != nullptr) malformed = true;
                continue;
            }
            switch (*field) {
                case Field::ReqId: reqId = ValueText(value); break;
                case Field::Password: password = SecretValueText(value); break;
                case Field::Data: data = WholeValueText(value); break;
                case Field::Command: command = ValueText(value); break;
            }
        }
    }

    if (malformed || !reqId || !password || !data || !command) return EnvelopeRefusal{reqId.value_or("0")};
    return Envelope{std::move(*reqId), std::move(*password), std::move(*data), std::move(*command)};
}

}  // namespace Host
