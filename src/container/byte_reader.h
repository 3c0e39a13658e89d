#pragma once
// The container format is read through the platform layer's bounds-checking
// reader, the one every untrusted byte sequence goes through.

#include "platform/byte_reader.h"

namespace Container {

using Platform::ByteReader;

}  // namespace Container
