// The serialised form of JSON values, checked on values json-c parses.

#include "common/json_owned.h"
#include "host/json_text.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

namespace {

struct JsonCase {
    const char* source;
    const char* expected;
};

TEST(JsonText, WritesValuesFromTheirValuesNotTheirSource) {
    const JsonCase cases[] = {
        {"0", "0"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.5", "1.500000"},
        {"2.50", "2.500000"},
        {"1e2", "100.000000"},
        {"-0.0", "-0.000000"},
        {"1e20", "100000000000000000000.000000"},
        {"true", "true"},
        {"null", "null"},
        {"[]", "[ ]"},
        {"{}", "{ }"},
        {"[1,[2,{}],null]", "[ 1, [ 2, { } ], null ]"},
        {R"({"a":1,"b":{"c":"d"}})", R"({ "a": 1, "b": { "c": "d" } })"},
        {R"("\/\\\"\b\f\n\r\t\u0000\u001f\u007f")", R"("\/\\\"\b\u000c\n\r\t\u0000\u001f)"
                                                    "\x7f\""},
        {R"({"k\/":"v"})", R"({ "k\/": "v" })"},
    };
    for (const JsonCase& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        const Tool::JsonOwned value(json_tokener_parse(testCase.source));
        // json-c parses "null" to a null pointer, so only that source may fail the check; JsonText
        // of the null pointer writes null.
        ASSERT_TRUE(value != nullptr || std::string(testCase.source) == "null");
        EXPECT_EQ(Host::JsonText(value.get()), testCase.expected);
    }
}

TEST(JsonText, CopiesBytesAbove0x7FUnchecked) {
    const std::string bytes = "\xff\xc3\xa9";
    // Bytes above 0x7F are copied with no UTF-8 check, so the lone 0xFF passes unchanged.
    EXPECT_EQ(Host::JsonText(Host::StringMembers{{"k", bytes}}), "{ \"k\": \"" + bytes + "\" }");
}

}  // namespace
