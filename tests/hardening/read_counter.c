// A read() for LD_PRELOAD that counts the calls and the bytes read from one
// file, the one at READ_COUNT_PATH (the same device and inode, whatever path
// opened it). When the process exits normally, READ_COUNT_REPORT receives
// "CALLS BYTES\n". Nothing here allocates once loaded.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static ssize_t (*nextRead)(int, void*, size_t);
static ssize_t (*nextReadChecked)(int, void*, size_t, size_t);
static struct stat counted;
static int counting;
static unsigned long long calls;
static unsigned long long bytes;

__attribute__((constructor)) static void Prepare(void) {
    nextRead = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    nextReadChecked = (ssize_t(*)(int, void*, size_t, size_t))dlsym(RTLD_NEXT, "__read_chk");
    const char* path = getenv("READ_COUNT_PATH");
    counting = path != NULL && stat(path, &counted) == 0;
}

static void Count(int file, ssize_t result) {
    struct stat status;
    if (!counting || fstat(file, &status) != 0) return;
    if (status.st_dev != counted.st_dev || status.st_ino != counted.st_ino) return;
    ++calls;
    if (result > 0) bytes += (unsigned long long)result;
}

ssize_t read(int file, void* buffer, size_t size) {
    const ssize_t result = nextRead(file, buffer, size);
    Count(file, result);
    return result;
}

// The hardened build's read() where the compiler knows the buffer's size.
ssize_t __read_chk(int file, void* buffer, size_t size, size_t bufferSize) {
    const ssize_t result = nextReadChecked(file, buffer, size, bufferSize);
    Count(file, result);
    return result;
}

__attribute__((destructor)) static void Report(void) {
    const char* path = getenv("READ_COUNT_REPORT");
    if (path == NULL) return;
    char text[64];
    const int length = snprintf(text, sizeof text, "%llu %llu\n", calls, bytes);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return;
    if (length > 0) (void)!write(file, text, (size_t)length);
    close(file);
}
