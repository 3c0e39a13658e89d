#pragma once
// The two keyword tables of the request: the command names and the envelope's
// member names. Their codes share one range, 1 to 8.

namespace KeywordCode {
inline constexpr int kVersion = 1;
inline constexpr int kState = 2;
inline constexpr int kInfo = 3;
inline constexpr int kSign = 4;
inline constexpr int kReqId = 5;
inline constexpr int kPassword = 6;
inline constexpr int kData = 7;
inline constexpr int kCommand = 8;
inline constexpr int kUnknown = -1;
}  // namespace KeywordCode

struct Keyword {
    const char* name;  // nullptr ends a table
    int code;
};

extern const Keyword CommandTable[];
extern const Keyword FieldTable[];

// The code of the first entry whose name equals text byte for byte (as strcmp
// compares), or KeywordCode::kUnknown (-1) when no entry does.
int LookupKeyword(const char* text, const Keyword* table);
