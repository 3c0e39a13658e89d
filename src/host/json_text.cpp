#include "host/json_text.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cstdio>

namespace Host {
namespace {

std::string FormattedDouble(double value) {
    const int length = std::snprintf(nullptr, 0, "%lf", value);
    if (length <= 0) return "";
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%lf", value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// An object's text is "{", then ' "key": value' for each member with a ","
// before all but the first, then " }".
void AppendMember(std::string& objectText, const char* key, std::size_t keyLength, const std::string& valueText) {
    objectText += objectText.size() == 1 ? " " : ", ";
    objectText += JsonQuoted(key, keyLength);
    objectText += ": ";
    objectText += valueText;
}

std::string ObjectText(const json_object* object) {
    std::string text = "{";
    // json-c's iteration macro takes a non-const object; it does not modify it.
    json_object_object_foreach(const_cast<json_object*>(object), key, member) {
        AppendMember(text, key, std::char_traits<char>::length(key), JsonText(member));
    }
    return text + " }";
}

std::string ArrayText(const json_object* array) {
    const std::size_t count = json_object_array_length(array);
    if (count == 0) return "[ ]";
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index) {
        text += index == 0 ? " " : ", ";
        text += JsonText(json_object_array_get_idx(array, index));
    }
    return text + " ]";
}

}  // namespace

std::string JsonQuoted(const char* bytes, std::size_t length) {
    static const char kHexDigits[] = "0123456789abcdef";
    std::string text = "\"";
    for (std::size_t index = 0; index < length; ++index) {
        const unsigned char byte = static_cast<unsigned char>(bytes[index]);
        switch (byte) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '/': text += "\\/"; break;
            case '\b': text += "\\b"; break;
            case '\t': text += "\\t"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            default:
                if (byte < 0x20) {
                    text += "\\u00";
                    text += kHexDigits[byte >> 4];
                    text += kHexDigits[byte & 0x0F];
                } else {
                    text += static_cast<char>(byte);
                }
        }
    }
    return text + "\"";
}

std::string JsonText(const StringMembers& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        AppendMember(text, key.data(), key.size(), JsonQuoted(value.data(), value.size()));
    }
    return text + " }";
}

std::string JsonText(const json_object* value) {
    switch (json_object_get_type(value)) {
        case json_type_null:
            return "null";
        case json_type_boolean:
            return json_object_get_boolean(value) ? "true" : "false";
        case json_type_int: {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%" PRId64, json_object_get_int64(value));
            return digits;
        }
        case json_type_double:
            return FormattedDouble(json_object_get_double(value));
        case json_type_string:
            return JsonQuoted(json_object_get_string(const_cast<json_object*>(value)),
                              static_cast<std::size_t>(json_object_get_string_len(value)));
        case json_type_array:
            return ArrayText(value);
        case json_type_object:
            return ObjectText(value);
    }
    return "null";
}

}  // namespace Host
