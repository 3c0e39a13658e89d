#pragma once
// Whether this build uses AddressSanitizer, which owns malloc() and free()
// and does not run under valgrind. GCC announces it with __SANITIZE_ADDRESS__,
// clang only through __has_feature(address_sanitizer).

#if defined(__SANITIZE_ADDRESS__)
#define DRIVESIGN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRIVESIGN_ADDRESS_SANITIZER 1
#endif
#endif
