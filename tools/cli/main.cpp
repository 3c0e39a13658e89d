// drivesign: provisions and checks key drives, and registers drivesign-host
// with browsers.

#include "cli/cli.h"
#include "platform/command_line.h"

int main(int argc, char** argv) { return Tool::RunCommandLine(Platform::CommandLineArguments(argc, argv)); }
