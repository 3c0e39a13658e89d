/*
 * Maps request words to codes by searching a table from its start until the entry whose name is
 * null; commands and envelope fields are looked up in separate tables.
 */
#include "host/keywords.h"

#include <cstring>

const Keyword CommandTable[] = {
    {"version", KeywordCode::kVersion},
    {"state", KeywordCode::kState},
    {"info", KeywordCode::kInfo},
    {"sign", KeywordCode::kSign},
    {nullptr, 0},
};

const Keyword FieldTable[] = {
    {"req_id", KeywordCode::kReqId},
    {"password", KeywordCode::kPassword},
    {"data", KeywordCode::kData},
    {"command", KeywordCode::kCommand},
    {nullptr, 0},
};

int LookupKeyword(const char* text, const Keyword* table) {
    for (const Keyword* entry = table; entry->name != nullptr; ++entry) {
        if (std::strcmp(text, entry->name) == 0) return entry->code;
    }
    // Also the result for a table whose first entry is already the terminator.
    return KeywordCode::kUnknown;
}
