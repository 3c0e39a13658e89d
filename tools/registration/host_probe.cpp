#include "registration/host_probe.h"

#include <chrono>
#include <cstdint>

#include <json-c/json.h>

#include "host/exchange.h"
#include "host/json_owned.h"
#include "host/messaging_host.h"
#include "platform/child_process.h"
#include "sign/result_code.h"

namespace Tool {
namespace {

constexpr char kVersionRequest[] = R"({"command": "version", "req_id": "doctor", "password": "", "data": ""})";
// A version reply is a few dozen bytes; more is not our host.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

std::string JudgeReply(const std::string& output) {
    if (output.size() < kFrameHeaderBytes) return "it wrote no reply";
    const std::uint32_t length = FrameLength(reinterpret_cast<const unsigned char*>(output.data()));
    if (length != output.size() - kFrameHeaderBytes) return "its reply is not one native messaging frame";
    const std::string reply = output.substr(kFrameHeaderBytes);
    const JsonOwned parsed(json_tokener_parse(reply.c_str()));
    if (!parsed || StringMember(parsed.get(), "code") != ResultCode::kOk ||
        StringMember(parsed.get(), "p7s") != kHostVersion) {
        return "it answered " + reply + " instead of version " + kHostVersion;
    }
    return "";
}

}  // namespace

std::string ProbeHost(const std::string& path) {
    const std::string request = FrameHeader(sizeof kVersionRequest - 1) + kVersionRequest;
    const Platform::ChildExchange run = Platform::ExchangeWithProgram(
        path, request, std::chrono::seconds(kProbeTimeoutSeconds), kMaxReplyBytes);
    switch (run.outcome) {
        case Platform::ChildExchange::Outcome::NotStarted:
            return "it cannot be started: " + run.reason;
        case Platform::ChildExchange::Outcome::TimedOut:
            return "it did not answer within " + std::to_string(kProbeTimeoutSeconds) + " seconds";
        case Platform::ChildExchange::Outcome::Finished:
            break;
    }
    return JudgeReply(run.output);
}

}  // namespace Tool
