/* Loaded into drivesign with LD_PRELOAD: the file system calls that make a
 * replace durable (write, fsync, fdatasync, rename, unlink, rmdir) are
 * counted, and the call numbered FAULT_AT fails as FAULT_MODE says: "eio"
 * (EIO), "enospc" (ENOSPC), "kill" (the process is killed before the call
 * is made) or "garble" (a write reports success but puts other bytes on the
 * device, as a stick that loses writes does; other calls fail with EIO). When a call fails or the process is killed,
 * the file FAULT_MARK is created first, so that the test knows the fault was reached. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long calls;

static void Mark(void) {
    const char* mark = getenv("FAULT_MARK");
    if (mark == NULL) return;
    int (*realOpen)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = realOpen(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

static int Garbles(void) {
    const char* mode = getenv("FAULT_MODE");
    return mode != NULL && strcmp(mode, "garble") == 0;
}

/* True when this call is to fail; errno is set. Kills the process instead
 * when that is the mode. */
static int Fails(void) {
    const char* at = getenv("FAULT_AT");
    if (at == NULL || ++calls != atol(at)) return 0;
    Mark();
    const char* mode = getenv("FAULT_MODE");
    if (mode != NULL && strcmp(mode, "kill") == 0) raise(SIGKILL);
    errno = mode != NULL && strcmp(mode, "enospc") == 0 ? ENOSPC : EIO;
    return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* data, size_t size) {
    /* Standard output and error are the tool's messages, not the drive. */
    if (fd <= 2) return NEXT(write)(fd, data, size);
    const int garbled = Garbles();
    if (!Fails()) return NEXT(write)(fd, data, size);
    if (!garbled) return -1;
    unsigned char other[4096];
    const size_t count = size < sizeof other ? size : sizeof other;
    for (size_t index = 0; index < count; ++index) other[index] = (unsigned char)~((const unsigned char*)data)[index];
    return NEXT(write)(fd, other, count);
}

int fsync(int fd) { return Fails() ? -1 : NEXT(fsync)(fd); }
int fdatasync(int fd) { return Fails() ? -1 : NEXT(fdatasync)(fd); }
int rename(const char* from, const char* to) { return Fails() ? -1 : NEXT(rename)(from, to); }
int unlink(const char* path) { return Fails() ? -1 : NEXT(unlink)(path); }
int rmdir(const char* path) { return Fails() ? -1 : NEXT(rmdir)(path); }
