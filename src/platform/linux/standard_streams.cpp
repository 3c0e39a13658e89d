#include "platform/standard_streams.h"

namespace Platform {

// POSIX streams carry bytes unchanged.
void UseBinaryStandardStreams() {}

}  // namespace Platform
