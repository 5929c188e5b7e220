// poppler, loaded on the first PDF drawn or printed rather than at every start: a run
// without windows never needs it.
#pragma once

#include <poppler.h>

#include <string>

namespace platform {

// The functions the program calls, named without their "poppler_" prefix.
// clang-format off
#define QS_POPPLER_FUNCTIONS(X)                                                          \
  X(document_new_from_file) X(document_new_from_bytes) X(document_get_n_pages)           \
  X(document_get_page) X(page_get_size) X(page_get_crop_box) X(page_render)              \
  X(page_render_for_printing)
// clang-format on

struct Poppler {
#define QS_POPPLER_POINTER(name) decltype(&::poppler_##name) name;
  QS_POPPLER_FUNCTIONS(QS_POPPLER_POINTER)
#undef QS_POPPLER_POINTER
};

// The table, loaded the first time from any thread; nullptr when poppler cannot be
// loaded, the reason logged once on the standard error.
const Poppler* LoadPoppler();

}  // namespace platform
