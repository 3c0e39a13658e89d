/*
 * Implements the json-c deleter behind JsonOwned and a string-member lookup that gives empty for
 * an absent or non-string member.
 */
#include "common/json_owned.h"

#include <json-c/json.h>

namespace Tool {

void JsonPut::operator()(json_object* object) const { json_object_put(object); }

std::string StringMember(json_object* object, const char* key) {
    json_object* member = nullptr;
    if (!json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, json_type_string)) return "";
    return json_object_get_string(member);
}

}  // namespace Tool
