#pragma once
// Owning json-c objects: one deleter and one alias, so that every object
// json-c hands over is released on every path; and reading a string member.

#include <memory>
#include <string>

struct json_object;

namespace Tool {

struct JsonPut {
    void operator()(json_object* object) const;
};

// Releases its reference with json_object_put.
using JsonOwned = std::unique_ptr<json_object, JsonPut>;

// The value of the member key of object when it is a string; empty when it
// is absent or of another type. object is borrowed.
std::string StringMember(json_object* object, const char* key);

}  // namespace Tool
