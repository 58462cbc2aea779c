#pragma once

#include <glib-object.h>

#include "platform/unique_handle.h"

// Owners of GLib's resources, for the GTK side of the POSIX build (the folder dialog, the
// web-view shell).
namespace tulvo::platform {

template <class T>
struct GObjectTraits {
  using Value = T*;
  static constexpr Value invalid() { return nullptr; }
  static constexpr bool valid(Value object) { return object != nullptr; }
  static void close(Value object) { g_object_unref(object); }
};

// One reference to a GObject (a widget, a stream, a web view's settings), dropped once.
template <class T>
using GRef = UniqueHandle<GObjectTraits<T>>;

struct GErrorTraits {
  using Value = GError*;
  static constexpr Value invalid() { return nullptr; }
  static constexpr bool valid(Value error) { return error != nullptr; }
  static void close(Value error) { g_error_free(error); }
};

// An error that a GLib call reports through its GError** argument (pass `out()`).
using GErrorPtr = UniqueHandle<GErrorTraits>;

struct GTextTraits {
  using Value = gchar*;
  static constexpr Value invalid() { return nullptr; }
  static constexpr bool valid(Value text) { return text != nullptr; }
  static void close(Value text) { g_free(text); }
};

// A text that GLib made for the caller to free.
using GText = UniqueHandle<GTextTraits>;

struct GBytesTraits {
  using Value = GBytes*;
  static constexpr Value invalid() { return nullptr; }
  static constexpr bool valid(Value bytes) { return bytes != nullptr; }
  static void close(Value bytes) { g_bytes_unref(bytes); }
};

// One reference to an immutable byte buffer.
using GBytesRef = UniqueHandle<GBytesTraits>;

}  // namespace tulvo::platform
