#pragma once
// The one owner of a Linux file descriptor: closed when it goes out of scope.

#include <unistd.h>

#include "base/scoped_handle.h"

namespace Platform {

// A negative descriptor stands for none.
struct DescriptorTraits {
    using Value = int;
    static int None() noexcept { return -1; }
    static bool IsNone(int fd) noexcept { return fd < 0; }
    static bool Close(int fd) noexcept { return ::close(fd) == 0; }
};

using FileDescriptor = Base::ScopedHandle<DescriptorTraits>;

}  // namespace Platform
