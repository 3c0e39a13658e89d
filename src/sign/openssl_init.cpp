#include "sign/openssl_init.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

namespace Sign {
namespace {

// Loading any provider by hand stops OpenSSL from loading "default" on its
// own, so it is loaded explicitly. The handles are kept for the life of the
// process: the providers are never unloaded, and the memory behind them
// stays reachable rather than looking leaked.
OSSL_PROVIDER* defaultProvider = nullptr;
OSSL_PROVIDER* legacyProvider = nullptr;

}  // namespace

int InitOpenSsl() {
    // No configuration file: one could switch the default properties or load
    // a provider module, that is run foreign code inside this process. No
    // error texts either: nothing shows them, and loading them (the engines
    // would) costs a quarter of a "version" request.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                                OPENSSL_INIT_ENGINE_ALL_BUILTIN,
                            nullptr) == 0) {
        return 0;
    }
    if (defaultProvider == nullptr) defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    return 1;
}

bool LoadLegacyProvider() {
    if (legacyProvider != nullptr) return false;
    legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    // A missing legacy module only means old PBE keys do not open.
    ERR_clear_error();
    return legacyProvider != nullptr;
}

}  // namespace Sign
