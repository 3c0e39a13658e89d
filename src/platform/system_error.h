#pragma once
// An operating-system operation that failed. The message is one line for the
// user that names the step and the cause, e.g. "cannot write F: No space
// left on device".

#include <stdexcept>

namespace Platform {

class SystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Platform
