#pragma once
// Key containers made for tests the way a provisioning tool makes them: a top
// node with "crt" and "key" attributes, serialised and encrypted under a key
// text (device serial + password, or the password alone).

#include <string>
#include <vector>

#include "keydrive/node.h"

namespace TestContainers {

inline const std::string kPrimaryName = "924a98573ce1437bc75432a647f27508";
inline const std::string kSecondaryName = "58997e3b246cf818a99aac71e6565fcbce80d075";

// A top node named "root" with String attributes "crt" and "key".
Container::Node KeyNode(const std::string& certificatePem, const std::string& privateKeyPem);

// The container file bytes of top, encrypted under keyText, followed by
// trailingPlaintext inside the encryption.
std::string EncryptedContainer(const Container::Node& top, const std::string& keyText,
                               const std::string& trailingPlaintext = "");

// The container file of top, with an Integer attribute "nonce" added, under
// password alone, for which the key text otherKeyText (the drive's serial
// followed by the password) also yields plaintext: the last block ends in
// valid padding, but the bytes are not a node tree. The nonce is counted up
// until that happens (about one in 256).
std::string FalsePaddingContainer(const Container::Node& top, const std::string& password,
                                  const std::string& otherKeyText);

}  // namespace TestContainers
