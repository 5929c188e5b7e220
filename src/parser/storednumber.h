// The number a record field holds, read straight from its stored bytes: shared by the
// field variables and the formula search, which reads it for every record it judges, so
// it is inline.
#pragma once

#include <cstring>

#include "foundation/text/numformat.h"
#include "schema/schema.h"

// The number a field variable gives for a field of type long, short (not a colour field),
// byte, money, double or float whose stored value is at `value`; false for other types.
inline bool StoredFieldNumber(const tFieldSchema& schema, const unsigned char* value, double* number) {
  bool isUnsigned = (schema.flags & kFieldUnsigned) != 0;
  switch (schema.type) {
    case kLong: {
      int32_t n;
      std::memcpy(&n, value, sizeof n);
      *number = isUnsigned ? double(uint32_t(n)) : double(n);
      return true;
    }
    case kShort: {
      int16_t n;
      std::memcpy(&n, value, sizeof n);
      *number = isUnsigned ? double(uint16_t(n)) : double(n);
      return true;
    }
    case kByte: {
      auto n = int8_t(value[0]);
      *number = isUnsigned ? double(uint8_t(n)) : double(n);
      return true;
    }
    case kDecimal: {
      // As Fi482Num gives it, without the call and its parts loaded one by one (a copy of
      // the six bytes would be read back across two stores): a scan reads it per record.
      int16_t high;
      uint32_t low;
      std::memcpy(&high, value, sizeof high);
      std::memcpy(&low, value + sizeof high, sizeof low);
      *number = double(int64_t(high) * (int64_t(1) << 32) + int64_t(low)) / 100.0;
      return true;
    }
    case kDouble:
      std::memcpy(number, value, sizeof *number);
      return true;
    case kFloat: {
      float x;
      std::memcpy(&x, value, sizeof x);
      *number = double(x);
      return true;
    }
    default:
      return false;
  }
}
