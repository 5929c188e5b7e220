/*
 * Opens a library and fills the caller's slots with its functions' addresses, all or none. On
 * success it stays open, since the slots point into it.
 */
#include "platform/sharedlibrary.h"

#include <dlfcn.h>

namespace platform {

bool LoadSharedLibrary(const char* soname, const char* const* names, void** slots, size_t count,
                       std::string* error) {
  // RTLD_LOCAL: the library's symbols serve only this table, never another library's lookups.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    *error = std::string(soname) + " could not be loaded: " + (why ? why : "not found");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    void* address = dlsym(handle, names[i]);
    if (!address) {
      *error = std::string(soname) + " has no function " + names[i];
      // With the third name missing, slots 0 and 1 are cleared; slot 2 was never written.
      for (size_t j = 0; j < i; ++j) slots[j] = nullptr;
      return false;
    }
    slots[i] = address;
  }
  return true;
}

}  // namespace platform
