#pragma once
// One-time OpenSSL start-up of the process.

namespace Crypto {

// Makes libcrypto wipe every block it frees, and does nothing else: OpenSSL
// is not started. Call first, before any other OpenSSL use: OpenSSL takes
// the functions only before its first allocation. Returns false when it was
// too late for that.
bool WipeOpenSslFrees();

// Starts libcrypto: every block it frees wiped first (WipeOpenSslFrees); no
// configuration file, whatever OPENSSL_CONF says; no error texts; no
// clean-up at exit. The "default" provider comes into use with the first
// operation that needs one. libssl is not used: the host makes no TLS
// connection, and no error text of OpenSSL's is ever shown. Returns false
// when libcrypto fails to start. Call before any other OpenSSL use (a use
// before it would read the configuration file); calling it again is harmless.
bool InitOpenSsl();

// Loads the "legacy" provider (old PBE schemes for private keys: RC2, DES)
// unless it is loaded already. It is not loaded at start-up: few keys need
// it, and loading it costs every process. Returns true when this call loaded
// it, that is when an operation that failed before may now succeed; false
// when it was loaded before or is not installed.
bool LoadLegacyProvider();

}  // namespace Crypto
