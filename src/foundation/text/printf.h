// The program's own printf family. Beside the usual conversions it has "%#s" for a
// P-string and "%$" / "%&" / "%#$" / "%#&" for money amounts in the user's number
// format. The bounded form never writes past its buffer and, given a null buffer,
// measures the length the whole output needs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/mactypes.h"

// With a buffer: writes at most size bytes, always ending in a NUL, and returns the bytes
// written before it; a size of 0 writes nothing. With a null buffer: returns the length
// the whole output needs. Conversions that do not fit are skipped, not cut.
int32_t my_vsnprintf(char* buffer, uint32_t size, const char* format, va_list args);
int32_t my_snprintf(char* buffer, uint32_t size, const char* format, ...);
int32_t my_vsprintf(char* buffer, const char* format, va_list args);
int32_t my_sprintf(char* buffer, const char* format, ...);
// May fill all 255 bytes of the P-string.
int32_t psprintf(StringPtr dest, const char* format, ...);
int32_t my_fprintf(FILE* stream, const char* format, ...);
StringPtr InsertQuoted(const char* format, StringPtr dest, ConstStringPtr text);
