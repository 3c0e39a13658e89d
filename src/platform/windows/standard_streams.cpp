#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace Platform {

// The C runtime opens both in text mode, which turns LF into CR LF on output
// and CR LF into LF (and Ctrl-Z into end of input) on input.
void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace Platform
