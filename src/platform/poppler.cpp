/*
 * Turns one macro list into the symbol names to look up, in the same order in which the header
 * declares the matching pointers, and says once on the standard error when the library cannot be
 * had.
 */
#include "platform/poppler.h"

#include <cstdio>
#include <iterator>

#include "platform/sharedlibrary.h"

namespace platform {

namespace {

constexpr const char* kNames[] = {
#define QS_POPPLER_NAME(name) "poppler_" #name,
    QS_POPPLER_FUNCTIONS(QS_POPPLER_NAME)
#undef QS_POPPLER_NAME
};

LazyLibrary<Poppler, std::size(kNames)> library("libpoppler-glib.so.8", kNames);

}  // namespace

const Poppler* LoadPoppler() {
  const Poppler* poppler = library.Get();
  static std::once_flag told;
  if (!poppler)
    std::call_once(told, [] {
      std::fprintf(stderr, "PDF pictures and printing are unavailable: %s\n",
                   library.Error().c_str());
    });
  return poppler;
}

}  // namespace platform
