/*
 * Pins down how a Value takes its kind and content from an AEDesc or from a C++ value, how each
 * kind turns into text, and how version strings are ordered. The Desc helpers build descriptors,
 * from which tests make a Value and read it back through Kind, the getter for that kind or
 * GetString. Dates also depend on shared state: the locale and gFormat must be set before their
 * text is asked for. CompareVersions stands apart and works on bare strings.
 */
#include "foundation/text/value.h"

#include <gtest/gtest.h>

#include "foundation/text/numformat.h"
#include "platform/locale.h"

#include <cstring>
#include <string>

#include "platform/aedesc.h"
#include "support/fail_capture.h"

namespace {

AEDesc Desc(DescType type, const void* data, size_t size) {
  AEDesc desc;
  EXPECT_EQ(AECreateDesc(type, data, Size(size), &desc), noErr);
  return desc;
}

// The size comes from the C++ type and not from the type code, so a mismatch can be built on
// purpose: typeSInt32 with an int16_t gives a descriptor of just two bytes.
template <typename T>
AEDesc Desc(DescType type, T data) {
  return Desc(type, &data, sizeof data);
}

}  // namespace

// The type code decides the kind even when the data can't be used, so a bad descriptor is still an
// integer.
TEST(ValueFromDescriptor, IntegerTypesGiveIntegers) {
  struct Case {
    const char* name;
    AEDesc desc;
    int64_t integer;
    const char* text;
  } cases[] = {
      {"long", Desc(typeSInt32, int32_t(-5)), -5, "-5"},
      {"long max", Desc(typeSInt32, int32_t(2147483647)), 2147483647, "2147483647"},
      {"shor", Desc(typeSInt16, int16_t(-300)), -300, "-300"},
      {"true", Desc(typeTrue, nullptr, 0), 1, "1"},
      {"fals", Desc(typeFalse, nullptr, 0), 0, "0"},
      {"null", Desc(typeNull, nullptr, 0), 0, "0"},
      {"bool coerced to long", Desc(typeBoolean, uint8_t(1)), 1, "1"},
      // Unreadable integer data is 0, never a failure.
      {"long of two bytes", Desc(typeSInt32, int16_t(9)), 0, "0"},
      {"unknown type", Desc(MakeFourCC("enum"), "abcd", 4), 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value value(c.desc);
    EXPECT_EQ(value.Kind(), kValueInteger);
    EXPECT_EQ(value.Integer(), c.integer);
    EXPECT_EQ(value.GetString(), c.text);
  }
}

// An unsigned 32-bit value is a number because 4000000000 is beyond a signed 32-bit integer. Exact
// comparison works as these values all have an exact double form.
TEST(ValueFromDescriptor, FloatingAndWideTypesGiveNumbers) {
  struct Case {
    const char* name;
    AEDesc desc;
    double number;
  } cases[] = {
      {"doub", Desc(typeIEEE64BitFloatingPoint, 2.5), 2.5},
      {"sing", Desc(typeIEEE32BitFloatingPoint, -0.25f), -0.25},
      {"comp", Desc(typeSInt64, int64_t(-1) << 40), -1099511627776.0},
      {"magn", Desc(typeUInt32, uint32_t(4000000000u)), 4000000000.0},
      {"doub of four bytes", Desc(typeIEEE64BitFloatingPoint, 1.0f), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value value(c.desc);
    EXPECT_EQ(value.Kind(), kValueNumber);
    EXPECT_EQ(value.Number(), c.number);
  }
}

TEST(ValueFromDescriptor, TextStopsAtTheFirstNul) {
  // The size of 10 takes in the NUL and "junk", so the cut at 5 is made by Value and not by the
  // descriptor.
  Value plain(Desc(typeChar, "hello\0junk", 10));
  EXPECT_EQ(plain.Kind(), kValueText);
  EXPECT_EQ(plain.GetString(), "hello");
  EXPECT_EQ(Value(Desc(typeChar, nullptr, 0)).GetString(), "");
}

TEST(ValueFromDescriptor, UnicodeTextBecomesUTF8) {
  const char16_t units[] = u"h\u00e9\u20ac\U0001F600";
  // The literal's closing zero unit is left out, leaving 5 units, as the last character is a
  // surrogate pair.
  Value value(Desc(typeUnicodeText, units, sizeof units - sizeof(char16_t)));
  EXPECT_EQ(value.Kind(), kValueText);
  EXPECT_EQ(value.GetString(), "h\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");

  // A surrogate without its partner becomes U+FFFD, and the text after it is kept.
  const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(Value(Desc(typeUnicodeText, lone, sizeof lone)).GetString(),
            "a\xef\xbf\xbd"
            "b");
  // Half a code unit is not text.
  EXPECT_EQ(Value(Desc(typeUnicodeText, "abc", 3)).GetString(), "");
}

TEST(ValueFromDescriptor, LongTextIsKeptWhole) {
  // Longer than a Pascal string's 255 bytes and than a 16-bit length can count.
  std::string text(70000, 'q');
  Value value(Desc(typeChar, text.data(), text.size()));
  EXPECT_EQ(value.GetString(), text);
}

TEST(ValueText, EachKindHasItsForm) {
  EXPECT_EQ(Value(std::string("abc")).GetString(), "abc");
  EXPECT_EQ(Value(reinterpret_cast<ConstStringPtr>("\x03xyzIGNORED")).GetString(), "xyz");
  EXPECT_EQ(Value(ConstStringPtr(nullptr)).GetString(), "");
  EXPECT_EQ(Value(2.5).GetString(), "2.500000");
  // Six decimals round this to zero, but the sign stays.
  EXPECT_EQ(Value(-0.0000004).GetString(), "-0.000000");
  EXPECT_EQ(Value(1e20).GetString(), "100000000000000000000.000000");
  EXPECT_EQ(Value(int64_t(INT64_MIN)).GetString(), "-9223372036854775808");
  EXPECT_EQ(Value(int64_t(42)).Kind(), kValueInteger);
  EXPECT_EQ(Value(2.0).Kind(), kValueNumber);
}

TEST(ValueText, DatesAreWrittenByTheNumberFormatter) {
  platform::SetLocaleID("en_US");
  // The formatter must exist before the first GetString on a date. It is deleted and the pointer
  // cleared at the end, so later tests don't find a dangling one.
  gFormat = new CNumFormatter;
  struct Case {
    // Seconds counted from the start of 1904, with 0 meaning no date. The largest 32-bit value
    // falls on 6 February 2040.
    uint32_t date;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "1/1/04"},
      {3034713600u, "3/1/00"},
      {3792056405u, "2/29/24"},  // 13:00:05 on a leap day
      {0xFFFFFFFFu, "2/6/40"},
  };
  for (const Case& c : cases) {
    Value value = Value::FromDate(c.date);
    EXPECT_EQ(value.Kind(), kValueDate);
    EXPECT_EQ(value.GetString(), c.text) << c.date;
  }
  delete gFormat;
  gFormat = nullptr;
  platform::SetLocaleID("");
}

TEST(ValueText, SelectionsAndArraysAreAnIllegalConversion) {
  // Made-up addresses: Value may store and return these pointers but must not follow them, not
  // even when it is destroyed.
  auto* selection = reinterpret_cast<CSelection*>(0x1000);
  auto* array = reinterpret_cast<CAssociativeArray*>(0x2000);
  Value fromSelection(selection);
  Value fromArray(array);
  EXPECT_EQ(fromSelection.Kind(), kValueSelection);
  EXPECT_EQ(fromSelection.Selection(), selection);
  EXPECT_EQ(fromArray.Kind(), kValueArray);
  EXPECT_EQ(fromArray.Array(), array);
  EXPECT_THROW(fromSelection.GetString(), qs_test::FailCalled);
  EXPECT_THROW(fromArray.GetString(), qs_test::FailCalled);
}

// Numbers are compared part by part before the stage counts, so 7.2.9 is below 7.3b. The stages
// rank d, a, b, no letter, r, x, and the number after the letter decides last: b2 is below b10.
// The 30-digit pair doesn't fit in a 64-bit integer, yet its last digit must still decide.
TEST(CompareVersions, OrdersNumbersThenStagesThenStageNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"9.0.1", "9.0.2", -1},
      {"9.0", "9.0.1", -1},
      {"9.0", "9.0", 0},
      {"", "", 0},
      {"", "1", -1},
      {"10.0", "9.0", 1},
      {"9.10", "9.9", 1},
      {"9.9", "9.10", -1},
      {"9.01", "9.1", 0},
      {"123456789012345678901234567890", "123456789012345678901234567889", 1},
      {"9.0b2", "9.0", -1},
      {"9.0r1", "9.0", 1},
      {"9.0b2", "9.0b10", -1},
      {"9.0b2", "9.0b2", 0},
      {"9.0d1", "9.0a1", -1},
      {"9.0a1", "9.0b1", -1},
      {"9.0x1", "9.0r1", 1},
      {"9.0B1", "9.0", 1},  // an upper-case letter ranks as none
      {"9.0b", "9.0b0", 0},
      {"7.2.9", "7.3b", -1},
      {"7.3", "7.3b", 1},
      {"10.0b1", "9.9", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Swapping the two must flip the sign, so each row checks both directions.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}
