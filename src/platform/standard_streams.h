#pragma once
// Standard input and output as raw byte streams: the frames the host reads and
// writes are binary, and a runtime that translates line ends would turn a
// length byte 0x0A into two bytes and shorten a request that holds CR LF.
// Text for the user goes out as UTF-8, which a console is shown as characters.

#include <string_view>

namespace Platform {

// Switches standard input and output to untranslated (binary) mode where the
// runtime has a text mode; called before the first read. Nothing to do where
// streams are always binary.
void UseBinaryStandardStreams();

// Points standard error at the null device (on Windows NUL, both the C
// runtime's stream and the process's handle), so that nothing any library
// writes there reaches whoever reads it. Where the null device cannot be
// opened, standard error is closed instead: writes to it fail.
void DiscardStandardError();

enum class TextStream { Output, Error };

// Writes UTF-8 text to standard output or standard error. A Windows console
// gets the characters (WriteConsoleW), shown right whatever its code page;
// anything else (a file, a pipe, every stream on Linux) gets the bytes
// through the C stream (stdout or stderr), after what was written there
// before. Failures are ignored, as the C streams ignore them.
void WriteText(TextStream stream, std::string_view text);

// True when the program has a console window of its own that closes as the
// program ends: on Windows, started by a double-click or a shortcut rather
// than from a Command Prompt, so that its console holds this process alone.
// False on Linux, where a terminal outlives the program.
bool ConsoleClosesWithProgram();

// Shows prompt on the console and waits until a key is pressed there, so
// that what the window shows can be read before it closes. Returns at once
// where there is no console to read.
void WaitForKeyPress(std::string_view prompt);

}  // namespace Platform
