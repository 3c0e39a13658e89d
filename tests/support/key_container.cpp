/*
 * Builds encrypted key containers for the tests. KeyNode makes the tree, and EncryptedContainer
 * serialises it with WriteNode, appends any trailing plaintext and encrypts the result.
 * FalsePaddingContainer repeatedly encrypts variants of a tree until a second key text decrypts
 * one to bytes that fail to parse as a node tree.
 */
#include "key_container.h"

#include <stdexcept>

#include "keydrive/container_cipher.h"
#include "keydrive/tree_format.h"

namespace TestContainers {

Container::Node KeyNode(const std::string& certificatePem, const std::string& privateKeyPem) {
    Container::Node top("root");
    Container::Object certificate, key;
    certificate.SetString(certificatePem);
    key.SetString(privateKeyPem);
    top.InsertAttribute("crt", certificate);
    top.InsertAttribute("key", key);
    return top;
}

std::string EncryptedContainer(const Container::Node& top, const std::string& keyText,
                               const std::string& trailingPlaintext) {
    Base::SecureBytes plaintext = Container::WriteNode(top);
    plaintext.insert(plaintext.end(), trailingPlaintext.begin(), trailingPlaintext.end());
    const std::vector<unsigned char> file = Container::EncryptContainer(plaintext, Base::ToSecureBytes(keyText));
    return std::string(file.begin(), file.end());
}

std::string FalsePaddingContainer(const Container::Node& top, const std::string& password,
                                  const std::string& otherKeyText) {
    // Each nonce changes the plaintext and so the ciphertext. After nonces 1 to 99999 without a
    // hit, this throws.
    for (int nonce = 1; nonce < 100000; ++nonce) {
        Container::Node withNonce = top;
        Container::Object value;
        value.SetInteger(nonce);
        withNonce.InsertAttribute("nonce", value);
        const std::string file = EncryptedContainer(withNonce, password);
        const Base::SecureBytes garbage = Container::DecryptContainer(
            reinterpret_cast<const unsigned char*>(file.data()), file.size(), Base::ToSecureBytes(otherKeyText));
        // An empty result means decryption under otherKeyText gave nothing, so this nonce does not
        // qualify.
        if (garbage.empty()) continue;
        try {
            Base::ByteReader reader(garbage.data(), garbage.size());
            // A parse that succeeds does not count; only MalformedPlaintext ends the search, and
            // any other exception propagates to the caller.
            Container::ReadNode(reader);
        } catch (const Container::MalformedPlaintext&) {
            return file;
        }
    }
    throw std::runtime_error("no nonce gives false padding");
}

}  // namespace TestContainers
