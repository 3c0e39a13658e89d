#pragma once
// The drivesign command line: "drivesign COMMAND [options]".

namespace Tool {

// Runs the command named by argv[1] with the options after it. Returns 0 on
// success, 1 when the command failed and 2 for a command line it does not
// understand; the reason is one line on standard error.
int RunCommandLine(int argc, char** argv);

}  // namespace Tool
