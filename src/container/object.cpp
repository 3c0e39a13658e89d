#include "container/object.h"

#include "platform/secure_memory.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace Container {

Object::~Object() { Platform::WipeString(text); }

void Object::SetString(std::string bytes) {
    text = std::move(bytes);
    type = String;
}

void Object::SetBoolean(bool value) {
    text = value ? "1" : "0";
    type = Boolean;
}

void Object::SetDouble(double value) {
    // "%f" prints every integer digit (1e308 has 309 of them), so the length
    // is measured first and the text formatted into exactly that much room.
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length < 0) throw std::runtime_error("cannot format a double value");
    std::string formatted(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(formatted.data(), formatted.size(), "%f", value);
    formatted.resize(static_cast<std::size_t>(length));
    text = std::move(formatted);
    type = Double;
}

void Object::SetInteger(std::int32_t value) {
    text = std::to_string(value);
    type = Integer;
}

void Object::GetString(std::string& out) const {
    if (type == String) out = text;
}

std::string Object::ToString() const {
    return text;
}

}  // namespace Container
