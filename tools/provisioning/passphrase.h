#pragma once
// Passphrases of random words that people can type and remember, offered
// for a new key drive password. The words are the Electronic Frontier
// Foundation's long word list (CC BY 3.0; see words/README).

#include <cstddef>
#include <string_view>

#include "base/secure_memory.h"

namespace Tool {

// Words in an offered passphrase: 6 of the list's 7776 give about 77 bits,
// some 10^23 guesses.
inline constexpr int kPassphraseWordCount = 6;

// The word list, in its order.
std::size_t PassphraseListSize();
std::string_view PassphraseListWord(std::size_t index);

// kPassphraseWordCount words drawn from the list with the system's random
// generator, separated by single spaces.
Base::SecureBytes NewPassphrase();

}  // namespace Tool
