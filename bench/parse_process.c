/* The floor of answering "version" at all: a C process that reads the
   request frame, parses it with json-c and writes the reply the host writes,
   and does nothing more (no C++ runtime, no process shielding). The benchmark
   shows the host against it beside the bare process, which tells the cost of
   the job from the cost of the host's own code. */

#include <json-c/json.h>
#include <openssl/crypto.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void) {
    unsigned char header[4];
    char request[1024];
    if (read(STDIN_FILENO, header, sizeof header) != (ssize_t)sizeof header) return 1;
    const size_t length = header[0] | (size_t)header[1] << 8 | (size_t)header[2] << 16 | (size_t)header[3] << 24;
    if (length == 0 || length >= sizeof request) return 1;
    if (read(STDIN_FILENO, request, length) != (ssize_t)length) return 1;

    json_tokener* tokener = json_tokener_new();
    json_object* envelope = json_tokener_parse_ex(tokener, request, (int)length);
    json_object* reqId = NULL;
    if (envelope == NULL || !json_object_object_get_ex(envelope, "req_id", &reqId)) return 1;
    char reply[1100];
    const int replyLength =
        snprintf(reply + 4, sizeof reply - 4, "{ \"p7s\": \"1.01\", \"req_id\": \"%s\", \"code\": \"ok\" }",
                 json_object_get_string(reqId));
    if (replyLength < 0 || (size_t)replyLength >= sizeof reply - 4) return 1;
    for (int i = 0; i < 4; ++i) reply[i] = (char)((unsigned)replyLength >> (8 * i) & 0xFF);
    if (write(STDOUT_FILENO, reply, (size_t)replyLength + 4) != replyLength + 4) return 1;
    json_object_put(envelope);
    json_tokener_free(tokener);
    /* One call into libcrypto keeps the linker from dropping it. */
    return OpenSSL_version_num() != 0 ? 1 : 0;
}
