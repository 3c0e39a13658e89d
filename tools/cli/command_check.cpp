/*
 * Implements "check", which reports on a drive in the same order the host meets it. It prints the
 * file system and any reason the host would not look there, then finds the container and the drive
 * serial. Only then does it ask for the password, so no password is read when no container is
 * found. CheckContainer then opens the container, reads the certificate and signs a test text.
 * Each failed stage throws a Failure with a reason, and ReadableName and ShownSequenceLength turn
 * the certificate's names into terminal-friendly text.
 */
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>
#include <ctime>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "keydrive/key_drive.h"
#include "provisioning/closed_container.h"
#include "provisioning/drive_folder.h"
#include "provisioning/drive_report.h"
#include "provisioning/placeholder_certificate.h"
#include "host/result_code.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

// What a failed "sign" code means for the user.
std::string Meaning(Host::ResultCode code) {
    // Only the failures "check" can explain get their own text; every other code, including any
    // added to Host::ResultCode later, falls to the default.
    switch (code) {
        case Host::ResultCode::NoPass: return "the private key does not open with the password";
        case Host::ResultCode::NoCertificate: return "the container holds no certificate";
        case Host::ResultCode::CertificateExpired: return "the certificate has expired";
        case Host::ResultCode::NoSign: return "the key does not belong to the certificate";
        case Host::ResultCode::LoadCertificate: return "the certificate is not readable";
        default: return "unexpected answer";
    }
}

// The length of the well-formed UTF-8 sequence of a character outside ASCII
// at bytes[at], or 0 where there is none (no overlong forms, surrogates or
// code points past U+10FFFF), nor for the characters that move or hide
// text on a terminal: C1 controls, bidirectional and line separators.
std::size_t ShownSequenceLength(const std::string& bytes, std::size_t at) {
    // Bytes are read as unsigned so that the comparisons against 0x80 and higher work where char
    // is signed.
    const auto byte = [&bytes](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // A lead of 0xC0 or 0xC1 could only start an overlong two-byte form, so the two-byte range
    // starts at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The raised low bound for 0xE0 rules out overlong three-byte forms, and the lowered high
        // bound for 0xED rules out the surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The raised low bound for 0xF0 rules out overlong four-byte forms, and the lowered high
        // bound for 0xF4 stops at U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // This bounds check must come first so that byte() never reads past the end of a truncated
    // sequence. Only the second byte has a narrowed range; any later bytes are checked against the
    // plain 0x80..0xBF range below.
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t next = at + 2; next < at + length; ++next) {
        if (byte(next) < 0x80 || byte(next) > 0xBF) return 0;
    }
    // U+0080..U+009F; U+200E, U+200F, U+2028..U+202E; U+2066..U+2069.
    const bool c1Control = lead == 0xC2 && byte(at + 1) <= 0x9F;
    const bool layout =
        lead == 0xE2 && byte(at + 1) == 0x80 &&
        (byte(at + 2) == 0x8E || byte(at + 2) == 0x8F || (byte(at + 2) >= 0xA8 && byte(at + 2) <= 0xAE));
    const bool isolate = lead == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) >= 0xA6 && byte(at + 2) <= 0xA9;
    return c1Control || layout || isolate ? 0 : length;
}

// A name in OpenSSL's one-line form ("/CN=Zo\xC3\xAB Tester/O=ACME") with
// the characters its "\xHH" escapes spell in UTF-8 written out ("Zoë"), as
// the page library shows them; every other escaped byte stays escaped.
std::string ReadableName(const std::string& oneLine) {
    // bytes and escaped grow together and always have the same length, so escaped[i] describes
    // bytes[i].
    std::string bytes;          // oneLine with each escape as its byte
    std::vector<bool> escaped;  // whether each of bytes came from an escape
    for (std::size_t at = 0; at < oneLine.size(); ++at) {
        // An escape needs all four characters "\xHH" with two hex digits. A shorter or malformed
        // one, such as "\xG1" or a trailing "\x4", is copied as plain text.
        if (oneLine.compare(at, 2, "\\x") == 0 && at + 4 <= oneLine.size() &&
            std::isxdigit(static_cast<unsigned char>(oneLine[at + 2])) &&
            std::isxdigit(static_cast<unsigned char>(oneLine[at + 3]))) {
            bytes += static_cast<char>(std::stoi(oneLine.substr(at + 2, 2), nullptr, 16));
            escaped.push_back(true);
            // This skips the three characters after the backslash, and the loop's ++at skips the
            // fourth.
            at += 3;
        } else {
            bytes += oneLine[at];
            escaped.push_back(false);
        }
    }
    std::string readable;
    for (std::size_t at = 0; at < bytes.size();) {
        // A sequence is written out only if every one of its bytes came from an escape. In
        // "Zo\xC3\xAB", C3 AB gives length 2 and both bytes are escaped, so "ë" is written. A lone
        // "\xC3" followed by a literal character stays "\xC3".
        const std::size_t length = escaped[at] ? ShownSequenceLength(bytes, at) : 0;
        bool whole = length > 0;
        for (std::size_t next = at; whole && next < at + length; ++next) whole = escaped[next];
        if (whole) {
            readable += bytes.substr(at, length);
            at += length;
            continue;
        }
        if (escaped[at]) {
            char escape[5];
            // Five bytes hold "\xHH" and its terminator. The hex is uppercase, so an input "\xab"
            // that is not written out comes back as "\xAB".
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(bytes[at]));
            readable += escape;
        } else {
            readable += bytes[at];
        }
        ++at;
    }
    return readable;
}

// The 13-column left-aligned labels line up the values of every report line.
void PrintLine(const char* label, const std::string& value) { Print("%-13s %s\n", label, value.c_str()); }

int RunCheck(const Options& options) {
    const Platform::MountedDrive drive = DriveAt(options.Required("drive"));
    const PasswordSource passwordSource = PasswordSourceFrom(options);
    PrintLine("File system:", FileSystemName(drive));
    const std::string unseen = WhyHostDoesNotLook(drive);
    if (!unseen.empty()) PrintLine("Warning:", unseen);
    const std::string limit = KeyFolderLimit(drive);
    if (!limit.empty()) PrintLine("Note:", limit);
    // Flushing here makes the lines so far appear before the next steps, which may prompt for a
    // password or end in a message on standard error.
    std::fflush(stdout);
    const std::optional<std::string> containerFile = FindContainerFile(drive);
    if (!containerFile) {
        throw Failure("the host finds no container in " + Container::KeyFolderPath(drive) + " (it looks for " +
                      Container::ContainerFileName(Container::ContainerName::Primary) + " and " +
                      Container::ContainerFileName(Container::ContainerName::Secondary) + ")" +
                      (limit.empty() ? "" : ": " + limit));
    }
    PrintLine("Container:", *containerFile);
    // An empty serial is shown as Terms::kNoSerial rather than as an empty field.
    const Base::SecureBytes serial = HostDeviceSerial(drive);
    PrintLine("Drive serial:", serial.empty() ? Terms::kNoSerial : PrintableSerial(serial));
    std::fflush(stdout);

    const Base::SecureBytes password = ReadPassword(passwordSource, "Password of the key container", false);
    const ContainerReport report = CheckContainer(drive, password, static_cast<std::int64_t>(std::time(nullptr)));
    // DriveBoundTo is tried only when the container does not open. It tells a right password on
    // the wrong drive apart from a wrong password or a damaged container.
    if (report.opening == Opening::None) {
        if (const std::optional<DriveListing> owner = DriveBoundTo(drive, password)) {
            throw Failure("the password is right, but the container is bound to the drive with serial " +
                          PrintableSerial(owner->serial) + " (" + owner->drive.mountPoint +
                          "), not to this one: drivesign copy moves a key to another drive");
        }
        throw Failure(WhyContainerDoesNotOpen(drive));
    }
    PrintLine("Opens with:", report.opening == Opening::DriveBound
                                 ? "the drive's serial and the password (bound to this drive)"
                                 : "the password alone (opens on any drive)");
    if (!report.certificate) throw Failure("the container holds no readable certificate");
    const Crypto::CertInfo& certificate = *report.certificate;
    PrintLine("Subject:", ReadableName(certificate.subject));
    PrintLine("Issuer:", ReadableName(certificate.issuer));
    PrintLine("Serial:", certificate.serial);
    PrintLine("Algorithm:", certificate.algorithm);
    PrintLine("Valid from:", certificate.notBefore + " UTC");
    PrintLine("Valid until:", certificate.notAfter + " UTC" + (report.certificateExpired ? " (expired)" : ""));
    // Without a notAfter time there is no expiry notice. ExpiryNotice returns empty when there is
    // nothing to warn about.
    const std::string expiry =
        report.notAfter ? ExpiryNotice(*report.notAfter, static_cast<std::int64_t>(std::time(nullptr))) : "";
    if (!expiry.empty()) {
        PrintLine("Warning:", expiry + (report.certificateExpired ? ": the host refuses to sign with it"
                                                                  : ": have a new one issued in time"));
    }
    if (report.awaitsCertificate) {
        PrintLine("Warning:", kAwaitsCertificate);
        // The "drive" option is required here too; it was already read at the start, so this
        // cannot fail on a fresh missing option.
        PrintLine("Next:", HowToPutCertificate(options.Required("drive")));
    }
    const Host::ResultCode code = Host::SignCode(report.signature);
    // Any code other than Ok, including one Meaning has no text for, stops the check before the
    // signature is looked at.
    if (code != Host::ResultCode::Ok) {
        throw Failure("the host cannot sign: \"" + std::string(Host::WireText(code)) + "\": " + Meaning(code));
    }
    // A sign code of Ok alone is not enough; the signature itself must also verify.
    if (!report.signatureVerified) throw Failure("the host signs, but the signature does not verify");
    PrintLine("Signing:", "a test text signed by the host; the signature verifies");
    return 0;
}

}  // namespace

Command CheckCommand() {
    std::vector<OptionDefinition> options = {{"drive", Terms::kDriveValue, Terms::kDriveHelp}};
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    const std::string drive = Terms::kDriveValue;
    return {"check",
            "show what the host sees on a key drive",
            "drivesign check --drive " + drive + " [--password-file FILE | --password-stdin]",
            "Shows what the host would see if " + drive +
                " were the key drive: the container file it finds, the\n"
                "drive's serial, whether the container opens with the password and whether it is bound to the\n"
                "drive, the certificate (as \"info\" reports it) and whether it is the placeholder of a key that\n"
                "awaits its certificate (see drivesign new-key), and whether the key signs a test text whose\n"
                "signature verifies. The password is asked unless given otherwise. A warning says so when the\n"
                "host does not look there at all (no removable drive's root; see drivesign drives).\n",
            options,
            RunCheck};
}

}  // namespace Tool
