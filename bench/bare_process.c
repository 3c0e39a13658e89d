/* The floor of a short process: it links libcrypto and json-c, as the host
   does, and exits. The benchmark times the host against it. */

#include <json-c/json_c_version.h>
#include <openssl/crypto.h>

int main(void) {
    /* One call into each library keeps the linker from dropping it. */
    return OpenSSL_version_num() != 0 && json_c_version_num() != 0 ? 1 : 0;
}
