#pragma once
// A reader that has gone away must not kill the process.

namespace Platform {

// Makes a write to a pipe whose reader has closed fail with an error instead
// of ending the process with a signal, so that every path still returns the
// host's exit status. Also inherited by programs started afterwards; the host
// starts none.
void IgnoreBrokenPipe();

}  // namespace Platform
