#pragma once
// The host's commands: each is one entry of the command table, named as the
// request names it, and one function from the envelope to the reply.

#include <string>

#include "host/envelope.h"
#include "host/json_text.h"
#include "host/result_code.h"
#include "platform/drive_access.h"

namespace Host {

// The version text the "version" command reports in "p7s".
inline constexpr char kHostVersion[] = "1.01";

// A reply: its members, all strings, in the order they are written.
using Reply = StringMembers;

// A command: the reply to a valid envelope, answered from drives.
using Command = Reply (*)(const Envelope& envelope, Platform::DriveAccess& drives);

// The command whose name equals name byte for byte (case included), or
// nullptr when there is none.
Command CommandNamed(const std::string& name);

// The reply most answers take: "p7s", "req_id" and "code", in this order.
Reply StatusReply(const std::string& p7s, const std::string& reqId, ResultCode code);

}  // namespace Host
