#pragma once
// The result codes: what a reply's "code" says, and the one place that
// spells each as it goes on the wire.

#include "keydrive/storage.h"

namespace Host {

enum class ResultCode {
    Ok,                  // "ok"
    NoStruct,            // "err_no_struct": the request cannot be read
    NoStorage,           // "err_no_storage": no key drive holds a container
    NoPass,              // "err_no_pass": the container or its key does not open
    NoCertificate,       // "err_no_crt": the container holds no certificate
    CertificateExpired,  // "err_no_after_crt": the clock is past notAfter
    NoSign,              // "err_no_sign": the signature cannot be made
    LoadCertificate,     // "Error load certificate": the certificate does not read
};

// The text of code in a reply's "code".
const char* WireText(ResultCode code);

// Ok for a signature; otherwise the code that answers why there is none.
ResultCode SignCode(const Container::SignOutcome& outcome);

}  // namespace Host
