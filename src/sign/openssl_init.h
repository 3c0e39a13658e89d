#pragma once
// One-time OpenSSL start-up of the process.

namespace Sign {

// Initialises libcrypto (built-in engines; no configuration file, whatever
// OPENSSL_CONF says), then loads the "default" and, where installed, the
// "legacy" provider, so that private keys under old PBE schemes (RC2, DES)
// still open. libssl is not used: the host makes no TLS connection, and its
// error texts would never be shown. Returns 1 on success, 0 when libcrypto
// fails to initialise (the providers are then left alone). A missing legacy provider is not a failure. Call before any other
// OpenSSL use; calling it again is harmless.
int InitOpenSsl();

}  // namespace Sign
