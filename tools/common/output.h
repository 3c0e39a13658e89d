#pragma once
// What drivesign tells its user: UTF-8 text on standard output or standard
// error, which a console shows as characters whatever its code page.

namespace Tool {

// Formats as printf does and writes the text to standard output.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats as printf does and writes the text to standard error.
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Tool
