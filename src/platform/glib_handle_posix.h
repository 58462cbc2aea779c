#pragma once

#include <glib-object.h>

#include "platform/unique_handle.h"

// Owners of GLib's resources, for the GTK side of the POSIX build (the folder dialog, the
// web-view shell).
namespace tulvo::platform {

// One reference to a GObject (a widget, a stream, a web view's settings), dropped once.
template <class T>
using GRef = UniquePointer<T, g_object_unref>;

// An error that a GLib call reports through its GError** argument (pass `out()`).
using GErrorPtr = UniquePointer<GError, g_error_free>;

// A text that GLib made for the caller to free.
using GText = UniquePointer<gchar, g_free>;

// One reference to an immutable byte buffer.
using GBytesRef = UniquePointer<GBytes, g_bytes_unref>;

}  // namespace tulvo::platform
