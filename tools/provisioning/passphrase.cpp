/*
 * Builds a passphrase of kPassphraseWordCount words from the build-time list, each picked by
 * Platform::RandomBelow over the whole list and appended into SecureBytes with single spaces
 * between.
 */
#include "provisioning/passphrase.h"

#include "platform/system_random.h"

namespace Tool {

// Made at build time from words/eff_large_wordlist.txt.
extern const char* const kPassphraseWords[];
extern const std::size_t kPassphraseWordsSize;

std::size_t PassphraseListSize() { return kPassphraseWordsSize; }

// index must be below PassphraseListSize(); it is not checked.
std::string_view PassphraseListWord(std::size_t index) { return kPassphraseWords[index]; }

Base::SecureBytes NewPassphrase() {
    Base::SecureBytes passphrase;
    for (int drawn = 0; drawn < kPassphraseWordCount; ++drawn) {
        if (drawn > 0) passphrase.push_back(' ');
        const std::string_view word =
            PassphraseListWord(Platform::RandomBelow(static_cast<std::uint32_t>(kPassphraseWordsSize)));
        passphrase.insert(passphrase.end(), word.begin(), word.end());
    }
    return passphrase;
}

}  // namespace Tool
