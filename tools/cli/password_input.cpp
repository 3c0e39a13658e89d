#include "cli/password_input.h"

#include "platform/secret_input.h"
#include "cli/tool_error.h"

namespace Tool {

Platform::SecureBytes AskTerminal(const std::string& prompt) {
    std::optional<Platform::SecureBytes> answer = Platform::AskTerminal(prompt, kMaxPasswordBytes);
    if (!answer) throw Failure("there is no terminal to ask on; use --password-file FILE or --password-stdin");
    return std::move(*answer);
}

Platform::SecureBytes ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm) {
    switch (source.origin) {
        case PasswordSource::Origin::File: {
            Platform::SecureBytes password = Platform::ReadSecretFile(source.file, kMaxPasswordBytes);
            Platform::DropOneLineEnd(password);
            return password;
        }
        case PasswordSource::Origin::StandardInput: {
            Platform::SecureBytes password = Platform::ReadSecretStandardInput(kMaxPasswordBytes);
            Platform::DropOneLineEnd(password);
            return password;
        }
        case PasswordSource::Origin::Terminal:
            break;
    }
    Platform::SecureBytes password = AskTerminal(prompt + ": ");
    if (confirm && AskTerminal("Again, to confirm: ") != password) throw Failure("the two passwords differ");
    return password;
}

}  // namespace Tool
