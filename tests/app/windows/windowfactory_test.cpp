// Record forms and list panes made from their class numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "app/windows/windowfactory.h"
#include "foundation/core/objects.h"

namespace {

// Checks the table that maps class numbers to object makers: which numbers accept a maker, which
// count as forms, and what new_by_enum returns with and without one. Made gives its four fields no
// initial value, so the zeroes read from them come from how the object is allocated. Registrations
// outlive a test, so the fixture clears them after each one.
class Made : public CObject {
 public:
  int32_t fields[4];
};

class WindowFactory : public ::testing::Test {
 protected:
  void TearDown() override { ClearClassMakers(); }
};

TEST_F(WindowFactory, OnlyTheThirtyClassNumbersTakeMakers) {
  const int16_t known[] = {0,  2,  3,  4,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                           20, 21, 22, 25, 26, 27, 28, 31, 32, 33, 37, 38, 39, 40, 41};
  // The range passes both ends of the list and its gaps: -1, 5 and 42 must be refused by both
  // functions, while 41 is accepted.
  for (int16_t number = -2; number <= 46; ++number) {
    bool listed = std::find(std::begin(known), std::end(known), number) != std::end(known);
    EXPECT_EQ(KnownClassNumber(number), listed) << number;
    EXPECT_EQ(RegisterClassMaker(number, [] { return static_cast<CObject*>(new Made); }), listed) << number;
  }
  EXPECT_FALSE(KnownClassNumber(32767));
  EXPECT_FALSE(KnownClassNumber(-32768));
  // Forms are the record windows; the rest are list panes.
  for (int16_t number : {0, 2, 3, 4, 7, 9, 10, 11, 27, 28, 37, 38, 39, 41}) EXPECT_TRUE(FormClassNumber(number));
  for (int16_t number : {12, 14, 20, 33, 40, 5, 24}) EXPECT_FALSE(FormClassNumber(number)) << number;
}

TEST_F(WindowFactory, NumbersWithoutAClassOrMakerMakeNothing) {
  // Drill-down asks for these; no class has them.
  for (int16_t number : {5, 24, 44, 45, 1, -1, 42}) EXPECT_EQ(new_by_enum(number), nullptr) << number;
  // A listed class whose subsystem registered no maker yet.
  EXPECT_EQ(new_by_enum(3), nullptr);
  // A null maker is refused even though 3 is a listed number.
  EXPECT_FALSE(RegisterClassMaker(3, nullptr));
}

TEST_F(WindowFactory, EachCallMakesANewZeroFilledObject) {
  ASSERT_TRUE(RegisterClassMaker(11, [] { return static_cast<CObject*>(new Made); }));
  CObject* first = new_by_enum(11);
  CObject* second = new_by_enum(11);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The cast succeeds only if the registered maker built the object.
  auto* made = dynamic_cast<Made*>(first);
  ASSERT_NE(made, nullptr);
  for (int32_t field : made->fields) EXPECT_EQ(field, 0);
  first->Dispose();
  second->Dispose();
}

}  // namespace
