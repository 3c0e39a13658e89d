/*
 * Reads passwords for commands. ReadPassword either asks on the terminal (a second time when
 * confirm is set) or reads a file or standard input, where one line end and a leading UTF-8
 * byte-order mark are dropped. Both paths cap the input at kMaxPasswordBytes. ReadPassword then
 * applies the source's edge-space rule to whatever came back. AskTerminal turns a missing terminal
 * into a Failure that names the options which avoid needing one.
 */
#include "cli/password_input.h"

#include <algorithm>
#include <iterator>

#include "common/output.h"
#include "platform/secret_input.h"
#include "common/tool_error.h"

namespace Tool {

Base::SecureBytes AskTerminal(const std::string& prompt, const std::string& options) {
    std::optional<Base::SecureBytes> answer = Platform::AskTerminal(prompt, kMaxPasswordBytes);
    if (!answer) throw Failure("there is no terminal to ask on; use " + options);
    return std::move(*answer);
}

namespace {

// What an editor saving "UTF-8 with BOM" puts in front of the text.
constexpr unsigned char kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

void DropByteOrderMark(Base::SecureBytes& password) {
    // Checking the size first keeps std::equal from reading past the end; a two-byte password is
    // returned unchanged.
    if (password.size() < sizeof kUtf8ByteOrderMark ||
        !std::equal(std::begin(kUtf8ByteOrderMark), std::end(kUtf8ByteOrderMark), password.begin())) {
        return;
    }
    // The note goes to standard error, so it tells the user that the bytes they sent differ from
    // the password used without mixing into a command's output.
    password.erase(password.begin(), password.begin() + sizeof kUtf8ByteOrderMark);
    PrintError("drivesign: note: the password begins with a UTF-8 byte-order mark, which is not taken as part of it\n");
}

// Space, plus the bytes from tab (9) to carriage return (13): tab, line feed, vertical tab, form
// feed and carriage return.
bool IsWhiteSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// The password as read from a file or standard input, less one line end and a byte-order mark.
Base::SecureBytes ReadPasswordText(const PasswordSource& source) {
    Base::SecureBytes password = source.origin == PasswordSource::Origin::File
                                     ? Platform::ReadSecretFile(source.file, kMaxPasswordBytes)
                                     : Platform::ReadSecretStandardInput(kMaxPasswordBytes);
    // A file holding the mark, "secret" and a newline yields "secret"; only one line end is
    // dropped, so "secret" followed by two newlines keeps one.
    Platform::DropOneLineEnd(password);
    DropByteOrderMark(password);
    return password;
}

Base::SecureBytes AskTwice(const std::string& prompt, const PasswordSource& source, bool confirm) {
    Base::SecureBytes password = AskTerminal(prompt + ": ", source.options);
    // The second prompt is shown only with confirm, and a mismatch rejects both answers rather
    // than retrying.
    if (confirm && AskTerminal("Again, to confirm: ", source.options) != password) {
        throw Failure("the two passwords differ");
    }
    return password;
}

}  // namespace

Base::SecureBytes ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm) {
    Base::SecureBytes password = source.origin == PasswordSource::Origin::Terminal ? AskTwice(prompt, source, confirm)
                                                                                   : ReadPasswordText(source);
    // The empty check keeps front() and back() off an empty password, which passes this rule.
    if (source.refuseEdgeSpaces && !password.empty() &&
        (IsWhiteSpace(password.front()) || IsWhiteSpace(password.back()))) {
        throw Failure(
            "the password begins or ends with white space, which is rarely meant (\"echo secret |\" in cmd "
            "passes \"secret \"); --password-with-spaces takes it as it is");
    }
    return password;
}

}  // namespace Tool
