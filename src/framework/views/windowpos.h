// Saved window positions: where a form's window was when it last closed. A built-in form
// keeps its content rectangle in the window-position storage (the open document's blob
// storage, else the preferences', which the application shell provides) as an 8-byte
// 'RECT' blob numbered by the form; a script form keeps it in four global script
// properties named after the form. The CForm operations are in windowpos.cpp.
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"

class CXDataFile;

constexpr uint32_t kWindowPositionBlob = 0x52454354;  // 'RECT'

// The storage comes from the application shell; none: positions are neither restored nor
// saved.
struct WindowPositionHooks {
  CXDataFile* (*storage)() = nullptr;
};
extern WindowPositionHooks gWindowPositionHooks;
CXDataFile* WindowPositionStorage();
