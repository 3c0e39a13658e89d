/*
 * Runs the host's request handling against a MountedDrives holding only the given drive, either on
 * framed streams or on plain request text.
 */
#include "provisioning/local_exchange.h"

#include <cstdint>

#include "host/exchange.h"
#include "common/tool_error.h"

namespace Tool {

bool AnswerFramedRequest(std::FILE* input, std::FILE* output, const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    return Host::ExchangeOnce(input, output, drives);
}

std::string AnswerRequestText(const std::string& requestText, const Platform::MountedDrive& drive) {
    // The frame carries a 32-bit length, so longer text is refused before the cast would narrow
    // it.
    if (requestText.size() > UINT32_MAX) throw Failure("the request is too long for a frame");
    Platform::MountedDrives drives({drive});
    return Host::AnswerRequest(reinterpret_cast<const unsigned char*>(requestText.data()),
                               static_cast<std::uint32_t>(requestText.size()), drives);
}

}  // namespace Tool
