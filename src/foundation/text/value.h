// Value carries one argument or result between native code and the scripting language;
// CompareVersions orders the program's version strings for the update check and for
// upgrade decisions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CSelection;
class CAssociativeArray;
struct AEDesc;
// The expression language's value record. It belongs to the expression-language layer,
// which also defines Value::GetNativeValue, since only that layer knows the record.
struct tValue;

// The kinds are the expression language's value type codes.
enum tValueKind : int8_t {
  kValueText = 1,
  kValueNumber = 2,
  kValueDate = 3,
  kValueInteger = 12,
  kValueSelection = 16,
  kValueArray = 23,
};

class Value {
 public:
  explicit Value(int64_t integer);
  explicit Value(double number);
  explicit Value(std::string text);
  explicit Value(ConstStringPtr text);       // a P-string; null gives the empty text
  explicit Value(CSelection* selection);     // not owned
  explicit Value(CAssociativeArray* array);  // not owned
  // 'TEXT' and 'utxt' give text, 'comp', 'doub', 'magn' and 'sing' a number, 'true',
  // 'fals' and 'null' the integer 1 or 0; any other type its 32-bit integer value, 0
  // when it has none.
  explicit Value(const AEDesc& descriptor);
  static Value FromDate(uint32_t date);  // a tDate

  int8_t Kind() const { return kind_; }
  int64_t Integer() const { return integer_; }
  double Number() const { return number_; }
  uint32_t Date() const { return date_; }
  CSelection* Selection() const { return selection_; }
  CAssociativeArray* Array() const { return array_; }

  // Text, number ("%f" with a '.'), date and integer values as text; any other kind is
  // a programming error.
  std::string GetString() const;

  // Fills the expression language's value: its type byte becomes the kind; text goes
  // into a new handle with a NUL, a selection as a copy the destination owns, an array
  // as the same pointer; any other kind logs "[ERROR] Value: illegal conversion" and
  // gives an error value with error number 17. Defined by the expression-language layer.
  void GetNativeValue(tValue& destination) const;

 private:
  Value() = default;

  int8_t kind_ = kValueInteger;
  std::string text_;
  double number_ = 0;
  int64_t integer_ = 0;
  uint32_t date_ = 0;
  CSelection* selection_ = nullptr;
  CAssociativeArray* array_ = nullptr;
};

// -1 when a is the older version, 0 when equal, +1 when newer. A version is a run of
// digits and '.', compared run by run as numbers ("9.10" is newer than "9.9"), then a
// stage letter ranked d < a < b < none < r < x (any other character ranks as none),
// then the stage number that follows the letter.
int CompareVersions(const std::string& a, const std::string& b);
