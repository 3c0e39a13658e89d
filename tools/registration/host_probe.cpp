/*
 * Runs a host program once with a version request framed for native messaging. It returns an empty
 * string when the host answers correctly, otherwise a phrase saying what went wrong. ProbeHost
 * handles a failure to start and a timeout; JudgeReply then checks the framing and the JSON reply.
 */
#include "registration/host_probe.h"

#include <chrono>
#include <cstdint>

#include <json-c/json.h>

#include "host/exchange.h"
#include "common/json_owned.h"
#include "host/commands.h"
#include "host/result_code.h"
#include "platform/child_process.h"

namespace Tool {
namespace {

constexpr char kVersionRequest[] = R"({"command": "version", "req_id": "doctor", "password": "", "data": ""})";
// A version reply is a few dozen bytes; more is not our host.
constexpr std::size_t kMaxReplyBytes = std::size_t{64} * 1024;

std::string JudgeReply(const std::string& output) {
    if (output.size() < Host::kFrameHeaderBytes) return "it wrote no reply";
    const std::uint32_t length = Host::FrameLength(reinterpret_cast<const unsigned char*>(output.data()));
    // The header must announce exactly the remaining bytes, so a short, long or doubled frame is
    // rejected as not one frame.
    if (length != output.size() - Host::kFrameHeaderBytes) return "its reply is not one native messaging frame";
    const std::string reply = output.substr(Host::kFrameHeaderBytes);
    const JsonOwned parsed(json_tokener_parse(reply.c_str()));
    // A healthy host replies with code Ok and carries its version in the p7s member, which must
    // equal this tool's kHostVersion.
    if (!parsed || StringMember(parsed.get(), "code") != Host::WireText(Host::ResultCode::Ok) ||
        StringMember(parsed.get(), "p7s") != Host::kHostVersion) {
        return "it answered " + reply + " instead of version " + Host::kHostVersion;
    }
    return "";
}

}  // namespace

std::string ProbeHost(const std::string& path) {
    // sizeof counts the terminating NUL, hence the - 1, so the header announces only the JSON
    // text.
    const std::string request = Host::FrameHeader(sizeof kVersionRequest - 1) + kVersionRequest;
    const Platform::ChildExchange run =
        Platform::ExchangeWithProgram(path, request, std::chrono::seconds(kProbeTimeoutSeconds), kMaxReplyBytes);
    switch (run.outcome) {
        case Platform::ChildExchange::Outcome::NotStarted: return "it cannot be started: " + run.reason;
        case Platform::ChildExchange::Outcome::TimedOut:
            return "it did not answer within " + std::to_string(kProbeTimeoutSeconds) + " seconds";
        case Platform::ChildExchange::Outcome::Finished: break;
    }
    return JudgeReply(run.output);
}

}  // namespace Tool
