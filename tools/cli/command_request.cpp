/*
 * Implements "request", which answers one host request against a given drive or folder. RunRequest
 * either frames the --json text itself and prints the reply, or reads a single native messaging
 * frame from standard input and writes the framed reply to standard output. A missing frame
 * becomes a Failure.
 */
#include <cstdio>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "provisioning/drive_folder.h"
#include "provisioning/local_exchange.h"
#include "platform/standard_streams.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

int RunRequest(const Options& options) {
    // DriveAt turns the --drive value into the drive that both answer paths use.
    const Platform::MountedDrive drive = DriveAt(options.Required("drive"));
    // With --json the standard streams stay as they are, since only the reply text is printed.
    if (const std::optional<std::string> json = options.Value("json")) {
        Print("%s\n", AnswerRequestText(*json, drive).c_str());
        return 0;
    }
    // The frames are bytes: a runtime that translates line ends would change them.
    Platform::UseBinaryStandardStreams();
    // AnswerFramedRequest returns false when no frame can be read, for example on empty input, and
    // that becomes a Failure.
    if (!AnswerFramedRequest(stdin, stdout, drive)) throw Failure("no request frame on standard input");
    return 0;
}

}  // namespace

Command RequestCommand() {
    const std::string drive = Terms::kDriveValue;
    // Terms::QuotedArgument quotes the sample request so that the help example can be pasted onto
    // a command line as one argument.
    const std::string example =
        Terms::QuotedArgument(R"({"command": "version", "req_id": "1", "password": "", "data": ""})");
    return {"request",
            "answer one request as the host would for a drive folder",
            "drivesign request --drive " + drive + " [--json REQUEST]",
            "Answers one request exactly as drivesign-host would if " + drive +
                " were the only removable drive.\n"
                "Without --json it reads one native messaging frame (4-byte little-endian length, then the JSON\n"
                "text) on standard input and writes the framed reply. With --json it frames REQUEST itself and\n"
                "prints the reply text, e.g.\n"
                "  drivesign request --drive " +
                drive + " --json " + example +
                "\n"
                "A password inside --json is visible to other users of this machine: keep that for tests.\n",
            {{"drive", drive, "the drive (or folder) that stands for the key drive"},
             {"json", "REQUEST", "the request text, framed by drivesign"}},
            RunRequest};
}

}  // namespace Tool
