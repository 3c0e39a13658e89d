#pragma once
// The wire form of JSON values. Objects, arrays and strings are written the
// way the browser extension has always received them ("{ "k": "v" }",
// "[ 1, 2 ]", "\/" for a slash); numbers are written from their values (whole
// numbers in decimal, other numbers with "%lf"), never from their source text.

#include <string>

struct json_object;

// The serialised text of value; "null" for a null value (nullptr).
std::string JsonText(const json_object* value);

// The text of one string as the serialised form writes it, quotes included:
// '"', '\' and '/' behind a backslash; \b \t \n \r; every other byte below
// 0x20 as \u00XX (lower-case hex); every other byte unchanged.
std::string JsonQuoted(const char* bytes, std::size_t length);
