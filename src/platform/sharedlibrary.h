// Shared libraries a run may never need (HTTP and mail, PDF), loaded on first use rather
// than by the loader at every start: each one with its own libraries costs the start of
// every process milliseconds. A library's functions are taken into a table of pointers;
// a missing library or function leaves the table unfilled with the reason.
#pragma once

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

// Opens soname (dlopen, never closed) and fills slots[i] with names[i]'s address, all or
// nothing: false with the reason in *error ("libx.so.1 could not be loaded: ...").
bool LoadSharedLibrary(const char* soname, const char* const* names, void** slots, size_t count,
                       std::string* error);

// A table of functions T (an aggregate of function pointers and nothing else, in the
// order of its names) loaded once, from any thread, on the first Get.
template <typename T, size_t N>
class LazyLibrary {
 public:
  constexpr LazyLibrary(const char* soname, const char* const (&names)[N])
      : soname_(soname), names_(names) {}

  // The table, or nullptr when the library cannot be loaded (the reason in Error()).
  const T* Get() {
    static_assert(sizeof(T) == N * sizeof(void*), "one name for each function of the table");
    std::call_once(once_, [this] {
      void* slots[N] = {};
      loaded_ = LoadSharedLibrary(soname_, names_, slots, N, &error_);
      if (loaded_) std::memcpy(&table_, slots, sizeof table_);
    });
    return loaded_ ? &table_ : nullptr;
  }
  // Why Get gave nullptr; empty before the first Get or when loaded.
  const std::string& Error() const { return error_; }

 private:
  const char* soname_;
  const char* const* names_;
  std::once_flag once_;
  bool loaded_ = false;
  T table_{};
  std::string error_;
};

}  // namespace platform
