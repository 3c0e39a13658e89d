/*
 * Skips argv[0] when there is one; with argc 0 the range is empty.
 */
#include "platform/command_line.h"

#include <algorithm>

namespace Platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace Platform
