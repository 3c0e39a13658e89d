#pragma once
// Running another program the way a browser runs a native messaging host:
// bytes in on its standard input, its standard output collected, its
// standard error discarded, within a time limit.

#include <chrono>
#include <cstddef>
#include <string>

namespace Platform {

struct ChildExchange {
    enum class Outcome {
        Finished,    // it closed its standard output (or wrote more than was wanted)
        NotStarted,  // it could not be started; reason says why
        TimedOut,    // it was still running at the deadline and was killed
    };
    Outcome outcome = Outcome::NotStarted;
    std::string reason;  // why it did not start; empty otherwise
    std::string output;  // what it wrote to standard output, at most maxOutputBytes
};

// Starts the program at path without arguments, in this process's
// environment, writes input to its standard input and closes it, and reads
// its standard output until the program closes it, until more than
// maxOutputBytes would be read, or until timeout has passed. A program that
// stops reading early does no harm to the caller. Waits for the program to
// end before returning.
ChildExchange ExchangeWithProgram(const std::string& path, const std::string& input, std::chrono::seconds timeout,
                                  std::size_t maxOutputBytes);

// True when path names a regular file that this process may run.
bool IsRunnableProgram(const std::string& path);

}  // namespace Platform
