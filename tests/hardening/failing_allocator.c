// malloc(), calloc() and realloc() for LD_PRELOAD that fail one call: the
// n-th allocation call of the process, counted from its first, where n is
// FAILING_ALLOCATION (1 for the first; unset or 0, none fails). The failed
// call returns NULL with errno ENOMEM, as the C library's does when memory
// runs out. ALLOCATION_COUNT_REPORT, when set, names a file that receives the
// number of calls made when the process exits normally. Nothing here
// allocates: the variables are read with getenv, the report is written with
// open() and write().

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

static unsigned long callsMade;
static unsigned long failingCall;
static int failingCallRead;

// True when this call is the one to fail.
static int FailsNow(void) {
    if (!failingCallRead) {
        const char* value = getenv("FAILING_ALLOCATION");
        failingCall = value != NULL ? strtoul(value, NULL, 10) : 0;
        failingCallRead = 1;
    }
    ++callsMade;
    if (callsMade != failingCall) return 0;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) { return FailsNow() ? NULL : __libc_malloc(size); }

void* calloc(size_t count, size_t size) { return FailsNow() ? NULL : __libc_calloc(count, size); }

void* realloc(void* block, size_t size) { return FailsNow() ? NULL : __libc_realloc(block, size); }

__attribute__((destructor)) static void ReportCount(void) {
    const char* path = getenv("ALLOCATION_COUNT_REPORT");
    if (path == NULL) return;
    char text[32];
    const int length = snprintf(text, sizeof text, "%lu\n", callsMade);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return;
    if (length > 0) (void)!write(file, text, (size_t)length);
    close(file);
}
