// Ordered name/value pairs.
#include <gtest/gtest.h>

#include <string>

#include "foundation/bytes/associativelist.h"
#include "foundation/text/pstring.h"

namespace {

// Adding a name again keeps both pairs, so the count is 3, but lookup stops at the first match:
// "name" gives Sales, and Costs is reached by position.
TEST(AssociativeList, TheFirstPairOfTheNameAnswersWhateverItsCase) {
  AssociativeList list;
  list.AddValue("Name", "Sales");
  list.AddValue("period", "3");
  list.AddValue("NAME", "Costs");
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.GetValue("name"), "Sales");
  EXPECT_EQ(list.GetValue("PERIOD"), "3");
  EXPECT_EQ(list.GetValue("missing"), "");
  EXPECT_FALSE(list.HasValue("missing"));
  EXPECT_EQ(list.At(2).second, "Costs");
}

// The limit is what a length byte can count. A missing name still writes an empty string, so the
// buffer doesn't keep the earlier text.
TEST(AssociativeList, FixedCopiesAreCutTo255Bytes) {
  AssociativeList list;
  list.AddValue("long", std::string(300, 'v'));
  Str255 pascal;
  list.GetValue("long", pascal);
  EXPECT_EQ(pascal[0], 255);
  char text[256];
  list.GetValue("long", text);
  EXPECT_EQ(std::string(text), std::string(255, 'v'));
  list.GetValue("none", text);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
