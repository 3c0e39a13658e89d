#pragma once
// The request handler of the host: one request text in, one reply text out.
// The envelope is parsed and checked, the command it names is run, and the
// reply is serialised.

#include <string>

#include "platform/drive_access.h"

namespace Host {

// The serialised reply to one request text (JSON up to its first zero byte),
// answered from drives. A request that is not a valid envelope, or names no
// known command, is answered "err_no_struct" with its own req_id.
std::string ProcessRequest(const char* requestText, Platform::DriveAccess& drives);

}  // namespace Host
