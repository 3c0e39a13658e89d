#pragma once
// The two ways a drivesign command fails, told apart by whose fault it is:
// the command line (UsageError, exit status 2) or the work itself (Failure,
// exit status 1). Both carry one line for the user, without a trailing period.

#include <stdexcept>

namespace Tool {

// Something the command could not do: a file that does not read, a
// certificate that has expired, a drive without a serial.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line the command does not understand.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Tool
