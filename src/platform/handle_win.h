#pragma once

#include <windows.h>
// windows.h first: objbase.h needs its types.
#include <objbase.h>

#include "platform/unique_handle.h"

// Owners of Win32 resources.
namespace tulvo::platform {

struct HandleTraits {
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  // Functions of the API disagree on what "no handle" is: CreateFileW and
  // CreateToolhelp32Snapshot give INVALID_HANDLE_VALUE, OpenProcess and CreateThread null.
  static bool valid(Value handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Value handle) { (void)CloseHandle(handle); }
};

// A kernel object: a file, a process, a thread, a snapshot.
using ScopedHandle = UniqueHandle<HandleTraits>;

struct RegistryKeyTraits {
  using Value = HKEY;
  static Value invalid() { return nullptr; }
  static bool valid(Value key) { return key != nullptr; }
  static void close(Value key) { (void)RegCloseKey(key); }
};

// An open registry key.
using ScopedRegistryKey = UniqueHandle<RegistryKeyTraits>;

template <class Interface>
struct ComTraits {
  using Value = Interface*;
  static Value invalid() { return nullptr; }
  static bool valid(Value pointer) { return pointer != nullptr; }
  static void close(Value pointer) { pointer->Release(); }
};

// A COM interface pointer, released once.
template <class Interface>
using ComPtr = UniqueHandle<ComTraits<Interface>>;

// Memory that the system allocated with LocalAlloc for the caller (FormatMessageW's buffer).
template <class T>
using LocalMemory = UniquePointer<T, LocalFree>;

// Memory that a COM call allocated for the caller, such as a shell item's name.
template <class T>
using CoTaskMemory = UniquePointer<T, CoTaskMemFree>;

// COM set up on the calling thread for as long as the object lives, in a single-threaded
// apartment (what the shell's dialogs and handlers need). A thread that has COM already, in
// any mode, keeps it as it was.
class ScopedComApartment {
 public:
  ScopedComApartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ScopedComApartment() {
    // Every successful CoInitializeEx, S_FALSE included, is balanced by one CoUninitialize.
    if (SUCCEEDED(result_))
      CoUninitialize();
  }
  ScopedComApartment(const ScopedComApartment&) = delete;
  ScopedComApartment& operator=(const ScopedComApartment&) = delete;

 private:
  HRESULT result_;
};

}  // namespace tulvo::platform
