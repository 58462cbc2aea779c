#pragma once

#include <type_traits>
#include <utility>

// The one owner of a system resource: a file descriptor, a Windows handle, a registry key, a
// COM interface. The per-system names (UniqueFd in unique_fd_posix.h; ScopedHandle and its
// kin in handle_win.h) are this template with the system's rules, so that every resource of
// the platform layer is released the same way: exactly once, when its owner goes away. The
// resources of the libraries (GLib's in glib_handle_posix.h, libcurl's beside the download
// client, libzip's beside the archive reader) are owned the same way, most of them as a
// UniquePointer with the library's release function, named where they are used.
namespace tulvo::platform {

// Traits: `Value` (the raw type), `invalid()` (the value that owns nothing), `valid(v)` and
// `close(v)` (releases a valid value; errors cannot be reported from a destructor and are
// dropped).
template <class Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() = default;
  explicit UniqueHandle(Value value) : value_(value) {}

  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Value get() const { return value_; }
  bool valid() const { return Traits::valid(value_); }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without releasing the resource.
  [[nodiscard]] Value release() { return std::exchange(value_, Traits::invalid()); }

  // Releases what is owned now and takes `value` instead.
  void reset(Value value = Traits::invalid()) {
    const Value old = std::exchange(value_, value);
    if (Traits::valid(old))
      Traits::close(old);
  }

  // For a system call that hands a new resource back through a pointer: releases what is
  // owned now and gives the place to fill.
  Value* out() {
    reset();
    return &value_;
  }

  // For interface pointers (COM): calls go straight through.
  Value operator->() const requires std::is_pointer_v<Value> { return value_; }

 private:
  Value value_ = Traits::invalid();
};

// Traits for the common case: a resource held as a pointer, null owning nothing, released by
// handing it to the library's own function (whose result, if any, is dropped).
template <class T, auto Release>
struct PointerTraits {
  using Value = T*;
  static constexpr Value invalid() { return nullptr; }
  static constexpr bool valid(Value pointer) { return pointer != nullptr; }
  static void close(Value pointer) { (void)Release(pointer); }
};

// The owner of such a pointer:
//
//   using CurlEasy = UniquePointer<CURL, curl_easy_cleanup>;
template <class T, auto Release>
using UniquePointer = UniqueHandle<PointerTraits<T, Release>>;

}  // namespace tulvo::platform
