// What values and the lexer take from the number formatter and the evaluator, reached
// through one replaceable table so that this layer stands before those exist. The
// defaults are locale-independent: "." as the decimal separator, no thousands separator,
// dates only in the fixed fourteen- or eight-digit forms. The application installs the
// formatter's and the evaluator's versions at start-up.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

struct tValue;

struct tExpressionServices {
  // A number literal or text read in the expression number format (9); 0 when unreadable.
  double (*readNumber)(ConstStringPtr text);
  // A date literal or text read in the document's date order; 0 when it is not a date.
  uint32_t (*readDate)(ConstStringPtr text);
  // A number as a literal (number format 19).
  void (*numberLiteral)(double number, StringPtr out);
  // The text of a value, cut to at most maximum bytes (the shared parser's ValueToPStr).
  void (*valueToPStr)(tValue* value, StringPtr out, int16_t maximum);
  // The locale's decimal separator, one byte.
  char (*decimalSeparator)();
  // The locale's thousands separator as a P-string of up to 3 bytes; empty for none.
  ConstStringPtr (*thousandsSeparator)();
};

extern tExpressionServices gExpressionServices;
// The locale-independent table that gExpressionServices starts as.
extern const tExpressionServices kDefaultExpressionServices;

// The fixed date form of literals and keys: "%04d%02d%02d%02d%02d%02d", year to second.
void FixedDateTimeText(uint32_t date, StringPtr out);
