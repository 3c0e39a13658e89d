/*
 * Gives the Windows wording of the system terms. Drives are named by letter, drivesign is
 * installed with its installer, registration is a registry key under NativeMessagingHosts, and
 * examples are quoted for cmd. DriveNamedByLetter is the one place where behaviour differs rather
 * than text: it accepts a lone letter with an optional colon and separator and turns it into an
 * upper-case letter and colon.
 */
#include "common/system_terms.h"

#include <cctype>

namespace Tool::Terms {

const char kDriveValue[] = "E:";
const char kDriveHelp[] = "the key drive by its letter (E: or E), or a folder";
const char kDriveExample[] = "E:";
const char kDrivesAre[] = "present";
const char kDriveArrives[] = "plugged in";
const char kPlugIn[] = "plug the key drive in";
const char kDrivesListed[] =
    "Lists the removable drives the host sees right now, by their letters, with their device serials\n"
    "and container files.";
const char kNoSerial[] = "none (the disk reports none)";
const char kReinstall[] = "reinstall drivesign (run its installer again)";
const char kAdministrators[] = "administrators";
const char kGuardedFolder[] = "%ProgramFiles%\\drivesign";
const bool kInstallsBelowRoot = false;
const bool kHasInstaller = true;
const char kRegisterHow[] =
    "install drivesign with its installer (the .msi for every user, or -per-user.msi for you; for another "
    "extension give it EXTENSION_IDS=ID or FIREFOX_IDS=ID), or run drivesign install beside the programs";

std::string NoRegistration(const std::string& hostName) {
    return "no browser's registry key ...\\NativeMessagingHosts\\" + hostName +
           " (in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) names a manifest";
}

std::string NothingToRemove(const std::string& hostName) {
    return "No registry key ...\\NativeMessagingHosts\\" + hostName + " was there; nothing to remove.";
}

std::string QuotedArgument(const std::string& text) {
    std::string quoted = "\"";
    // Each double quote becomes backslash-quote and every other character passes unchanged: a"b
    // becomes "a\"b".
    for (const char character : text) quoted += character == '"' ? std::string("\\\"") : std::string(1, character);
    return quoted + "\"";
}

std::optional<std::string> DriveNamedByLetter(const std::string& value) {
    // The cast to unsigned char keeps bytes above 127 from reaching isalpha as negative values.
    const bool letter = !value.empty() && std::isalpha(static_cast<unsigned char>(value[0]));
    const std::string rest = letter ? value.substr(1) : "";
    // "e" leaves an empty rest, and "E:", "E:\" and "E:/" leave ":", ":\" and ":/". Anything else,
    // such as "E:\keys" or "EF", is a folder and gives nothing.
    if (!letter || (rest != "" && rest != ":" && rest != ":\\" && rest != ":/")) return std::nullopt;
    // The letter is upper-cased, so every accepted form names the drive the same way: "e:/" gives
    // "E:".
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))) + ":";
}

}  // namespace Tool::Terms
