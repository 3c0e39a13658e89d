#pragma once
// The one owner of an operating system handle (a file descriptor, a Win32
// handle, a registry key): closed once when it goes out of scope, moved but
// never copied.
//
// Traits says what the handle is:
//   using Value = ...;                       the handle type
//   static Value None() noexcept;            the value that holds nothing
//   static bool IsNone(Value) noexcept;      every value that holds nothing
//   static bool Close(Value) noexcept;       closes; false when that failed

namespace Base {

template <class Traits>
class ScopedHandle {
public:
    using Value = typename Traits::Value;

    ScopedHandle() noexcept : value_(Traits::None()) {}
    // Takes over value; a value that holds nothing leaves the owner empty.
    explicit ScopedHandle(Value value) noexcept : value_(Traits::IsNone(value) ? Traits::None() : value) {}
    ~ScopedHandle() { Close(); }
    ScopedHandle(ScopedHandle&& other) noexcept : value_(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) {
            Close();
            value_ = other.Release();
        }
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    Value Get() const noexcept { return value_; }
    bool IsOpen() const noexcept { return !Traits::IsNone(value_); }

    // Where a call that opens through an out-parameter stores the handle;
    // closes what was held first.
    Value* Receive() noexcept {
        Close();
        return &value_;
    }

    // Closes the handle now. Returns false when closing reports an error
    // (some file systems report a failed write only there); true when there
    // was nothing to close.
    bool Close() noexcept {
        if (Traits::IsNone(value_)) return true;
        const bool closed = Traits::Close(value_);
        value_ = Traits::None();
        return closed;
    }

private:
    Value Release() noexcept {
        const Value value = value_;
        value_ = Traits::None();
        return value;
    }

    Value value_;
};

}  // namespace Base
