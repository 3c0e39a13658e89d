#pragma once
// The host holds the password and the decrypted private key for a few
// milliseconds; neither a crash dump nor a debugger must be able to read them.

namespace Platform {

// Keeps the memory of this process out of crash dumps and, where the system
// allows, out of reach of debuggers started by the same user. Called first
// thing, before any secret is read.
void ShieldProcessMemory();

}  // namespace Platform
