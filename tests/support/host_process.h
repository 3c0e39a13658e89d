#pragma once
// Running the real programs as the browser runs the host: bytes in on standard
// input, bytes out on standard output, standard error and the exit status kept
// apart.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ProgramRun {
    std::string output;            // standard output, byte for byte
    std::string errors;            // standard error
    int exitStatus = -1;           // -1 when the program did not exit normally
    std::size_t inputWritten = 0;  // bytes of input the program's standard input took
};

// Runs argv[0] with the given arguments, writes input to its standard input
// and closes it. environment entries ("NAME=value") are added to the current
// environment, replacing variables of the same name. A program still running after timeoutSeconds is killed.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      const std::vector<std::string>& environment = {}, int timeoutSeconds = 60);

// Runs the built drivesign-host with input on its standard input; the program
// named by DRIVESIGN_TEST_HOST instead when that is set (the Windows host under
// Wine runs the same tests that way).
ProgramRun RunHost(const std::string& input, const std::vector<std::string>& environment = {});

// Runs the host with input on its standard input and standard output a pipe
// whose reader has gone away before the host writes.
ProgramRun RunHostWithoutReader(const std::string& input);

// Runs the host with standard input a file holding input; consumed is set to
// the number of bytes the host read from it.
ProgramRun RunHostOnFile(const std::string& input, std::size_t& consumed);

// A frame: the 4-byte little-endian length of text, then text.
std::string Frame(const std::string& text);
// A frame header announcing length, followed by body as it is.
std::string FrameWithLength(std::uint32_t length, const std::string& body);

// The text of the single frame that output holds; fails the current test when
// output is not exactly one frame.
std::string Unframe(const std::string& output);

// text as a JSON string, quotes included, as the host's JSON writer writes it.
std::string JsonString(const std::string& text);

// A request text with the four members, each a JSON string.
std::string RequestJson(const std::string& command, const std::string& reqId, const std::string& password,
                        const std::string& data);

// The "code" of a reply text; empty when it has none.
std::string ReplyCode(const std::string& reply);
// The "p7s" of a reply text when it is upper-case hex; empty otherwise.
std::string ReplySignature(const std::string& reply);

// Sends one request to the host and returns the reply text; fails the test
// when the host writes to standard error or exits with another status than 1.
std::string AskHost(const std::string& requestText, const std::vector<std::string>& environment = {});
