// The host process's malloc(), calloc() and realloc(): an allocation that the
// allocator cannot satisfy ends the process at once, with EXIT_FAILURE (1, the
// host's exit status on every path) and nothing more written. The C libraries
// in the host do not all check what they are given: json-c's parser goes on
// with a member name whose copy failed, and OpenSSL with a lock it could not
// make, and both then crash. A reply frame is written only once it is whole,
// so ending here never leaves half of one.
//
// The host's own C++ code gets its memory from operator new, defined here to
// take it from the allocator directly and throw std::bad_alloc when there is
// none, so that the host's entry point still answers a request it has read.
//
// Linked into the host executable only (like its free()), so that the calls
// of every library of the process resolve here; each is passed on to the next
// definition, the C library's or one loaded with LD_PRELOAD.

#include <cstdlib>
#include <new>

#include "platform/linux/next_definition.h"

// The C library's own allocation functions, which serve the calls made while
// the next definitions are looked up; glibc exports them under these reserved
// names, so the names stay.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

Platform::NextDefinition<void* (*)(std::size_t)> nextMalloc("malloc", __libc_malloc);
Platform::NextDefinition<void* (*)(std::size_t, std::size_t)> nextCalloc("calloc", __libc_calloc);
Platform::NextDefinition<void* (*)(void*, std::size_t)> nextRealloc("realloc", __libc_realloc);

// A request for no bytes may be answered with no block; any other failure ends the process.
void* Granted(void* block, bool requested) noexcept {
    if (block == nullptr && requested) std::_Exit(EXIT_FAILURE);
    return block;
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept { return Granted(nextMalloc.Get()(size), size != 0); }

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    return Granted(nextCalloc.Get()(count, size), count != 0 && size != 0);
}

// realloc(block, 0) frees the block and may return nothing.
extern "C" void* realloc(void* block, std::size_t size) noexcept {
    return Granted(nextRealloc.Get()(block, size), size != 0);
}

void* operator new(std::size_t size) {
    if (void* block = nextMalloc.Get()(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
