// A free() for LD_PRELOAD that looks into every block a program releases.
// FREED_BLOCK_NEEDLES holds the texts to look for, one a line;
// FREED_BLOCK_REPORT names a file to which each text found in a block is
// appended, one a line, as it is found. The block then goes on to the next
// free(). Nothing here allocates: the texts are copied into static storage at
// load time, and a hit is written with open() and write().

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void __libc_free(void* block);

enum { kMaxNeedles = 64, kMaxText = 8192 };

static char needleText[kMaxText];
static const char* needles[kMaxNeedles];
static size_t needleSizes[kMaxNeedles];
static size_t needleCount;
static char reportPath[4096];
static void (*nextFree)(void*);

static void CopyVariable(const char* name, char* into, size_t room) {
    const char* value = getenv(name);
    if (value != NULL && strlen(value) < room) strcpy(into, value);
}

__attribute__((constructor)) static void LoadNeedles(void) {
    nextFree = (void (*)(void*))dlsym(RTLD_NEXT, "free");
    CopyVariable("FREED_BLOCK_REPORT", reportPath, sizeof reportPath);
    CopyVariable("FREED_BLOCK_NEEDLES", needleText, sizeof needleText);
    for (char* line = needleText; *line != '\0' && needleCount < kMaxNeedles;) {
        char* end = strchr(line, '\n');
        if (end == NULL) end = line + strlen(line);
        needles[needleCount] = line;
        needleSizes[needleCount++] = (size_t)(end - line);
        if (*end == '\0') break;
        line = end + 1;
    }
}

static void Report(size_t index) {
    const int file = open(reportPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) return;
    if (write(file, needles[index], needleSizes[index]) >= 0) (void)!write(file, "\n", 1);
    close(file);
}

void free(void* block) {
    if (block != NULL && reportPath[0] != '\0') {
        const size_t size = malloc_usable_size(block);
        for (size_t index = 0; index < needleCount; ++index) {
            if (needleSizes[index] > 0 && memmem(block, size, needles[index], needleSizes[index]) != NULL)
                Report(index);
        }
    }
    (nextFree != NULL ? nextFree : __libc_free)(block);
}
