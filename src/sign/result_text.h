#pragma once
// The outcome of a signature-service query: success beside one text that is
// the result on success and the error code on failure.

#include <string>

namespace Sign {

struct ResultText {
    bool success = false;
    // The result (e.g. the signature as hex) on success, the error code on failure.
    std::string text;
};

}  // namespace Sign
