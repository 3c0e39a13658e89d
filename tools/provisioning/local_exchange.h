#pragma once
// Asking the host's own request handling about a drive folder, as if the
// folder were the only removable drive: the exchange the browser would have
// with drivesign-host, without plugging anything in.

#include <cstdio>
#include <string>

#include "platform/mounted_drives.h"

namespace Tool {

// Reads one framed request from input and writes the framed reply to output,
// exactly as the host does with drive as its only drive. Returns false when
// input ended before a request (nothing is written then).
bool AnswerFramedRequest(std::FILE* input, std::FILE* output, const Platform::MountedDrive& drive);

// Answers requestText as AnswerFramedRequest answers it in a frame, and
// returns the reply text without its frame. The copy of the request is wiped.
std::string AnswerRequestText(const std::string& requestText, const Platform::MountedDrive& drive);

}  // namespace Tool
