#pragma once
// The arguments a program was started with, as UTF-8 text.

#include <string>
#include <vector>

namespace Platform {

// The arguments after the program's name, as UTF-8. On Linux argv as it
// stands; on Windows the command line as the system keeps it (UTF-16),
// since main's argv holds it in the ANSI code page, which turns every
// character that code page lacks into "?".
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace Platform
