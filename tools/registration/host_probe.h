#pragma once
// Starting a host program the way a browser does and asking it for its
// version: the surest sign that a manifest leads to a working host.

#include <string>

namespace Tool {

// How long the host may take to answer before it counts as hanging.
inline constexpr int kProbeTimeoutSeconds = 10;

// Runs the program at path with a framed "version" request on its standard
// input. Returns the empty text when it answered with one frame holding
// "p7s" = the host version and "code" = "ok"; otherwise what went wrong
// (cannot start, no answer in time, no frame, another answer).
std::string ProbeHost(const std::string& path);

}  // namespace Tool
