#pragma once
// One typed attribute value of a container node, held as the value it is: a
// byte string, a boolean, a binary64 number or a 32-bit integer, or none.
// A container's byte strings include its private key, so they live in memory
// that wipes itself: whatever replaces, copies over, moves over or destroys a
// value leaves none of its bytes in freed memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/secure_memory.h"

namespace Container {

class Object {
public:
    // The codes are the type bytes of the container plaintext format.
    enum Type : std::uint8_t {
        None = 0,
        String = 1,
        Boolean = 2,
        Double = 5,
        Integer = 6,
    };

    // The bytes of a String value (any byte may occur).
    using Text = Base::SecureBytes;

    // The value, its alternatives in the order of the Type it stands for:
    // None, String, Boolean, Double, Integer.
    using Value = std::variant<std::monostate, Text, bool, double, std::int32_t>;

    // An empty None value.
    Object() = default;

    // Each setter replaces the value, whatever it was. SetString copies the
    // bytes into the value's own memory.
    void SetString(std::string_view bytes);
    void SetBoolean(bool value);
    void SetDouble(double value);
    void SetInteger(std::int32_t value);

    // For a String value assigns its bytes to out; for every other type
    // leaves out exactly as it was.
    void GetString(Text& out) const;

    // The value's text form. A String value gives its bytes unchanged; the
    // others "1" or "0", the printf "%f" form (complete however many integer
    // digits it has, never an exponent), signed decimal, or empty for None,
    // without any type marker. The text is an ordinary string, for values
    // that are no secret (the certificate); a secret is read with GetString.
    std::string ToString() const;

    Type GetType() const noexcept;
    const Value& GetValue() const noexcept { return value_; }

private:
    Value value_;
};

}  // namespace Container
