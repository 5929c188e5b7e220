// The program's own 32-bit rectangle and point, used wherever coordinates may exceed the
// 16-bit range of the platform's QuickDraw-era types (long reports, large canvases).
#pragma once

#include <cstdint>

struct LongPoint {
  int32_t v;
  int32_t h;
};

struct LongRect {
  int32_t top;
  int32_t left;
  int32_t bottom;
  int32_t right;
};
