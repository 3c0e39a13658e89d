// What a new key drive password must be: strong enough by zxcvbn's estimate,
// short enough for the extension to carry, and text a browser can send; and
// the passphrases the tool offers instead.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "provisioning/passphrase.h"
#include "provisioning/password_policy.h"

namespace {

// The text is copied byte for byte, so a string built with an explicit length keeps its embedded
// zero byte.
Base::SecureBytes Bytes(const std::string& text) { return Base::SecureBytes(text.begin(), text.end()); }

struct StrengthCase {
    const char* password;
    bool accepted;
};

// Every refused password must start with the fixed message and point to --generate-password. With
// true as the second argument the same password passes, so that flag turns off only the strength
// rule; the rules in the test below still apply.
TEST(NewPasswordRefusal, RefusesWhatFallsToOneGraphicsCardWithinAMonth) {
    const StrengthCase cases[] = {
        {"1", false},
        {"password", false},
        {"123456", false},
        {"hunter2x", false},
        {"Summer2024!", false},
        {"pa55 w\xc3\xb6rd", false},
        // Five random words of the passphrase list, and 17 random characters.
        {"outthink tribute magician importer crushable", true},
        {"-4?uVFut*OyZ*j1+r", true},
        {"comment earthly dried bauble rebuilt finishing", true},
    };
    for (const StrengthCase& row : cases) {
        SCOPED_TRACE(row.password);
        const std::string refusal = Tool::NewPasswordRefusal(Bytes(row.password), false);
        // On a mismatch, the estimated number of guesses is shown, to see how near the password
        // came to the line.
        EXPECT_EQ(refusal.empty(), row.accepted)
            << refusal << " (" << Tool::EstimatedGuesses(Bytes(row.password)) << " guesses)";
        if (!row.accepted) {
            EXPECT_EQ(refusal.rfind("the password is too weak: a thief with the stick and one graphics card would find "
                                    "it in ",
                                    0),
                      0u);
            EXPECT_NE(refusal.find("--generate-password"), std::string::npos);
            EXPECT_TRUE(Tool::NewPasswordRefusal(Bytes(row.password), true).empty());
        }
    }
}

// The rows imply 5e9 guesses per second. For example, 5e10 gives 10 seconds, and 1e16 gives 2e6
// seconds, which is about 23 days.
TEST(NewPasswordRefusal, SaysHowLongOneGraphicsCardNeeds) {
    const std::pair<double, const char*> cases[] = {
        {1e6, "less than a second"},
        {5e10, "about 10 seconds"},
        {5e9 * 3600 * 3, "about 3 hours"},
        {1e16, "about 23 days"},
        {5e9 * 86400 * 365.25 * 40, "about 40 years"},
        {1e30, "more than a million years"},
    };
    for (const auto& [guesses, text] : cases) EXPECT_EQ(Tool::TimeForGuesses(guesses), text) << guesses;
}

// These are refused even with the strength check off: empty, a zero byte, three byte sequences
// that are not valid UTF-8, and too many bytes once sent.
TEST(NewPasswordRefusal, RefusesWhatNoBrowserCanSendWeakOrNot) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "the password is empty"},
        {std::string("pass\0word", 9), "contains a zero byte"},
        {"caf\xe9 latte", "not UTF-8 text"},
        {"\xc0\xaf overlong slash", "not UTF-8 text"},
        {"\xed\xa0\x80 surrogate", "not UTF-8 text"},
        {std::string(65, 'a'), "carries at most 64 bytes of it (this one takes 65)"},
        {std::string(11, '<'), "(this one takes 66)"},
    };
    // Eleven '<' take 66 bytes because each one is sent as a six-byte escape, so a short password
    // can still go over 64.
    for (const auto& [password, expected] : cases) {
        const std::string refusal = Tool::NewPasswordRefusal(Bytes(password), true);
        EXPECT_NE(refusal.find(expected), std::string::npos) << password << ": " << refusal;
    }
}

// ASCII letters cost one byte each. Quote, backslash and newline cost two. Control characters,
// '<', DEL and one three-byte sequence cost six. Other UTF-8 characters cost their own length.
TEST(PasswordWireBytes, CountsAsTheBrowsersWriteTheRequest) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"a", 1},
        {"\"", 2},
        {"\\", 2},
        {"\n", 2},
        {"\x01", 6},
        {"<", 6},
        {"\x7f", 6},
        {"\xc3\xb6", 2},
        {"\xe2\x82\xac", 3},
        {"\xe2\x80\xa8", 6},
        {"\xf0\x9f\x98\x80", 4},
        {std::string(64, 'a'), 64},
    };
    for (const auto& [password, bytes] : cases) {
        EXPECT_EQ(Tool::PasswordWireBytes(Bytes(password)), bytes) << password;
    }
    // 64 bytes is the limit: 64 ASCII letters fit, and so do 32 two-byte letters, but one more
    // byte does not.
    EXPECT_TRUE(Tool::NewPasswordRefusal(Bytes(std::string(64, 'a')), true).empty());
    std::string umlauts;
    for (int count = 0; count < 32; ++count) umlauts += "\xc3\xb6";
    EXPECT_TRUE(Tool::NewPasswordRefusal(Bytes(umlauts), true).empty());
    EXPECT_FALSE(Tool::NewPasswordRefusal(Bytes(umlauts + "x"), true).empty());
}

// The tool refuses exactly what the extension's window cannot send.
TEST(PasswordWireBytes, TheLimitIsTheRoomTheExtensionKeeps) {
    // The extension's source is read when the test runs, and PASSWORD_ROOM is pulled out with a
    // regex. If that line is renamed or reformatted, the ASSERT fails instead of comparing against
    // nothing.
    std::ifstream file(DRIVESIGN_SOURCE_DIR "/extension/webextension/request_size.js");
    std::stringstream text;
    text << file.rdbuf();
    std::smatch room;
    const std::string source = text.str();
    ASSERT_TRUE(std::regex_search(source, room, std::regex("export const PASSWORD_ROOM = (\\d+);")));
    EXPECT_EQ(std::stoul(room[1]), Tool::kPasswordRoomBytes);
}

TEST(NewPassphrase, IsSixWordsOfTheListThatAlwaysFitAndAreStrong) {
    ASSERT_EQ(Tool::PassphraseListSize(), 7776u);
    std::set<std::string> list;
    std::size_t longest = 0;
    for (std::size_t index = 0; index < Tool::PassphraseListSize(); ++index) {
        list.emplace(Tool::PassphraseListWord(index));
        longest = std::max(longest, Tool::PassphraseListWord(index).size());
    }
    EXPECT_EQ(list.size(), 7776u);
    // The longest word times the word count, plus one space fewer than the words, must fit in the
    // room, so every possible draw can be sent.
    EXPECT_LE(Tool::kPassphraseWordCount * (longest + 1) - 1, Tool::kPasswordRoomBytes);

    std::set<std::string> drawn;
    // Twenty draws must all differ. Each word must come from the list, and each passphrase must
    // pass the strength rule with the check on.
    for (int run = 0; run < 20; ++run) {
        const Base::SecureBytes passphrase = Tool::NewPassphrase();
        std::istringstream words(std::string(passphrase.begin(), passphrase.end()));
        int count = 0;
        for (std::string word; words >> word; ++count) EXPECT_EQ(list.count(word), 1u) << word;
        EXPECT_EQ(count, Tool::kPassphraseWordCount);
        EXPECT_TRUE(Tool::NewPasswordRefusal(passphrase, false).empty()) << Tool::EstimatedGuesses(passphrase);
        drawn.emplace(passphrase.begin(), passphrase.end());
    }
    EXPECT_EQ(drawn.size(), 20u);
}

}  // namespace
