#pragma once
// The wire form of JSON values. Objects, arrays and strings are written the
// way the browser extension has always received them ("{ "k": "v" }",
// "[ 1, 2 ]", "\/" for a slash); numbers are written from their values (whole
// numbers in decimal, other numbers with "%lf"), never from their source text.

#include <string>
#include <utility>
#include <vector>

#include "base/secure_memory.h"

struct json_object;

namespace Host {

// Members of an object whose values are all strings, in their order.
using StringMembers = std::vector<std::pair<std::string, std::string>>;

// The serialised text of value; "null" for a null value (nullptr).
std::string JsonText(const json_object* value);

// JsonText built in self-wiping memory from start to end, for a value that
// holds a secret.
Base::SecureBytes SecretJsonText(const json_object* value);

// The serialised text of an object of string members, in their order:
// { "p7s": "", "req_id": "0", "code": "err_no_struct" }.
std::string JsonText(const StringMembers& members);

}  // namespace Host
