// Move-only owners for Windows handles, one close policy per kind. Used
// inside a layer so that every key, search and file it opens is closed on
// every path. Closing keeps GetLastError() as it was. Never wrap a borrowed
// handle (a predefined registry root, a parent key handed down).
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() : handle_(Traits::Invalid()) {}
  explicit UniqueHandle(Type handle) : handle_(handle) {}
  ~UniqueHandle() { Close(); }

  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Take()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool IsValid() const { return handle_ != Traits::Invalid(); }
  Type Get() const { return handle_; }

  // The address for a Win32 out-parameter; closes what was held before.
  Type* Put() {
    Close();
    return &handle_;
  }

  // Gives up ownership without closing.
  Type Take() { return std::exchange(handle_, Traits::Invalid()); }

  void Reset(Type handle = Traits::Invalid()) {
    Close();
    handle_ = handle;
  }

  void Close() {
    if (!IsValid()) return;
    const DWORD lastError = GetLastError();
    Traits::Close(handle_);
    handle_ = Traits::Invalid();
    SetLastError(lastError);
  }

 private:
  Type handle_;
};

struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type key) { RegCloseKey(key); }
};

// Kernel handles whose "none" is null (processes, threads, pipes).
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type handle) { CloseHandle(handle); }
};

// Kernel handles whose "none" is INVALID_HANDLE_VALUE (files, mailslots).
struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { CloseHandle(handle); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { FindClose(handle); }
};

using UniqueHkey = UniqueHandle<RegKeyTraits>;
using UniqueHandleNull = UniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;
