#pragma once
// The result codes: the value of a reply's "code", defined once for the
// host, the container loader, the signer and the tool.

namespace ResultCode {
inline constexpr char kOk[] = "ok";
inline constexpr char kNoStruct[] = "err_no_struct";                  // the request cannot be read
inline constexpr char kNoStorage[] = "err_no_storage";                // no key drive holds a container
inline constexpr char kNoPass[] = "err_no_pass";                      // the container or its key does not open
inline constexpr char kNoCertificate[] = "err_no_crt";                // the container holds no certificate
inline constexpr char kCertificateExpired[] = "err_no_after_crt";     // the clock is past notAfter
inline constexpr char kNoSign[] = "err_no_sign";                      // the signature cannot be made
inline constexpr char kLoadCertificate[] = "Error load certificate";  // the certificate does not read
}  // namespace ResultCode
