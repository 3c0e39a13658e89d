/*
 * Implements "verify", which checks a detached CMS signature over a data file against trusted
 * authority certificates and reports the result as text or JSON. RunVerify checks the options and
 * reads every --ca file into one trusted list. It reads the data and the signature through
 * ReadInput, each with its own size limit, and calls VerifyCmsSignature once. PrintJson or
 * PrintValid then formats the Verification. Text taken from the signature or its certificates
 * passes through TerminalText before it reaches the terminal. The exit status is 0 for a valid
 * signature and 1 otherwise.
 */
#include <json-c/json.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/output.h"
#include "common/tool_error.h"
#include "common/json_owned.h"
#include "platform/regular_file.h"
#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"
#include "crypto/signature_verification.h"

namespace Tool {
namespace {

// Limits on what is read: a signed document, a signature (a few kB), a
// file of trusted certificates (a system bundle is about 200 kB).
constexpr std::size_t kMaxDataBytes = std::size_t{64} * 1024 * 1024;
// 1 MiB, that is 1048576 bytes.
constexpr std::size_t kMaxSignatureBytes = std::size_t{1024} * 1024;
// 4 MiB, enough for a bundle roughly twenty times the size of a system one.
constexpr std::size_t kMaxTrustedCertificatesBytes = std::size_t{4} * 1024 * 1024;

// When ReadRegularFile returns nothing, this throws a UsageError naming the limit in whole MiB;
// for the signature, 1048576 / 1048576 gives "1 MiB". Otherwise the bytes are copied into a plain
// string.
std::string ReadInput(const std::string& path, std::size_t maxBytes, const char* what) {
    const std::optional<Base::SecureBytes> bytes = Platform::ReadRegularFile(path, maxBytes);
    if (!bytes) {
        throw UsageError("cannot read " + std::string(what) + " " + path + " (a regular file of at most " +
                         std::to_string(maxBytes / (std::size_t{1024} * 1024)) + " MiB)");
    }
    return std::string(bytes->begin(), bytes->end());
}

// A name for one line of a terminal: UTF-8 as it is, but control
// characters (C0, DEL, C1) and the bidirectional controls, which could
// rewrite what the line shows, as \xNN and \u{NNNN}.
std::string TerminalText(const std::string& text) {
    // Each byte is checked with up to two bytes of lookahead; a missing byte reads as 0, which
    // falls in none of the escaped ranges.
    std::string shown;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const auto next = index + 1 < text.size() ? static_cast<unsigned char>(text[index + 1]) : 0;
        const auto third = index + 2 < text.size() ? static_cast<unsigned char>(text[index + 2]) : 0;
        char escaped[16];
        // C0 controls and DEL become \xNN; for example, ESC (0x1B) is shown as \x1B.
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u{%04X}", next);
            index += 1;
        } else if (byte == 0xE2 && ((next == 0x80 && third >= 0xAA && third <= 0xAE) ||
                                    (next == 0x81 && third >= 0xA6 && third <= 0xA9))) {
            // E2 80 AA to AE and E2 81 A6 to A9 decode as 0x2000 + (second - 0x80) * 0x40 + (third
            // - 0x80): E2 80 AE gives U+202E and E2 81 A6 gives U+2066, and then two extra bytes
            // are skipped.
            std::snprintf(escaped, sizeof escaped, "\\u{%04X}", 0x2000 + (next - 0x80) * 0x40 + (third - 0x80));
            index += 2;
        } else {
            shown.push_back(static_cast<char>(byte));
            // Every other byte, including the rest of a valid UTF-8 sequence, is copied unchanged
            // and skips the escape append.
            continue;
        }
        shown += escaped;
    }
    return shown;
}

void AddString(json_object* object, const char* key, const std::string& value) {
    // Passing the length keeps any embedded NUL bytes in the value instead of cutting the string
    // there.
    json_object_object_add(object, key, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

void AddTime(json_object* object, const char* key, const std::optional<std::int64_t>& time) {
    // A missing time is added as JSON null rather than left out, so both keys are always present.
    json_object_object_add(object, key, time ? json_object_new_string(Crypto::IsoTimeText(*time).c_str()) : nullptr);
}

void PrintJson(const Crypto::Verification& verification) {
    // JsonOwned owns the root; objects added with json_object_object_add then belong to it and are
    // freed with it.
    const JsonOwned result(json_object_new_object());
    json_object_object_add(result.get(), "valid",
                           json_object_new_boolean(verification.verdict == Crypto::Verdict::Valid));
    // "reason" appears only when the verdict is not Valid.
    if (verification.verdict != Crypto::Verdict::Valid) AddString(result.get(), "reason", verification.reason);
    if (verification.signer) {
        const Crypto::SignerDetails& signer = *verification.signer;
        json_object* details = json_object_new_object();
        AddString(details, "name", signer.name);
        AddString(details, "organization", signer.organization);
        AddString(details, "subject", signer.subject);
        AddString(details, "issuer", signer.issuer);
        AddString(details, "serial", signer.serial);
        json_object_object_add(result.get(), "signer", details);
    } else {
        // "signer" is set to null when there is none, so consumers always find the key.
        json_object_object_add(result.get(), "signer", nullptr);
    }
    AddTime(result.get(), "signingTime", verification.signingTime);
    AddTime(result.get(), "checkedAt", verification.checkedAt);
    // NOSLASHESCAPE keeps the "/" characters in subjects and times as they are, instead of writing
    // them as "\/".
    Print("%s\n", json_object_to_json_string_ext(result.get(), JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_SPACED |
                                                                   JSON_C_TO_STRING_NOSLASHESCAPE));
}

// Labels are padded to 14 columns so the values line up; the longest label, "Signing time:", is 13
// characters.
void PrintLine(const char* label, const std::string& value) { Print("%-14s%s\n", label, TerminalText(value).c_str()); }

void PrintValid(const Crypto::Verification& verification, bool timeGiven) {
    // Expects signer to be set, and checkedAt too when timeGiven is true; RunVerify calls this
    // only for a Valid verdict.
    const Crypto::SignerDetails& signer = *verification.signer;
    Print("The signature is valid.\n");
    PrintLine("Signer:", signer.name);
    if (!signer.organization.empty()) PrintLine("Organisation:", signer.organization);
    PrintLine("Subject:", signer.subject);
    PrintLine("Issuer:", signer.issuer);
    PrintLine("Serial:", signer.serial);
    PrintLine("Signing time:", verification.signingTime
                                   ? Crypto::IsoTimeText(*verification.signingTime) + " (the signer's own clock)"
                                   : std::string("none"));
    if (timeGiven) PrintLine("Checked at:", Crypto::IsoTimeText(*verification.checkedAt));
}

int RunVerify(const Options& options) {
    const std::vector<std::string> authorities = options.Values("ca");
    // At least one --ca is required, since there is no default trust list.
    if (authorities.empty()) throw UsageError("--ca is required: the certification authorities you trust");
    std::optional<std::int64_t> at;
    if (const std::optional<std::string> atText = options.Value("at")) {
        // --at is parsed before any file is read, so a bad time fails first.
        at = Crypto::ParseIsoTime(*atText);
        if (!at) throw UsageError("--at takes a time in UTC such as 2026-12-11T08:30:00Z, not '" + *atText + "'");
    }
    const std::string dataPath = options.Required("data");
    const std::string signaturePath = options.Required("signature");
    std::vector<Crypto::Owned<X509>> trusted;
    for (const std::string& path : authorities) {
        std::vector<Crypto::Owned<X509>> certificates =
            Crypto::ReadCertificatesPem(ReadInput(path, kMaxTrustedCertificatesBytes, "the certificate file"));
        // A --ca file without any PEM certificate is a usage error rather than quietly adding
        // nothing to the trust list.
        if (certificates.empty()) throw UsageError(path + " holds no PEM certificate");
        // The certificates from all --ca files are pooled into one list for VerifyCmsSignature.
        for (Crypto::Owned<X509>& certificate : certificates) trusted.push_back(std::move(certificate));
    }
    const std::string data = ReadInput(dataPath, kMaxDataBytes, "the data file");
    const std::string signature = ReadInput(signaturePath, kMaxSignatureBytes, "the signature file");

    const Crypto::Verification verification = Crypto::VerifyCmsSignature(signature, data, trusted, at);
    const bool valid = verification.verdict == Crypto::Verdict::Valid;
    // With --json the result is printed even when the signature is invalid, and the exit status
    // below still reports validity.
    if (options.Has("json")) {
        PrintJson(verification);
    } else if (valid) {
        PrintValid(verification, at.has_value());
    } else {
        // In text mode an invalid signature becomes a Failure carrying the escaped reason, so the
        // return below is reached only when the signature is valid or --json was given.
        throw Failure("not valid: " + TerminalText(verification.reason));
    }
    // Only a --json run can reach this with an invalid signature, and it then returns 1.
    return valid ? 0 : 1;
}

}  // namespace

Command VerifyCommand() {
    return {"verify",
            "verify a signature against the certification authorities you trust",
            "drivesign verify --data FILE --signature FILE.p7s --ca CA.pem [--ca CA.pem ...] [--at TIME] [--json]",
            "Verifies a detached CMS (PKCS#7) signature, as the host makes it, over exactly the bytes of FILE:\n"
            "the signer's certificate must lead to one of the certification authorities given with --ca (a\n"
            "PEM file may hold several), every certificate of that chain must be valid at the signing time\n"
            "(the signature's signed signingTime, which is the signer's own clock, or the time given with\n"
            "--at, e.g. that of a timestamp taken when the signature arrived), and the signer's key usage,\n"
            "when the certificate has one, must allow digitalSignature or nonRepudiation. Revocation is not\n"
            "checked. The signature may be DER, PEM or the host's hexadecimal text.\n"
            "Prints the signer (name, organisation, subject, issuer, serial) and the signing time, or with\n"
            "--json the same as a JSON object {\"valid\": ..., \"reason\": ..., \"signer\": {...}, ...}.\n"
            "Exit status: 0 when the signature is valid, 1 when it is not (the reason on standard error, or\n"
            "in the JSON), 2 when the command line is wrong or a file cannot be read.\n",
            {{"data", "FILE", "the signed bytes"},
             {"signature", "FILE", "the signature (.p7s)"},
             {"ca", "FILE", "PEM certificates of certification authorities you trust", true},
             {"at", "TIME", "check validity at this UTC time (2026-12-11T08:30:00Z) instead of the signing time"},
             {"json", "", "print the result as JSON"}},
            RunVerify};
}

}  // namespace Tool
