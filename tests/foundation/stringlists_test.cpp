// The compiled-in string lists (their shape as built from resources/strings/), item
// look-up, the P-string handle copy and the built-in picture names.
#include "foundation/text/stringlists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "platform/memory.h"

namespace stringlists_test {
namespace {

// A list or item that does not exist comes back as an empty string, so one comparison covers both
// found and missing items.
std::string Item(int16_t list, int16_t item) {
  Str255 out;
  GetIndStringFromResource(out, list, item);
  return PToStd(out);
}

std::string PictureName(const std::string& key) {
  Str255 p;
  StdToP(key, p);
  return GetPNGResName(p);
}

// The sample-value lists pair item by item with a list 1000 lower.
const std::map<int, int> kSampleValueLists = {
    {1146, 146},  {1147, 147},  {1154, 154},  {2021, 1021}, {2022, 1022}, {2023, 1023},
    {2024, 1024}, {2025, 1025}, {2026, 1026}, {2027, 1027}, {2028, 1028}, {2029, 1029}};

}  // namespace

// The expectations come in three parts: the counts written out below, the sample-value lists,
// which must match the count of their partner, and list 2999. The number of lists is checked as
// well, so a list added to or dropped from the table fails here.
TEST(StringLists, EveryListHasItsItemCount) {
  const std::map<int, int> counts = {
      {128, 9},   {129, 1},   {130, 13},  {131, 7},   {132, 54},  {133, 16},  {135, 1},
      {136, 80},  {137, 5},   {138, 121}, {139, 50},  {140, 50},  {141, 50},  {142, 9},
      {143, 3},   {144, 59},  {145, 102}, {146, 83},  {147, 10},  {148, 11},  {149, 1},
      {150, 50},  {151, 8},   {152, 17},  {153, 38},  {154, 24},  {155, 16},  {160, 4},
      {161, 38},  {200, 10},  {201, 10},  {202, 10},  {203, 10},  {204, 10},  {205, 10},
      {456, 175}, {1021, 17}, {1022, 11}, {1023, 28}, {1024, 28}, {1025, 12}, {1026, 40},
      {1027, 1},  {1028, 8},  {1029, 28}, {1030, 16}, {1127, 17}, {1128, 4},  {1129, 8},
      {1141, 4},  {167, 23}};
  std::map<int, int> built;
  int previous = 0;
  // The table has no stored length. An entry with null items marks its end.
  for (const tStringList* entry = STRLIST_Resources; entry->items; ++entry) {
    // Strictly rising numbers also rule out a duplicate list, which the map would otherwise hide
    // by keeping only the last count.
    EXPECT_GT(entry->listNumber, previous) << "lists out of order";
    previous = entry->listNumber;
    built[entry->listNumber] = entry->count;
    EXPECT_EQ(GetNumberOfStringsInResource(entry->listNumber), entry->count);
  }
  // The size must be read before the look-ups below, because operator[] adds an entry with count 0
  // for a list that is missing.
  EXPECT_EQ(built.size(), 65u);
  for (auto [list, count] : counts) EXPECT_EQ(built[list], count) << "list " << list;
  // List 1146 must have as many items as list 146, which is 83.
  for (auto [values, names] : kSampleValueLists)
    EXPECT_EQ(built[values], built[names]) << "list " << values;
  EXPECT_EQ(built[2999], 10);
}

TEST(StringLists, EveryItemIsValidUTF8) {
  for (const tStringList* entry = STRLIST_Resources; entry->items; ++entry)
    for (int i = 0; i < entry->count; ++i) {
      std::string text = entry->items[i];
      EXPECT_TRUE(IsValidUTF8(text.data(), int32_t(text.size())))
          << "list " << entry->listNumber << " item " << i + 1;
    }
}

// List 136 has 80 items, so items 1 and 80 are its two ends, and 0, -1 and 81 fall just outside.
// Those, like unknown lists, must give an empty string.
TEST(StringLists, ItemsAreFetchedByNumberFromOne) {
  struct Case {
    int16_t list, item;
    const char* text;
  } cases[] = {
      {136, 1, "Press ⌘-. (Cmd-period) to cancel."},
      {136, 80, "Updating Standard plugins..."},
      {138, 9, "\rStart check: ^0"},
      {138, 108, "Percentage out of range"},
      {128, 3, "Undo "},
      {152, 16, "Field may not be changed"},
      {144, 45,
       "Statements consisting of comparisons are not allowed: You probably want assignment. "
       "Use a \"let\" statement"},
      {136, 0, ""},
      {136, -1, ""},
      {136, 81, ""},
      {134, 1, ""},   // no such list
      {3000, 1, ""},  // a bundle list
      {13655, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Item(c.list, c.item), c.text) << c.list << "/" << c.item;
  EXPECT_EQ(GetNumberOfStringsInResource(134), 0);
  EXPECT_EQ(GetNumberOfStringsInResource(3000), 0);
}

// A Str255 holds at most 255 bytes of text after its length byte. The first item fills it exactly
// and must survive whole. The second has room for one byte of the three-byte "…", so the cut must
// step back to 254.
TEST(StringLists, LongItemIsCutOnAWholeCharacter) {
  const std::string exact(255, 'x');
  const std::string overlong = std::string(254, 'a') + "…tail";  // "…" spans bytes 255-257
  const char* items[] = {exact.c_str(), overlong.c_str()};
  const tStringList table[] = {{7, 2, items}, {0, 0, nullptr}};
  Str255 out;
  GetIndStringFromTable(table, out, 7, 1);
  EXPECT_EQ(PToStd(out), exact);
  GetIndStringFromTable(table, out, 7, 2);
  EXPECT_EQ(PToStd(out), std::string(254, 'a'));
}

// The handle holds the length byte and the 10 characters, 11 bytes in all, with no terminating
// NUL. The caller disposes of it.
TEST(StringLists, NewStringCopiesThePString) {
  Str255 p;
  StdToP("Quillstack", p);
  Handle h = NewString(p);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetHandleSize(h), 11);
  EXPECT_EQ(PToStd(reinterpret_cast<ConstStringPtr>(*h)), "Quillstack");
  DisposeHandle(h);
  EXPECT_EQ(NewString(nullptr), nullptr);
}

// Keys match whole, whatever their letter case: "account" and "accountsx" are one letter short of
// and one letter past a real key, and both find nothing. Unknown, empty and null keys give an
// empty string, not a null pointer.
TEST(StringLists, PictureNamesIgnoreLetterCase) {
  struct Case {
    const char* key;
    const char* image;
  } cases[] = {
      {"ACCOUNTS", "ICON10993"},
      {"accounts", "ICON10993"},
      {"Accounts", "ICON10993"},
      {"sales", "sales"},
      {"cr", "ICON10102"},
      {"??", "ICON10999"},
      {"appicon", "ICON32"},
      {"prefs", "ICON10156"},
      {"account", ""},
      {"accountsx", ""},
      {"", ""},
      {"nothing", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureName(c.key), c.image) << c.key;
  EXPECT_STREQ(GetPNGResName(nullptr), "");
}

}  // namespace stringlists_test
