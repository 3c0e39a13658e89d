#pragma once
// The binary form of a container's node tree (its decrypted plaintext):
// depth-first, length-prefixed strings, little-endian 32-bit counts, typed
// attribute payloads, no header and no padding.

#include <stdexcept>

#include "base/byte_reader.h"
#include "keydrive/node.h"
#include "base/secure_memory.h"

namespace Container {

// Raised by ReadNode for bytes that are not a node tree; the message names
// the cause (which field the bytes end inside, a negative length, a count
// the remaining bytes cannot hold, nesting too deep).
class MalformedPlaintext : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one node with all its descendants from the front of input and leaves
// input positioned right after it (trailing bytes stay unread). Zero or
// negative counts mean empty lists; a type byte other than 1, 2, 5 and 6
// gives a None value with no payload; of several attributes with one name
// the first is kept. Throws MalformedPlaintext for malformed input, and lets
// std::bad_alloc and std::length_error pass.
Node ReadNode(Base::ByteReader& input);

// Serialises node so that ReadNode gives back an equal tree. Attributes are
// written sorted by name (byte order), since the map keeps no order. A None
// value is written as type byte 0 with no payload, every other value as its
// own payload. The result may hold a private key and wipes itself. Throws std::length_error for a string or list longer
// than a 32-bit count can describe.
Base::SecureBytes WriteNode(const Node& node);

}  // namespace Container
