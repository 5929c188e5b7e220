// The conversion of a document's text to UTF-8 on a real document: text in the system
// encoding converted, text already UTF-8 left alone, key values that would outgrow their
// field refusing the conversion, values that would be cut listed and asked about first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "platform/files.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "platform/alert.h"
#include "posting/checks/codepage.h"
#include "repair_fixture.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/posting_fixture.h"

namespace {

using qs_test::LogFeedback;

// Mac OS Roman: 0x8E is "é", 0x9A "ö".
const std::string kE = "\x8E", kO = "\x9A";
const std::string kEUtf8 = "\xC3\xA9", kOUtf8 = "\xC3\xB6";

class CodePage : public qs_test::PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
  }

  // A new record of the table with these texts (raw bytes) in these fields.
  static void Add(int16_t table, const std::vector<std::pair<int16_t, std::string>>& texts) {
    StSessionTransaction operation(3);
    CSelection* selection = CSelection::New(table, "");
    auto* record = new CGenericRecord(table);
    record->IRecord(selection);
    record->New();
    for (const auto& [field, text] : texts) record->SetText(field, std::string_view(text));
    record->Write();
    record->Dispose();
    selection->Dispose();
  }
  // The field of each record of the table, in record order.
  static std::vector<std::string> Texts(int16_t table, int16_t field) {
    std::vector<std::string> texts;
    qs_test::EachRecord(table, [&](CRecord& record) { texts.push_back(record.RLongFieldString(field)); });
    return texts;
  }
  static int16_t Field(int16_t table, const char* name) {
    Str255 p;
    p[0] = uint8_t(std::strlen(name));
    std::memcpy(p + 1, name, p[0]);
    return FindFieldNum(table, p);
  }
  static uint64_t Changes() { return gIFS->BlockFile()->UnsavedChanges(); }
};

TEST_F(CodePage, SystemTextIsConvertedOnceAndUTF8TextIsLeftAlone) {
  const int16_t code = Field(kAccountFile, "Code"), description = Field(kAccountFile, "Description");
  Add(kAccountFile, {{code, "CAF" + kE}, {description, "Caf" + kE + " " + kO}});
  Add(kAccountFile, {{code, "PLAIN"}, {description, "d" + kEUtf8 + "j" + kEUtf8}});
  const int16_t memo = Field(kAssetLogFile, "Memo");
  Add(kAssetLogFile, {{memo, "R" + kE + "vision"}});  // the asset log is left as written
  gGlobals.SetText(7, gtext::kName, ("Soci" + kE + "t" + kE).c_str());
  LogFeedback log;
  ASSERT_EQ(SetCodePage(&log), 1) << log.All();
  EXPECT_TRUE(log.Has("Converting to UTF-8..."));
  EXPECT_TRUE(log.Has("Transmogrifying: Account"));
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"CAF" + kEUtf8, "PLAIN"}));
  EXPECT_EQ(Texts(kAccountFile, description),
            (std::vector<std::string>{"Caf" + kEUtf8 + " " + kOUtf8, "d" + kEUtf8 + "j" + kEUtf8}));
  EXPECT_EQ(Texts(kAssetLogFile, memo), std::vector<std::string>{"R" + kE + "vision"});
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Soci" + kEUtf8 + "t" + kEUtf8);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());

  // Twice: everything is UTF-8 now, the walk writes nothing.
  const uint64_t before = Changes();
  LogFeedback again;
  EXPECT_EQ(SetCodePage(&again), 1);
  EXPECT_EQ(Changes(), before);
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"CAF" + kEUtf8, "PLAIN"}));
  EXPECT_TRUE(Check_Keys());
}

// Values whose converted form would not fit their key refuse the conversion whole.
TEST_F(CodePage, KeyOrTaxCodeThatWouldOverflowRefusesAndChangesNothing) {
  struct Case {
    const char* name;
    int16_t table;
    const char* field;
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"an accented 7-character account code", kAccountFile, "Code", "CAF" + kE + kE + "12",
       "Account.Code = 'CAF" + kEUtf8 + kEUtf8 + "12' overflows on UTF8 expansion"},
      {"a tax code of three accented letters", kTaxRateFile, "TaxCode", kE + kE + kE,
       "TaxRate.TaxCode = '" + kE + kE + kE + "' overflows on UTF8 expansion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t field = Field(c.table, c.field);
    ASSERT_GE(field, 4);
    Add(c.table, {{field, c.value}});
    const int16_t description = Field(kAccountFile, "Description");
    Add(kAccountFile, {{Field(kAccountFile, "Code"), "OTHER" + std::to_string(c.table)}, {description, "x" + kE}});
    const uint64_t before = Changes();
    LogFeedback log;
    EXPECT_EQ(SetCodePage(&log), 0);
    EXPECT_TRUE(log.Has(c.line)) << log.All();
    EXPECT_FALSE(log.Has("Converting to UTF-8..."));
    EXPECT_EQ(Changes(), before);
    if (c.table == kAccountFile) EXPECT_FALSE(Check_Keys());  // the key test alone, as at open
  }
}

// A 250-byte description that grows past its field is listed and asked about before
// anything changes; on yes it is cut at a whole character.
TEST_F(CodePage, ValueThatWouldBeCutIsListedAndAskedAboutFirst) {
  const int16_t description = Field(kProductFile, "Description");
  ASSERT_GE(description, 4);
  const std::string value = std::string(240, 'a') + kE + kE + kE + kE + kE + kE + kE + kE + kE + kE;  // 250 bytes
  Add(kProductFile, {{Field(kProductFile, "Code"), "P1"}, {description, value}});
  gGlobals.SetText(7, gtext::kAddr1, ("Rue " + kE).c_str());
  const uint64_t before = Changes();

  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  LogFeedback declined;
  EXPECT_EQ(SetCodePage(&declined), 0);
  EXPECT_TRUE(declined.Has("Product.Description truncated: ")) << declined.All();
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_EQ(Changes(), before);
  EXPECT_EQ(Texts(kProductFile, description), std::vector<std::string>{value});

  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Convert
  LogFeedback accepted;
  EXPECT_EQ(SetCodePage(&accepted), 1) << accepted.All();
  const std::string stored = Texts(kProductFile, description).at(0);
  // 240 + 7 whole characters of two bytes: 254 bytes, below the field's 255.
  EXPECT_EQ(stored, std::string(240, 'a') + kEUtf8 + kEUtf8 + kEUtf8 + kEUtf8 + kEUtf8 + kEUtf8 + kEUtf8);
  Str255 address;
  gGlobals.Text(7, gtext::kAddr1, address);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(address + 1), address[0]), "Rue " + kEUtf8);
}

// A text field of the globals as raw bytes.
std::string GlobalText(int section, tGlobalText field) {
  Str255 text;
  gGlobals.Text(section, field, text);
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// Every named text field of the globals is converted within its own width: the first and
// last field of each run of equal fields, the period names included. The password hash and
// the document's identity stay byte for byte.
TEST_F(CodePage, EveryTextOfTheGlobalsIsConvertedButCredentialsAndIdentity) {
  struct Field {
    int section;
    tGlobalText field;
  };
  const Field converted[] = {
      {6, {0, 8}},     {6, {38, 14}},   {6, {66, 14}},   {6, {80, 12}},    {6, {152, 12}},  {6, {164, 20}},
      {6, {184, 14}},  {6, {198, 14}},  {6, {212, 10}},  {6, {222, 8}},    {6, {238, 8}},   {6, {246, 14}},
      {6, {260, 8}},   {6, {268, 14}},  {6, {282, 14}},  {6, {296, 14}},   {6, {310, 8}},   {6, {334, 14}},
      {6, {348, 16}},  {6, {412, 16}},  {6, {428, 10}},  {6, {488, 10}},   {6, {498, 10}},  {6, {508, 6}},
      {6, {514, 6}},   {6, {520, 32}},  {6, {584, 32}},  {6, {616, 14}},   {6, {658, 14}},  {6, {702, 12}},
      {6, {714, 12}},  {6, {726, 32}},  {6, {758, 8}},   {6, {766, 12}},   {6, {934, 12}},  {6, {946, 4}},
      {6, {950, 10}},  {6, {960, 12}},  {6, {1008, 12}}, {6, {1020, 10}},  {6, {1070, 10}}, {6, {1112, 12}},
      {6, {1268, 12}}, {6, {1280, 14}}, {6, {1294, 14}}, {6, {1308, 4}},   {6, {1312, 14}}, {6, {1326, 32}},
      {6, {1358, 14}}, {6, {1372, 14}}, {6, {1386, 32}}, {6, {1418, 14}},  {6, {1470, 20}}, {6, {1510, 20}},
      {6, {1530, 16}}, {6, gtext::kContactRoles},        {6, {1802, 16}},  {6, {1866, 16}}, {6, {1882, 32}},
      {6, {2010, 32}}, {6, {2042, 10}}, {6, {2452, 10}}, {6, {2462, 12}},  {6, {2594, 12}}, {6, {2606, 32}},
      {6, {2670, 32}}, {7, gtext::kName},               {7, gtext::kAddr3},                {7, gtext::kDAddr1},
      {7, gtext::kPhone}, {7, gtext::kEmail},           {7, gtext::kState},                {7, gtext::kDZip},
      {7, gtext::kWeb},   {7, gtext::kRemitMsg},        {8, {6, 5}},                       {8, {76, 5}},
  };
  const Field kept[] = {{6, gtext::kPasswordHash}, {6, gtext::kGuid}, {6, gtext::kDocumentUUID}};
  for (const Field& f : converted) gGlobals.SetText(f.section, f.field, ("x" + kE).c_str());
  for (const Field& f : kept) gGlobals.SetText(f.section, f.field, (kE + kO + "12").c_str());

  LogFeedback log;
  ASSERT_EQ(SetCodePage(&log), 1) << log.All();
  EXPECT_FALSE(log.Has("truncated")) << log.All();
  for (const Field& f : converted) {
    SCOPED_TRACE(testing::Message() << "section " << f.section << " offset " << f.field.offset);
    EXPECT_EQ(GlobalText(f.section, f.field), "x" + kEUtf8);
  }
  for (const Field& f : kept) EXPECT_EQ(GlobalText(f.section, f.field), kE + kO + "12");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(gGlobals.Periods()->PeriodNames[0] + 1), 3), "x" + kEUtf8);
}

// A field that would outgrow its width is cut at a whole character and listed first.
TEST_F(CodePage, GlobalsTextCutToItsWidthIsListed) {
  gGlobals.SetText(7, gtext::kState, ("a" + kE + kE).c_str());  // 5 bytes converted, width 4
  platform::HeadlessAlerts::Instance().QueueAnswer(0);            // Convert
  LogFeedback log;
  ASSERT_EQ(SetCodePage(&log), 1) << log.All();
  EXPECT_TRUE(log.Has("Globals.state truncated: a" + kEUtf8)) << log.All();
  EXPECT_EQ(GlobalText(7, gtext::kState), "a" + kEUtf8);
}

}  // namespace

namespace {

int gStoresLeft = 0;

// A store that fails part way through takes the whole conversion back, globals included.
TEST_F(CodePage, FailedStoreTakesEverythingBack) {
  const int16_t code = Field(kAccountFile, "Code");
  Add(kAccountFile, {{code, "A" + kE}});
  Add(kAccountFile, {{code, "B" + kE}});
  gGlobals.SetText(7, gtext::kName, ("Soci" + kE + "t" + kE).c_str());
  gGlobals.SetText(6, gtext::kContactRoles, ("R" + kE + "les").c_str());
  gGlobals.SetText(8, {6, 5}, ("F" + kE + "v").c_str());
  for (int16_t area : {kDocGlobalsArea, kCompanyArea, kPeriodsArea}) CSession::WriteGlobals(area);
  gStoresLeft = 1;
  gRecordStoreFault = [](int16_t, tPRec) { return gStoresLeft-- > 0 ? OSErr(noErr) : OSErr(ioErr); };
  LogFeedback log;
  EXPECT_EQ(SetCodePage(&log), 0);
  gRecordStoreFault = nullptr;
  EXPECT_TRUE(log.Has("nothing was changed")) << log.All();
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"A" + kE, "B" + kE}));
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Soci" + kE + "t" + kE);
  EXPECT_EQ(GlobalText(6, gtext::kContactRoles), "R" + kE + "les");
  EXPECT_EQ(GlobalText(8, {6, 5}), "F" + kE + "v");
  EXPECT_EQ(SetCodePage(&log), 1);
  EXPECT_EQ(GlobalText(8, {6, 5}), "F" + kEUtf8 + "v");
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"A" + kEUtf8, "B" + kEUtf8}));
}

}  // namespace
