// The transactions' settings table: every place lies inside its section, no two overlap,
// none overlaps a place the Preferences window or other code binds unless it is that same
// setting, a new document holds 0 in each of the table's own places (inverse options then
// read on), and values of each width and texts go in and come back.
#include "transactions/list/transsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/docpreferences.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"

namespace transsettings_test {

struct Place {
  int section;
  uint32_t offset;
  uint32_t width;
  std::string what;
};

bool Overlaps(const Place& a, const Place& b) {
  return a.section == b.section && a.offset < b.offset + b.width && b.offset < a.offset + a.width;
}

// The places of the document globals that the Preferences window and the rest of the
// program read or write.
std::vector<Place> BoundPlaces() {
  std::vector<Place> places;
  for (const DocPrefsCheck& check : kDocPrefsChecks)
    places.push_back({4, check.offset, 1, "preferences item " + std::to_string(check.item)});
  for (const DocPrefsPadding& padding : kDocPrefsPaddings)
    places.push_back({5, padding.offset, 1, "preferences padding " + std::to_string(padding.menu)});
  for (const DocPrefsText& text : kDocPrefsTexts)
    places.push_back({6, text.field.offset, text.field.width, "preferences text " + std::to_string(text.item)});
  // Section 1, 32-bit values: counters, markers, dates, the navigator's folders, scripts.
  for (uint32_t offset : {0u, 4u, 8u, 12u, 16u, 28u, 32u, 36u, 48u, 56u, 60u, 64u})
    places.push_back({1, offset, 4, "section 1"});
  // Section 2, 16-bit values: version, interest days, terms, aging, tax cycle, the last
  // preferences panel, the new document's counts and the document kind.
  for (uint32_t offset : {0u, 2u, 6u, 8u, 10u, 30u, 34u, 36u, 62u}) places.push_back({2, offset, 2, "section 2"});
  places.push_back({3, 0, 8, "default markup"});
  places.push_back({3, 8, 8, "write-off limit"});
  // Section 4 bytes read by the shell, posting, start-up, login and the script globals,
  // and those a new document sets.
  for (uint32_t offset : {0u, 2u, 3u, 7u, 12u, 13u, 29u, 59u, 60u, 68u, 70u, 81u, 100u, 146u, 147u, 151u, 152u,
                          159u, 161u, 162u, 163u, 164u, 165u})
    places.push_back({4, offset, 1, "section 4"});
  for (uint32_t offset : {2u, 4u, 6u, 12u, 13u, 18u, 20u, 21u, 22u, 24u, 25u, 26u, 27u, 30u, 31u, 32u, 33u, 34u,
                          35u, 60u, 63u, 70u})
    places.push_back({4, offset, 1, "new document"});
  for (uint32_t offset : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 13u, 14u, 25u, 26u, 27u, 28u, 29u, 30u, 34u})
    places.push_back({5, offset, 1, "section 5"});
  const tGlobalText texts[] = {
      gtext::kPreferredBank, gtext::kPasswordHash, gtext::kSeqCP,        gtext::kSeqCR,
      gtext::kSeqCCP,        gtext::kSeqDCR,       gtext::kSeqDI,        gtext::kSeqON,
      gtext::kSeqQU,         gtext::kProductDeptName, gtext::kNextJobNumber, gtext::kDefaultJobWIP,
      gtext::kBankForReceipts, gtext::kGuid,       gtext::kSeqAP,        gtext::kLastUsedVersion,
      gtext::kBaseCurrency,  gtext::kCurrencySymbol, gtext::kSublocale,  gtext::kPstSuspense,
      gtext::kNavigatorTab,  gtext::kDocumentUUID, gtext::kUnused1,      gtext::kStockLocation,
      gtext::kUser4Name,     gtext::kDefaultUser4, gtext::kFreightCode,
  };
  for (const tGlobalText& text : texts) places.push_back({6, text.offset, text.width, "section 6 text"});
  places.push_back({6, gtext::kContactRoles.offset, kContactRolesBytes, "contact roles"});
  // The colour names of the transactions and the other tables, the payment methods, and
  // the labels the Preferences' label list edits.
  places.push_back({6, gtext::kTransColour1.offset, kColourGroupBytes, "transaction colours"});
  places.push_back({6, gtext::kNameColour1.offset, 6 * kColourGroupBytes, "colour groups"});
  places.push_back({6, gtext::kPayMethod5.offset, 5 * 12, "payment methods"});
  places.push_back({6, 348, 5 * 16, "field labels"});
  places.push_back({6, gtext::kUser4Name.offset, 5 * 16, "field labels 4 to 8"});
  return places;
}

Place PlaceOf(const tTransSetting& setting) {
  return {setting.section, setting.offset, setting.width, setting.name};
}

TEST(TransSettings, PlacesLieInTheirSectionsAndApart) {
  int count = 0;
  const tTransSetting* settings = TransSettings(&count);
  ASSERT_EQ(count, int(tTransSettingId::kCount));
  std::vector<Place> own;
  for (int n = 0; n < count; ++n) {
    const tTransSetting& setting = settings[n];
    if (setting.place != tTransSettingPlace::kDocumentGlobals) continue;
    ASSERT_GE(setting.section, 1) << setting.name;
    ASSERT_LE(setting.section, kSectionCount) << setting.name;
    EXPECT_LE(setting.offset + setting.width, kSectionLength[setting.section]) << setting.name;
    if (setting.text) EXPECT_EQ(setting.section, 6) << setting.name;
    for (const Place& other : own) EXPECT_FALSE(Overlaps(PlaceOf(setting), other)) << setting.name << " and " << other.what;
    own.push_back(PlaceOf(setting));
  }
}

TEST(TransSettings, OwnPlacesAreFreeAndSharedOnesAreTheSameSetting) {
  const std::vector<Place> bound = BoundPlaces();
  int count = 0;
  const tTransSetting* settings = TransSettings(&count);
  for (int n = 0; n < count; ++n) {
    const tTransSetting& setting = settings[n];
    if (setting.place != tTransSettingPlace::kDocumentGlobals) continue;
    const Place place = PlaceOf(setting);
    bool same = false;
    for (const Place& other : bound) {
      if (!Overlaps(place, other)) continue;
      if (!setting.shared) ADD_FAILURE() << setting.name << " lies on " << other.what << " at " << other.offset;
      // A shared setting starts where the other reader's value starts.
      if (other.offset == place.offset || (place.offset >= other.offset && place.offset + place.width <= other.offset + other.width))
        same = true;
    }
    if (setting.shared) EXPECT_TRUE(same) << setting.name << " is shared with nothing";
  }
}

TEST(TransSettings, ANewDocumentReadsZeroInTheTablesOwnPlacesAndInverseOptionsOn) {
  ClearGlobals();
  int count = 0;
  const tTransSetting* settings = TransSettings(&count);
  for (int n = 0; n < count; ++n) {
    const tTransSetting& setting = settings[n];
    if (setting.place != tTransSettingPlace::kDocumentGlobals || setting.shared) continue;
    const auto id = tTransSettingId(n);
    if (setting.text) {
      Str255 text;
      ReadTransText(id, text);
      EXPECT_EQ(text[0], 0) << setting.name;
    } else {
      EXPECT_EQ(ReadTransSetting(id), 0) << setting.name;
      EXPECT_EQ(TransOption(id), setting.inverse) << setting.name;
    }
  }
  gGlobals.ZeroGlobals();
}

TEST(TransSettings, ValuesOfEachWidthAndTextsComeBack) {
  const tTransSettingId kColourSO = TransSettingForType(tTransSettingId::kColourCI, TwoLetterCode("SO"));
  gGlobals.ZeroGlobals();
  WriteTransSetting(tTransSettingId::kLastListCommand, 5917);
  WriteTransSetting(tTransSettingId::kOverdueDays, -45);
  WriteTransSetting(kColourSO, 6);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kLastListCommand), 5917);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kOverdueDays), -45);
  EXPECT_EQ(ReadTransSetting(kColourSO), 6);
  EXPECT_EQ(gGlobals.Byte(4, TransSetting(kColourSO).offset), 6);
  SetTransOption(tTransSettingId::kWarnShortfalls, false);
  EXPECT_FALSE(TransOption(tTransSettingId::kWarnShortfalls));
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kWarnShortfalls), 1);
  // A text longer than its field is cut to it; its neighbours keep theirs.
  Str255 text;
  StdToP("A very long analysis text", text);
  WriteTransText(tTransSettingId::kDefaultAnalysis, text);
  StdToP("FL", text);
  WriteTransText(tTransSettingId::kDefaultFlag, text);
  ReadTransText(tTransSettingId::kDefaultAnalysis, text);
  EXPECT_EQ(PToStd(text), "A very lo");
  ReadTransText(tTransSettingId::kDefaultFlag, text);
  EXPECT_EQ(PToStd(text), "FL");
  gGlobals.ZeroGlobals();
}

TEST(TransSettings, FamiliesFollowTheirTypesAndFields) {
  struct Case {
    tTransSettingId first;
    const char* type;
    const char* name;
  };
  const Case cases[] = {
      {tTransSettingId::kColourCI, "SO", "colourSO"},
      {tTransSettingId::kColourCI, "JN", "colourJN"},
      {tTransSettingId::kItemLayoutCI, "DI", "itemLayoutDI"},
      {tTransSettingId::kExpandedCI, "PO", "expandedPO"},
      {tTransSettingId::kEditReferenceDI, "PO", "editReferenceCI"},
      {tTransSettingId::kDuplicateRefCheckCI, "SO", "duplicateRefCheckQUSO"},
      {tTransSettingId::kTotalFollowsLinesDI, "CP", "totalFollowsLinesCP"},
      {tTransSettingId::kWindowLayoutCI, "QU", "windowLayoutQU"},
  };
  for (const Case& c : cases) {
    const uint16_t type = uint16_t(uint8_t(c.type[0]) << 8 | uint8_t(c.type[1]));
    EXPECT_STREQ(TransSetting(TransSettingForType(c.first, type)).name, c.name) << c.type;
  }
  tTransSettingId id;
  ASSERT_TRUE(DontTabIntoSetting(9, true, &id));
  EXPECT_STREQ(TransSetting(id).name, "dontTabIntoOrderDate");
  ASSERT_TRUE(DontTabIntoSetting(28, false, &id));
  EXPECT_STREQ(TransSetting(id).name, "dontTabIntoUser8");
  ASSERT_TRUE(RememberValueSetting(89, &id));
  EXPECT_STREQ(TransSetting(id).name, "rememberFreightCode");
  EXPECT_FALSE(RememberValueSetting(9, &id));
  EXPECT_FALSE(DontTabIntoSetting(7, false, &id));
}

}  // namespace transsettings_test
