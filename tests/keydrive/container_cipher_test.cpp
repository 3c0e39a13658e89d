/*
 * Checks the container cipher: AES-128-CBC with a zero IV and a key of the first 16 bytes of
 * SHA-256 over the key text, read up to its first zero byte, as the comparison with the openssl
 * command line shows. Encryption pads, so 25 bytes of plaintext give 32 and an empty plaintext
 * gives 16. In the cases here, decryption under the wrong key text, of a padding-only file, of a
 * length that is no multiple of 16 or of an empty file gives an empty result. A drive-bound
 * container's key text is the serial followed by the password.
 */
#include "keydrive/container_cipher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_process.h"

namespace {

using Base::SecureBytes;
using Base::ToSecureBytes;
using Container::DecryptContainer;
using Container::EncryptContainer;

// The length 25 is given explicitly because the text holds zero bytes, which would end a C string.
const SecureBytes kPlaintext = ToSecureBytes(std::string("\x04\0\0\0root\0\0\0\0\0\0\0\0 and more", 25));

SecureBytes Decrypt(const std::vector<unsigned char>& file, const std::string& keyText) {
    return DecryptContainer(file.data(), file.size(), ToSecureBytes(keyText));
}

TEST(ContainerCipherTest, DecryptsWithTheKeyTextItWasWrittenWith) {
    struct Case {
        const char* description;
        std::string writtenWith;
        std::string openedWith;
        bool opens;
    };
    const Case cases[] = {
        {"serial followed by password",
         "4C530001230518117563"
         "secret",
         "4C530001230518117563"
         "secret",
         true},
        {"password alone", "secret", "secret", true},
        // An empty serial makes the drive's key text the password alone.
        {"empty serial", std::string() + "secret", "secret", true},
        {"non-ASCII password as UTF-8",
         "SERIAL"
         "p\xC3\xA4ss\xE2\x82\xAC",
         "SERIAL"
         "p\xC3\xA4ss\xE2\x82\xAC",
         true},
        {"wrong password",
         "SERIAL"
         "secret",
         "SERIAL"
         "secreT",
         false},
        {"drive-bound container opened by password alone",
         "SERIAL"
         "secret",
         "secret", false},
        // Only the bytes before the first zero byte are hashed.
        {"key text with embedded zero", "secret", std::string("secret\0ignored", 14), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.description);
        const std::vector<unsigned char> file = EncryptContainer(kPlaintext, ToSecureBytes(row.writtenWith));
        // 25 bytes pad up to the next multiple of 16, which is 32.
        ASSERT_EQ(file.size(), 32u);
        const SecureBytes plaintext = Decrypt(file, row.openedWith);
        if (row.opens) {
            EXPECT_EQ(plaintext, kPlaintext);
        } else {
            EXPECT_TRUE(plaintext.empty());
        }
    }
}

TEST(ContainerCipherTest, FilesWithoutPlaintextGiveEmptyResult) {
    const std::vector<unsigned char> paddingOnly = EncryptContainer(SecureBytes(), ToSecureBytes("secret"));
    // An empty plaintext still gets a whole 16-byte padding block.
    ASSERT_EQ(paddingOnly.size(), 16u);
    EXPECT_TRUE(Decrypt(paddingOnly, "secret").empty());

    std::vector<unsigned char> seventeenBytes = EncryptContainer(kPlaintext, ToSecureBytes("secret"));
    // 17 bytes is not a whole number of 16-byte blocks, so decryption gives nothing.
    seventeenBytes.resize(17);
    EXPECT_TRUE(Decrypt(seventeenBytes, "secret").empty());

    EXPECT_TRUE(Decrypt({}, "secret").empty());
}

TEST(ContainerCipherTest, MatchesTheOpensslCommandLine) {
    const std::string keyText =
        "4C530001230518117563"
        "p\xC3\xA4ss";
    // openssl dgst hashes the key text read from standard input, and -r puts the hex digest at the
    // start of its output.
    const ProgramRun digest = RunProgram({OPENSSL_PROGRAM, "dgst", "-sha256", "-r"}, keyText);
    ASSERT_EQ(digest.exitStatus, 0) << digest.errors;
    const std::string keyHex = digest.output.substr(0, 32);  // first 16 digest bytes

    const std::string plaintext(kPlaintext.begin(), kPlaintext.end());
    const ProgramRun encryption =
        RunProgram({OPENSSL_PROGRAM, "enc", "-aes-128-cbc", "-K", keyHex, "-iv", std::string(32, '0')}, plaintext);
    ASSERT_EQ(encryption.exitStatus, 0) << encryption.errors;
    const std::vector<unsigned char> opensslFile(encryption.output.begin(), encryption.output.end());

    EXPECT_EQ(Decrypt(opensslFile, keyText), kPlaintext);
    // With a fixed IV the encryption is deterministic, so the host's file must equal openssl's
    // byte for byte.
    EXPECT_EQ(EncryptContainer(kPlaintext, ToSecureBytes(keyText)), opensslFile);
}

}  // namespace
