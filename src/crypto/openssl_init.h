#pragma once
// One-time OpenSSL start-up of the process.

namespace Crypto {

// Initialises libcrypto: every block it frees wiped first; no configuration
// file, whatever OPENSSL_CONF says; no error texts; no clean-up at exit. The "default" provider comes into use
// with the first operation that needs it. libssl is not used: the host makes
// no TLS connection, and no error text of OpenSSL's is ever shown. Returns
// false when libcrypto fails to initialise. Call before any other
// OpenSSL use (the wiping takes effect only then); calling it again is
// harmless.
bool InitOpenSsl();

// Loads the "legacy" provider (old PBE schemes for private keys: RC2, DES)
// unless it is loaded already. It is not loaded at start-up: few keys need
// it, and loading it costs every process. Returns true when this call loaded
// it, that is when an operation that failed before may now succeed; false
// when it was loaded before or is not installed.
bool LoadLegacyProvider();

}  // namespace Crypto
