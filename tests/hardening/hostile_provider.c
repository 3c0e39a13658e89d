/* A provider module that an OpenSSL configuration file may name. Loading it
   runs its constructor, which leaves a mark in the file named by
   HOSTILE_PROVIDER_MARK; its init then refuses, as a broken module would. */

#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void LeaveMark(void) {
    const char* path = getenv("HOSTILE_PROVIDER_MARK");
    FILE* mark = path != NULL ? fopen(path, "w") : NULL;
    if (mark != NULL) {
        fputs("loaded\n", mark);
        fclose(mark);
    }
}

int OSSL_provider_init(const void* handle, const void* in, const void** out, void** providerContext) {
    (void)handle;
    (void)in;
    (void)out;
    (void)providerContext;
    return 0;
}
