#pragma once
// Memory that wipes itself: every byte a SecureBytes buffer ever held is
// overwritten before the allocator gives it back, growth included, so no
// code path can forget to clear a password, key text, digest or plaintext.

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace Base {

// Overwrites size bytes at data with zeros in a way the compiler cannot elide.
void WipeMemory(void* data, std::size_t size) noexcept;

// Wipes the whole storage of a string (its capacity, not only its length),
// for texts that must be plain std::string because a library hands them out.
void WipeString(std::string& text) noexcept;

// Wipes a string when the scope that holds it ends, on every path.
class WipeStringOnExit {
public:
    explicit WipeStringOnExit(std::string& text) : text_(text) {}
    ~WipeStringOnExit() { WipeString(text_); }
    WipeStringOnExit(const WipeStringOnExit&) = delete;
    WipeStringOnExit& operator=(const WipeStringOnExit&) = delete;

private:
    std::string& text_;
};

template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
    void deallocate(T* data, std::size_t count) noexcept {
        WipeMemory(data, count * sizeof(T));
        ::operator delete(data);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const WipingAllocator<U>&) const noexcept {
        return false;
    }
};

// A byte buffer for secrets: the password, the private key text, the
// container's string values, the keys made from them. Unlike std::string it
// has no small-buffer storage outside the allocator, so the wipe on release
// covers every byte, and copying, assigning or moving over it wipes what it
// held.
using SecureBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

inline SecureBytes ToSecureBytes(const std::string& text) { return SecureBytes(text.begin(), text.end()); }

// The text a C interface reads from a secret: its bytes up to the first zero
// byte, all of them when it holds none. The view borrows the secret's memory.
inline std::string_view TextView(const SecureBytes& text) noexcept {
    const auto end = std::find(text.begin(), text.end(), 0);
    return {reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin())};
}

}  // namespace Base
