/*
 * Gives a heap block's usable size from the C runtime's _msize.
 */
#include <malloc.h>

#include "platform/wiping_heap.h"

namespace Platform {

std::size_t UsableSize(void* block) noexcept { return ::_msize(block); }

}  // namespace Platform
