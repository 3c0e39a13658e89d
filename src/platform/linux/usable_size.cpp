/*
 * Gives the bytes a heap block really holds, via glibc's malloc_usable_size.
 */
#include <malloc.h>

#include "platform/wiping_heap.h"

namespace Platform {

std::size_t UsableSize(void* block) noexcept { return ::malloc_usable_size(block); }

}  // namespace Platform
