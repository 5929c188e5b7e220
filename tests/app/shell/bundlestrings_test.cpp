// Bundle string lists read from their built-in resource: items by line, escapes decoded,
// line ends and trailing blanks dropped, and nothing for what does not exist.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/appresources.h"
#include "app/shell/bundlestrings.h"
#include "app/resources/builtinresources.h"
#include "foundation/text/pstring.h"

namespace {

std::string Item(int16_t list, int16_t item) {
  Str255 text;
  GetBundleString(text, list, item);
  return PToStd(text);
}

TEST(BundleStrings, ItemsAreLinesWithTheirEscapesDecoded) {
  static const char kList[] =
      "\xEF\xBB\xBF" "First  \r\n"
      "\\e\n"
      "Tab\\there\\nand a space\\s\n"
      "Back\\\\slash\\e!\n";
  static const AppResource kTable[] = {
      {MakeFourCC("STR#"), 7001, reinterpret_cast<const unsigned char*>(kList), sizeof kList - 1}};
  InstallAppResources(kTable, 1);
  struct Case {
    int16_t list, item;
    std::string text;
  };
  const Case cases[] = {
      {7001, 1, "First"},           {7001, 2, ""}, {7001, 3, "Tab\there\nand a space "},
      {7001, 4, "Back\\slash!"},    {7001, 5, ""}, {7001, 0, ""},
      {7001, -1, ""},               {7002, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Item(c.list, c.item), c.text) << c.list << " " << c.item;
  InstallAppResources(nullptr, 0);
}

TEST(BundleStrings, TheProgramCarriesTheNavigatorPagesTip) {
  InstallBuiltInResources();
  EXPECT_EQ(Item(7390, 1).substr(0, 29), "The panel chosen at the left!");
}

}  // namespace
