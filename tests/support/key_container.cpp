#include "key_container.h"

#include "container/container_cipher.h"
#include "container/tree_format.h"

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
    Platform::SecureBytes plaintext = Container::WriteNode(top);
    plaintext.insert(plaintext.end(), trailingPlaintext.begin(), trailingPlaintext.end());
    const std::vector<unsigned char> file = Container::EncryptContainer(plaintext, Platform::ToSecureBytes(keyText));
    return std::string(file.begin(), file.end());
}

}  // namespace TestContainers
