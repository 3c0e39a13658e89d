#pragma once
// Standard input and output as raw byte streams: the frames the host reads and
// writes are binary, and a runtime that translates line ends would turn a
// length byte 0x0A into two bytes and shorten a request that holds CR LF.

namespace Platform {

// Switches standard input and output to untranslated (binary) mode where the
// runtime has a text mode; called before the first read. Nothing to do where
// streams are always binary.
void UseBinaryStandardStreams();

}  // namespace Platform
