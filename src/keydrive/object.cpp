#include "keydrive/object.h"

#include <cstdio>
#include <stdexcept>

namespace Container {
namespace {

// "%f" prints every integer digit (1e308 has 309 of them), so the length is
// measured first and the text formatted into exactly that much room.
std::string FormattedDouble(double value) {
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length < 0) throw std::runtime_error("cannot format a double value");
    std::string formatted(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(formatted.data(), formatted.size(), "%f", value);
    formatted.resize(static_cast<std::size_t>(length));
    return formatted;
}

struct TextForm {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(const Object::Text& bytes) const { return std::string(bytes.begin(), bytes.end()); }
    std::string operator()(bool value) const { return value ? "1" : "0"; }
    std::string operator()(double value) const { return FormattedDouble(value); }
    std::string operator()(std::int32_t value) const { return std::to_string(value); }
};

}  // namespace

// The copy is made before the old value goes, so a copy that throws leaves
// the old value as it was.
void Object::SetString(std::string_view bytes) { value_ = Text(bytes.begin(), bytes.end()); }

void Object::SetBoolean(bool value) { value_.emplace<bool>(value); }

void Object::SetDouble(double value) { value_.emplace<double>(value); }

void Object::SetInteger(std::int32_t value) { value_.emplace<std::int32_t>(value); }

void Object::GetString(Text& out) const {
    if (const Text* bytes = std::get_if<Text>(&value_)) out = *bytes;
}

std::string Object::ToString() const { return std::visit(TextForm{}, value_); }

Object::Type Object::GetType() const noexcept {
    static constexpr Type kTypes[] = {None, String, Boolean, Double, Integer};
    static_assert(sizeof kTypes / sizeof kTypes[0] == std::variant_size_v<Value>);
    return kTypes[value_.index()];
}

}  // namespace Container
