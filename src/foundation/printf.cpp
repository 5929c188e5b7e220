// Placeholder until the family's own engine lands: forwards to the C library.
#include "foundation/printf.h"

#include <cstdio>

int32_t my_vsnprintf(char* buffer, uint32_t size, const char* format, va_list args) {
  return vsnprintf(buffer, size, format, args);
}
int32_t my_vsprintf(char* buffer, const char* format, va_list args) {
  return vsprintf(buffer, format, args);
}
