// The host process's free(): every block is wiped over all it can hold before
// it goes back to the allocator. Libraries copy secrets into blocks of their
// own and release them before the host gets control again (json-c frees the
// copy of each member name it reads while it is still parsing); this is the
// one place every such block passes. Linked into the host executable only, so
// that every free() of the process, the shared libraries' included, resolves
// to it.
//
// The wiped block is passed on to the next free() in the lookup order, not to
// the C library's directly: a free() loaded with LD_PRELOAD still sees every
// block the process releases (wiped), and the C library's still releases it.
// realloc() releases a moved block inside the C library without calling
// free(). The one growing buffer that holds request text, json-c's parse
// buffer, is sized for the whole request before parsing, so it never moves.

#include <dlfcn.h>
#include <malloc.h>
#include <string.h>

#include <atomic>

#include "platform/wiping_heap.h"

extern "C" void __libc_free(void* block);

namespace {

using FreeFunction = void (*)(void*);

std::atomic<FreeFunction> nextFree{nullptr};
std::atomic_flag resolvingNextFree = ATOMIC_FLAG_INIT;

// The free() after this one. dlsym() may free memory of its own while it looks
// (or another thread may free while this one looks): those blocks go straight
// to the C library's, which is always there.
FreeFunction NextFree() noexcept {
    if (const FreeFunction found = nextFree.load(std::memory_order_acquire)) return found;
    if (resolvingNextFree.test_and_set(std::memory_order_acquire)) return __libc_free;
    auto* const found = reinterpret_cast<FreeFunction>(::dlsym(RTLD_NEXT, "free"));
    nextFree.store(found != nullptr ? found : __libc_free, std::memory_order_release);
    resolvingNextFree.clear(std::memory_order_release);
    return nextFree.load(std::memory_order_acquire);
}

// Before main: the blocks that OpenSSL's free hook passes to WipeAndFree come
// here, and are wiped here, once.
[[maybe_unused]] const bool declared = (Platform::DeclareWipingFree(), true);

}  // namespace

extern "C" void free(void* block) noexcept {
    if (block != nullptr) ::explicit_bzero(block, ::malloc_usable_size(block));
    NextFree()(block);
}
