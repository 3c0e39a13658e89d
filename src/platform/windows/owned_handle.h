#pragma once
// A Win32 handle that CloseHandle closes (file, volume, disk, pipe, process,
// thread), closed when it goes out of scope.

#include "base/scoped_handle.h"
#include "platform/windows/win32.h"

namespace Platform {

// CreateFile fails with INVALID_HANDLE_VALUE, other calls with the null
// handle; both hold nothing.
struct HandleTraits {
    using Value = HANDLE;
    static HANDLE None() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsNone(HANDLE handle) noexcept { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE handle) noexcept { return ::CloseHandle(handle) != 0; }
};

using OwnedHandle = Base::ScopedHandle<HandleTraits>;

}  // namespace Platform
