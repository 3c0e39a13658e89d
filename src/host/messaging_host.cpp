/*
 * Turns one request text into one reply text: the parser yields an envelope or a refusal,
 * std::visit picks the matching Answer overload, and its reply is serialised.
 */
#include "host/messaging_host.h"

#include <variant>

#include "host/commands.h"
#include "host/envelope.h"
#include "host/json_text.h"

namespace Host {
namespace {

Reply Answer(const Envelope& envelope, Platform::DriveAccess& drives) {
    const Command command = CommandNamed(envelope.command);
    // An unknown command name is answered like an unreadable request, keeping the request's
    // req_id.
    if (command == nullptr) return StatusReply("", envelope.reqId, ResultCode::NoStruct);
    return command(envelope, drives);
}

Reply Answer(const EnvelopeRefusal& refusal, Platform::DriveAccess& /*drives*/) {
    return StatusReply("", refusal.reqId, ResultCode::NoStruct);
}

}  // namespace

std::string ProcessRequest(const char* requestText, Platform::DriveAccess& drives) {
    const std::variant<Envelope, EnvelopeRefusal> request = ParseEnvelope(requestText);
    return JsonText(std::visit([&](const auto& parsed) { return Answer(parsed, drives); }, request));
}

}  // namespace Host
