// drivesign: provisions and checks key drives, and registers drivesign-host
// with browsers.

#include "cli/cli.h"

int main(int argc, char** argv) { return Tool::RunCommandLine(argc, argv); }
