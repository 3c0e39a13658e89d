/*
 * Judges a candidate password in two steps: first the limits the host and browsers impose, then
 * strength. PasswordWireBytes walks the bytes with DecodeUtf8 and sums each code point's escaped
 * size from JsonCodePointBytes. EstimatedGuesses asks zxcvbn, and TimeForGuesses turns a guess
 * count into words through Rounded at one card's rate. NewPasswordRefusal applies these in order
 * and returns the first reason, or an empty string.
 */
#include "provisioning/password_policy.h"

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tool {
namespace {

// The bytes one code point takes in a JSON string as the browsers write
// native messages; the larger count wins where Chromium and Firefox differ.
std::size_t JsonCodePointBytes(std::uint32_t codePoint, std::size_t utf8Bytes) {
    switch (codePoint) {
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0C:
        case 0x0D:
        case 0x22:
        case 0x5C: return 2;
        case 0x3C:
        case 0x7F:
        case 0x2028:
        case 0x2029: return 6;
        default: return codePoint < 0x20 ? 6 : utf8Bytes;
    }
}

// The code point at text[at] and its length in bytes; nothing when the bytes
// there are no shortest-form UTF-8 of a code point outside the surrogates.
std::optional<std::pair<std::uint32_t, std::size_t>> DecodeUtf8(const Base::SecureBytes& text, std::size_t at) {
    const unsigned char lead = text[at];
    if (lead < 0x80) return std::make_pair(std::uint32_t{lead}, std::size_t{1});
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    std::uint32_t smallest = 0;
    // E.g. "é" is C3 A9: lead C3 gives length 2 and bits 0x03, then (0x03 << 6) | 0x29 = 0xE9,
    // which is at least 0x80, so the result is (0xE9, 2).
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t index = 1; index < length; ++index) {
        const unsigned char next = text[at + index];
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Refuses overlong forms such as C0 80 (which decodes to 0, below 0x80), values past U+10FFFF
    // and UTF-16 surrogates.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::make_pair(codePoint, length);
}

std::string Rounded(double value, const char* unit) {
    char text[64];
    // One decimal below 10, whole numbers above: 3.14 hours gives "about 3.1 hours" and 1.04 gives
    // "about 1 hour", %g dropping the .0.
    const double shown = value < 10 ? std::round(value * 10) / 10 : std::round(value);
    std::snprintf(text, sizeof text, "about %g %s%s", shown, unit, shown == 1 ? "" : "s");
    return text;
}

}  // namespace

double EstimatedGuesses(const Base::SecureBytes& password) {
    // Copied so that a terminating zero can be added for zxcvbn's C string; a zero byte inside
    // would end the text early, and NewPasswordRefusal refuses such passwords before it asks.
    Base::SecureBytes terminated(password);
    terminated.push_back(0);
    // zxcvbn answers in bits: log2 of the guesses.
    const double bits = ZxcvbnMatch(reinterpret_cast<const char*>(terminated.data()), nullptr, nullptr);
    return std::pow(2.0, bits);
}

std::optional<std::size_t> PasswordWireBytes(const Base::SecureBytes& password) {
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < password.size();) {
        const auto decoded = DecodeUtf8(password, at);
        if (!decoded) return std::nullopt;
        bytes += JsonCodePointBytes(decoded->first, decoded->second);
        at += decoded->second;
    }
    return bytes;
}

std::string TimeForGuesses(double guesses) {
    constexpr double kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour, kYear = 365.25 * kDay;
    // Each unit is kept until twice its size: 1e16 guesses are 2e6 seconds, past two days and
    // below two years, so the answer is "about 23 days"; 90 seconds stays "about 90 seconds".
    const double seconds = guesses / kOneCardGuessesPerSecond;
    if (seconds < 1) return "less than a second";
    if (seconds < 2 * kMinute) return Rounded(seconds, "second");
    if (seconds < 2 * kHour) return Rounded(seconds / kMinute, "minute");
    if (seconds < 2 * kDay) return Rounded(seconds / kHour, "hour");
    if (seconds < 2 * kYear) return Rounded(seconds / kDay, "day");
    if (seconds < 1000 * kYear) return Rounded(seconds / kYear, "year");
    if (seconds < 1e6 * kYear) return Rounded(seconds / kYear / 1000, "thousand year");
    return "more than a million years";
}

std::string NewPasswordRefusal(const Base::SecureBytes& password, bool weakAccepted) {
    if (password.empty()) return "the password is empty";
    // Checked before UTF-8 decoding, which would accept a zero byte as U+0000, so that the user
    // gets this precise reason.
    if (std::find(password.begin(), password.end(), 0) != password.end()) {
        return "the password contains a zero byte, which the host cannot receive";
    }
    const std::optional<std::size_t> wireBytes = PasswordWireBytes(password);
    if (!wireBytes) return "the password is not UTF-8 text, so no browser can send it";
    if (*wireBytes > kPasswordRoomBytes) {
        return "the password is too long: the browser extension carries at most " + std::to_string(kPasswordRoomBytes) +
               " bytes of it (this one takes " + std::to_string(*wireBytes) + "), so no browser could use the drive";
    }
    // weakAccepted skips only the strength estimate; the limits above hold for every caller, and
    // WriteContainer passes true to apply just those.
    if (weakAccepted) return "";
    const double guesses = EstimatedGuesses(password);
    if (guesses >= kFewestGuesses) return "";
    return "the password is too weak: a thief with the stick and one graphics card would find it in " +
           TimeForGuesses(guesses) + " (at least " + TimeForGuesses(kFewestGuesses) +
           " is needed); six random words are far stronger, such as those --generate-password prints "
           "(--weak-password takes this one for a test drive)";
}

}  // namespace Tool
