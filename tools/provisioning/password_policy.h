#pragma once
// What a new key drive password must be. The container's cipher costs a
// thief who holds the stick one SHA-256 and one AES block per guess, and
// tells a right guess without fail, so the password is all that protects a
// lost stick; and the extension must be able to carry it to the host.

#include <cstddef>
#include <optional>
#include <string>

#include "base/secure_memory.h"

namespace Tool {

// The fewest guesses a new password must take by zxcvbn's estimate: about
// 23 days for one graphics card at kOneCardGuessesPerSecond.
inline constexpr double kFewestGuesses = 1e16;

// Guesses a second of one consumer graphics card against the container
// (about 10 billion SHA-256 a second, two per guess with the AES block).
inline constexpr double kOneCardGuessesPerSecond = 5e9;

// Bytes the extension keeps free for the password in every host request,
// as the browsers write it into the JSON text (PASSWORD_ROOM of the
// extension's request_size.js).
inline constexpr std::size_t kPasswordRoomBytes = 64;

// The guesses zxcvbn estimates an attacker needs for password.
double EstimatedGuesses(const Base::SecureBytes& password);

// The bytes password takes inside a JSON string as the browsers write a
// host request (quotes, backslashes and control characters escaped, "<",
// U+2028 and U+2029 as \uXXXX in Chromium); nothing when it is not UTF-8,
// which no browser can send.
std::optional<std::size_t> PasswordWireBytes(const Base::SecureBytes& password);

// How long one graphics card needs for guesses, for people ("about 3
// hours", "more than a million years").
std::string TimeForGuesses(double guesses);

// Why password cannot be a key drive's new password, one line for the
// user; empty when it can. An empty password, a zero byte, text that is not
// UTF-8 and one longer than the extension carries are always refused; one
// estimated below kFewestGuesses unless weakAccepted.
std::string NewPasswordRefusal(const Base::SecureBytes& password, bool weakAccepted);

}  // namespace Tool
