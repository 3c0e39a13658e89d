/*
 * Wipes memory through OPENSSL_cleanse; WipeString covers the string's whole capacity, not just
 * its length, then empties it.
 */
#include "platform/secure_memory.h"

#include <openssl/crypto.h>

namespace Platform {

void WipeMemory(void* data, std::size_t size) noexcept {
    if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void WipeString(std::string& text) noexcept {
    WipeMemory(text.data(), text.capacity());
    text.clear();
}

}  // namespace Platform
