#pragma once
// One typed attribute value of a container node. The value is turned into
// text once, when it is set; afterwards only that text and the type code
// are kept.

#include <cstdint>
#include <string>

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

    // An empty None value.
    Object() = default;
    Object(const Object&) = default;
    Object(Object&&) noexcept = default;
    Object& operator=(const Object&) = default;
    Object& operator=(Object&&) noexcept = default;
    // Wipes the text: a container's values include its private key.
    virtual ~Object();

    // Makes a String value holding bytes unchanged (any byte may occur).
    void SetString(std::string bytes);
    // Makes a Boolean value with the text "1" or "0".
    void SetBoolean(bool value);
    // Makes a Double value whose text is the printf "%f" form of value,
    // complete however many integer digits it has (never an exponent).
    void SetDouble(double value);
    // Makes an Integer value whose text is its signed decimal form.
    void SetInteger(std::int32_t value);

    // For a String value assigns the text to out; for every other type
    // leaves out exactly as it was.
    void GetString(std::string& out) const;

    // Returns a copy of the text form. For String values these are the bytes
    // unchanged; the other types return their text as set ("1", "1.500000",
    // "-7", or empty for None), without any type marker.
    virtual std::string ToString() const;

    const std::string& Text() const noexcept { return text; }
    Type GetType() const noexcept { return type; }

private:
    std::string text;
    Type type = None;
};

}  // namespace Container
