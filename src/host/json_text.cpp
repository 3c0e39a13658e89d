#include "host/json_text.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace Host {
namespace {

// The serialiser writes straight into one text, std::string or self-wiping
// bytes, and builds no temporary texts on the way: the serialised form of a
// secret is never in memory that is freed unwiped.

template <class Text>
void Append(Text& text, const char* bytes, std::size_t length) {
    text.insert(text.end(), bytes, bytes + length);
}

template <class Text>
void Append(Text& text, const char* zeroTerminated) {
    Append(text, zeroTerminated, std::strlen(zeroTerminated));
}

// printf's text of number under format.
template <class Text, class Number>
void AppendFormatted(Text& text, const char* format, Number number) {
    const int length = std::snprintf(nullptr, 0, format, number);
    if (length <= 0) return;
    const std::size_t start = text.size();
    const std::size_t size = static_cast<std::size_t>(length) + 1;  // with the zero snprintf writes
    text.resize(start + size);
    std::snprintf(reinterpret_cast<char*>(text.data()) + start, size, format, number);
    text.resize(start + size - 1);
}

// The text of one string, quotes included: '"', '\' and '/' behind a
// backslash; \b \t \n \r; every other byte below 0x20 as \u00XX (lower-case
// hex); every other byte unchanged.
template <class Text>
void AppendQuoted(Text& text, const char* bytes, std::size_t length) {
    static const char kHexDigits[] = "0123456789abcdef";
    Append(text, "\"");
    // Bytes that need no escape go out in runs (a signature's hex is one run).
    std::size_t runStart = 0;
    for (std::size_t index = 0; index < length; ++index) {
        const unsigned char byte = static_cast<unsigned char>(bytes[index]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '/') continue;
        char escape[] = {'\\', static_cast<char>(byte), '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
        std::size_t escapeLength = 2;
        switch (byte) {
            case '"':
            case '\\':
            case '/': break;
            case '\b': escape[1] = 'b'; break;
            case '\t': escape[1] = 't'; break;
            case '\n': escape[1] = 'n'; break;
            case '\r': escape[1] = 'r'; break;
            default: escape[1] = 'u'; escapeLength = sizeof escape;
        }
        Append(text, bytes + runStart, index - runStart);
        Append(text, escape, escapeLength);
        runStart = index + 1;
    }
    Append(text, bytes + runStart, length - runStart);
    Append(text, "\"");
}

// A member of an object is ' "key": value', with a "," before all but the
// first; this writes all but the value.
template <class Text>
void AppendMemberKey(Text& text, bool first, const char* key, std::size_t keyLength) {
    Append(text, first ? " " : ", ");
    AppendQuoted(text, key, keyLength);
    Append(text, ": ");
}

template <class Text>
void AppendValue(Text& text, const json_object* value);

template <class Text>
void AppendObject(Text& text, const json_object* object) {
    Append(text, "{");
    bool first = true;
    // json-c's iteration macro takes a non-const object; it does not modify it.
    json_object_object_foreach(const_cast<json_object*>(object), key, member) {
        AppendMemberKey(text, first, key, std::strlen(key));
        AppendValue(text, member);
        first = false;
    }
    Append(text, " }");
}

template <class Text>
void AppendArray(Text& text, const json_object* array) {
    const std::size_t count = json_object_array_length(array);
    if (count == 0) {
        Append(text, "[ ]");
        return;
    }
    Append(text, "[");
    for (std::size_t index = 0; index < count; ++index) {
        Append(text, index == 0 ? " " : ", ");
        AppendValue(text, json_object_array_get_idx(array, index));
    }
    Append(text, " ]");
}

template <class Text>
void AppendValue(Text& text, const json_object* value) {
    switch (json_object_get_type(value)) {
        case json_type_null: Append(text, "null"); return;
        case json_type_boolean: Append(text, json_object_get_boolean(value) ? "true" : "false"); return;
        case json_type_int: AppendFormatted(text, "%" PRId64, json_object_get_int64(value)); return;
        case json_type_double: AppendFormatted(text, "%lf", json_object_get_double(value)); return;
        case json_type_string:
            AppendQuoted(text, json_object_get_string(const_cast<json_object*>(value)),
                         static_cast<std::size_t>(json_object_get_string_len(value)));
            return;
        case json_type_array: AppendArray(text, value); return;
        case json_type_object: AppendObject(text, value); return;
    }
    Append(text, "null");
}

}  // namespace

std::string JsonText(const StringMembers& members) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : members) {
        AppendMemberKey(text, first, key.data(), key.size());
        AppendQuoted(text, value.data(), value.size());
        first = false;
    }
    Append(text, " }");
    return text;
}

std::string JsonText(const json_object* value) {
    std::string text;
    AppendValue(text, value);
    return text;
}

Base::SecureBytes SecretJsonText(const json_object* value) {
    Base::SecureBytes text;
    AppendValue(text, value);
    return text;
}

}  // namespace Host
