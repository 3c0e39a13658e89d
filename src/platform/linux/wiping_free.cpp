// The host process's free(): every block is wiped over all it can hold before
// it goes back to the allocator. Libraries copy secrets into blocks of their
// own and release them before the host gets control again (json-c frees the
// copy of each member name it reads while it is still parsing); this is the
// one place every such block passes. Linked into the host executable only, so
// that every free() of the process, the shared libraries' included, resolves
// to it.
//
// realloc() releases a moved block inside the C library without calling
// free(). The one growing buffer that holds request text, json-c's parse
// buffer, is sized for the whole request before parsing, so it never moves.

#include <malloc.h>
#include <string.h>

#include "platform/linux/next_definition.h"
#include "base/wiping_heap.h"

// The C library's own free, which serves the calls made while the next
// definition is looked up; glibc exports it under this reserved name.
extern "C" void __libc_free(void* block);  // NOLINT(bugprone-reserved-identifier)

namespace {

Platform::NextDefinition<void (*)(void*)> nextFree("free", __libc_free);

// Before main: the blocks that OpenSSL's free hook passes to WipeAndFree come
// here, and are wiped here, once.
[[maybe_unused]] const bool declared = (Base::DeclareWipingFree(), true);

}  // namespace

extern "C" void free(void* block) noexcept {
    if (block != nullptr) ::explicit_bzero(block, ::malloc_usable_size(block));
    nextFree.Get()(block);
}
