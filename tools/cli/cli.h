#pragma once
// The drivesign command line: "drivesign COMMAND [options]".

#include <string>
#include <vector>

namespace Tool {

// Runs the command named by the first of words (the arguments after the
// program's name, in UTF-8) with the options after it. Returns 0 on
// success, 1 when the command failed and 2 for a command line it does not
// understand; the reason is one line on standard error.
int RunCommandLine(const std::vector<std::string>& words);

}  // namespace Tool
