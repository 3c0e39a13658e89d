#include "keydrive/tree_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Container {

namespace {

// The deepest nesting ReadNode accepts, the top node counting as level 1.
// Reading, copying and destroying a tree each recurse once per level, so the
// bound keeps all three far inside any thread's stack; real containers are
// two or three levels deep.
constexpr int kMaxNodeDepth = 64;

// The fewest bytes one list item can occupy: an attribute is at least a name
// length and a type byte, a node at least a name length and two counts.
constexpr std::size_t kMinAttributeBytes = 4 + 1;
constexpr std::size_t kMinNodeBytes = 4 + 4 + 4;

[[noreturn]] void Malformed(const std::string& cause) {
    throw MalformedPlaintext("malformed container plaintext: " + cause);
}

std::int32_t ReadInt32(Base::ByteReader& input, const char* field) {
    std::int32_t value = 0;
    if (!input.ReadInt32Le(value)) Malformed(std::string("ends inside the ") + field);
    return value;
}

std::uint8_t ReadByte(Base::ByteReader& input, const char* field) {
    std::uint8_t value = 0;
    if (!input.ReadUint8(value)) Malformed(std::string("ends inside the ") + field);
    return value;
}

double ReadDouble(Base::ByteReader& input, const char* field) {
    double value = 0;
    if (!input.ReadFloat64Le(value)) Malformed(std::string("ends inside the ") + field);
    return value;
}

// Reads a counted string: a signed 32-bit length, then that many bytes. The
// view points into the input, so a value is copied only into the self-wiping
// memory of its Object.
std::string_view ReadCounted(Base::ByteReader& input, const char* field) {
    const std::int32_t length = ReadInt32(input, field);
    if (length < 0) Malformed(std::string("negative length of the ") + field);
    const unsigned char* bytes = input.Take(static_cast<std::size_t>(length));
    if (bytes == nullptr) Malformed(std::string("ends inside the ") + field);
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

// A counted string that is a name, not a value.
std::string ReadString(Base::ByteReader& input, const char* field) { return std::string(ReadCounted(input, field)); }

// Reads a list's count; zero or negative is an empty list. A count that the
// remaining bytes cannot hold even with items of minimumItemBytes each is
// rejected before anything is allocated or looped over.
std::size_t ReadCount(Base::ByteReader& input, const char* field, std::size_t minimumItemBytes) {
    const std::int32_t count = ReadInt32(input, field);
    if (count <= 0) return 0;
    if (static_cast<std::size_t>(count) > input.Remaining() / minimumItemBytes) {
        Malformed(std::string("the ") + field + " exceeds what the remaining bytes can hold");
    }
    return static_cast<std::size_t>(count);
}

void ReadAttribute(Node& node, Base::ByteReader& input) {
    std::string name = ReadString(input, "attribute name");
    Object value;
    switch (ReadByte(input, "attribute type")) {
        case Object::String: value.SetString(ReadCounted(input, "string value")); break;
        case Object::Boolean: value.SetBoolean(ReadByte(input, "boolean value") != 0); break;
        case Object::Double: value.SetDouble(ReadDouble(input, "double value")); break;
        case Object::Integer: value.SetInteger(ReadInt32(input, "integer value")); break;
        default:  // every other type byte is a None value without payload
            break;
    }
    node.InsertAttribute(std::move(name), std::move(value));
}

Node ReadNodeAtDepth(Base::ByteReader& input, int depth) {
    if (depth > kMaxNodeDepth) {
        Malformed("nodes nested deeper than " + std::to_string(kMaxNodeDepth) + " levels");
    }
    Node node(ReadString(input, "node name"));
    const std::size_t attributeCount = ReadCount(input, "attribute count", kMinAttributeBytes);
    for (std::size_t index = 0; index < attributeCount; ++index) ReadAttribute(node, input);
    const std::size_t childCount = ReadCount(input, "child count", kMinNodeBytes);
    for (std::size_t index = 0; index < childCount; ++index) {
        node.AppendChild(ReadNodeAtDepth(input, depth + 1));
    }
    return node;
}

void WriteInt32(Base::SecureBytes& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(bits >> shift));
    }
}

void WriteCount(Base::SecureBytes& out, std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too long for a container plaintext's 32-bit count");
    }
    WriteInt32(out, static_cast<std::int32_t>(count));
}

// Writes a counted string, a name or a value: its length, then its bytes.
template <class Bytes>
void WriteString(Base::SecureBytes& out, const Bytes& bytes) {
    WriteCount(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void WriteDouble(Base::SecureBytes& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<unsigned char>(bits >> shift));
    }
}

// Writes the payload of a value: none for None, the value itself for the others.
struct PayloadWriter {
    Base::SecureBytes& out;

    void operator()(std::monostate) const {}
    void operator()(const Object::Text& bytes) const { WriteString(out, bytes); }
    void operator()(bool value) const { out.push_back(value ? 1 : 0); }
    void operator()(double value) const { WriteDouble(out, value); }
    void operator()(std::int32_t value) const { WriteInt32(out, value); }
};

void WriteNodeTo(Base::SecureBytes& out, const Node& node) {
    WriteString(out, node.Name());

    std::vector<const Node::AttributeMap::value_type*> attributes;
    attributes.reserve(node.Attributes().size());
    for (const auto& entry : node.Attributes()) attributes.push_back(&entry);
    std::sort(attributes.begin(), attributes.end(),
              [](const auto* left, const auto* right) { return left->first < right->first; });

    WriteCount(out, attributes.size());
    for (const auto* entry : attributes) {
        WriteString(out, entry->first);
        out.push_back(entry->second.GetType());
        std::visit(PayloadWriter{out}, entry->second.GetValue());
    }
    WriteCount(out, node.Children().size());
    for (const Node& child : node.Children()) WriteNodeTo(out, child);
}

}  // namespace

Node ReadNode(Base::ByteReader& input) { return ReadNodeAtDepth(input, 1); }

Base::SecureBytes WriteNode(const Node& node) {
    Base::SecureBytes out;
    WriteNodeTo(out, node);
    return out;
}

}  // namespace Container
