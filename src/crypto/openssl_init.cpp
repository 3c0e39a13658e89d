#include "crypto/openssl_init.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <cstdlib>

#include "base/wiping_heap.h"

namespace Crypto {
namespace {

// Until a provider is loaded by hand, OpenSSL activates "default" itself at
// the first operation that needs one; that costs nothing to the requests
// that never touch a key. The handles are kept for the life of the process:
// the providers are never unloaded, and the memory behind them stays
// reachable rather than looking leaked.
OSSL_PROVIDER* defaultProvider = nullptr;
OSSL_PROVIDER* legacyProvider = nullptr;

void* Allocate(std::size_t size, const char* /*file*/, int /*line*/) { return std::malloc(size); }
void* Reallocate(void* block, std::size_t size, const char* /*file*/, int /*line*/) {
    return Base::WipingRealloc(block, size);
}
void Free(void* block, const char* /*file*/, int /*line*/) { Base::WipeAndFree(block); }

}  // namespace

bool WipeOpenSslFrees() {
    // Every block OpenSSL frees is wiped first: its decoders copy the
    // decrypted private key into buffers that they free without clearing.
    // OpenSSL takes the functions only before its first allocation.
    return CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;
}

bool InitOpenSsl() {
    // A later call keeps the first functions.
    WipeOpenSslFrees();
    // No configuration file: one could switch the default properties or load
    // a provider module, that is run foreign code inside this process. No
    // error texts: nothing shows them. No clean-up at exit: the process ends
    // right after its one exchange, and tearing down every algorithm table
    // OpenSSL built would add a fortieth to a signature request.
    return OPENSSL_init_crypto(
               OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr) ==
           1;
}

bool LoadLegacyProvider() {
    if (legacyProvider != nullptr) return false;
    // Loading any provider by hand stops OpenSSL from activating "default"
    // on its own, so it is loaded explicitly first.
    if (defaultProvider == nullptr) defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    // A missing legacy module only means old PBE keys do not open.
    ERR_clear_error();
    return legacyProvider != nullptr;
}

}  // namespace Crypto
