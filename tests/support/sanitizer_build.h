#pragma once
// Whether this build uses AddressSanitizer, which owns malloc() and free()
// and does not run under valgrind. GCC announces it with __SANITIZE_ADDRESS__,
// clang only through __has_feature(address_sanitizer).

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define DRIVESIGN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRIVESIGN_ADDRESS_SANITIZER 1
#endif
#endif

// Skips the current test in an AddressSanitizer build, whose runtime owns the
// allocator and must be the first library loaded, so that a library loaded
// into the host with LD_PRELOAD cannot come before it.
#if defined(DRIVESIGN_ADDRESS_SANITIZER)
#define SKIP_WITH_ADDRESS_SANITIZER() \
    GTEST_SKIP() << "AddressSanitizer owns the allocator and loads first in this build"
#else
#define SKIP_WITH_ADDRESS_SANITIZER() (void)0
#endif
