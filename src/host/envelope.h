#pragma once
// The request envelope: a JSON object with exactly the members "req_id",
// "password", "data" and "command", each with a non-null value, and no other
// member with a non-null value.

#include <string>
#include <variant>

#include "base/secure_memory.h"

namespace Host {

// The four member values of a valid envelope as texts: a string as its
// characters (up to a zero byte), any other value as its serialised text.
struct Envelope {
    std::string reqId;
    Base::SecureBytes password;
    std::string data;
    std::string command;
};

// A request that is not a valid envelope, with the req_id to answer it with:
// its own when it has one, else "0".
struct EnvelopeRefusal {
    std::string reqId;
};

// Parses the request text (JSON up to its first zero byte) and checks its
// envelope. Keys are matched byte for byte; of a key given twice the last
// value counts. The copies json-c makes of the text (its parse buffer, each
// string value, a number's source text, the names of the members it
// releases, and the earlier value of a key given twice) are wiped before they
// are released, and the password, whatever its JSON type, travels in
// self-wiping memory.
std::variant<Envelope, EnvelopeRefusal> ParseEnvelope(const char* requestText);

}  // namespace Host
