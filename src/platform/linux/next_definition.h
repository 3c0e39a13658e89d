#pragma once
// A function of the C library that the host executable defines again, and the
// definition its own passes the call on to: the next one in the lookup order
// (the C library's, or one loaded with LD_PRELOAD, which thus still sees
// every call).

#include <dlfcn.h>

#include <atomic>

namespace Platform {

template <class Function>
class NextDefinition {
public:
    // whileResolving serves the calls made while dlsym() looks the name up
    // (it may allocate and free memory of its own, or another thread may
    // call meanwhile): the C library's own function, which is always there.
    constexpr NextDefinition(const char* name, Function whileResolving) noexcept
        : name_(name), whileResolving_(whileResolving) {}

    Function Get() noexcept {
        if (const Function found = found_.load(std::memory_order_acquire)) return found;
        if (resolving_.test_and_set(std::memory_order_acquire)) return whileResolving_;
        auto* const found = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name_));
        found_.store(found != nullptr ? found : whileResolving_, std::memory_order_release);
        resolving_.clear(std::memory_order_release);
        return found_.load(std::memory_order_acquire);
    }

private:
    const char* name_;
    Function whileResolving_;
    std::atomic<Function> found_{nullptr};
    std::atomic_flag resolving_ = ATOMIC_FLAG_INIT;
};

}  // namespace Platform
