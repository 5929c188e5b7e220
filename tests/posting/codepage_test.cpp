// The conversion of a document's text to UTF-8 on a real document: text in the system
// encoding converted, text already UTF-8 left alone, key values that would outgrow their
// field refusing the conversion, values that would be cut listed and asked about first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/globals.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "platform/files.h"
#include "model/record.h"
#include "platform/alert.h"
#include "posting/codepage.h"
#include "repair_fixture.h"
#include "posting/diagnosticfeedback.h"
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
  gGlobals.SetText(7, gtext::kName, ("Soci" + kE + "t" + kE).c_str());
  LogFeedback log;
  ASSERT_EQ(SetCodePage(&log), 1) << log.All();
  EXPECT_TRUE(log.Has("Converting to UTF-8..."));
  EXPECT_TRUE(log.Has("Transmogrifying: Account"));
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"CAF" + kEUtf8, "PLAIN"}));
  EXPECT_EQ(Texts(kAccountFile, description),
            (std::vector<std::string>{"Caf" + kEUtf8 + " " + kOUtf8, "d" + kEUtf8 + "j" + kEUtf8}));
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

}  // namespace

namespace {

int gStoresLeft = 0;

// A store that fails part way through takes the whole conversion back, globals included.
TEST_F(CodePage, FailedStoreTakesEverythingBack) {
  const int16_t code = Field(kAccountFile, "Code");
  Add(kAccountFile, {{code, "A" + kE}});
  Add(kAccountFile, {{code, "B" + kE}});
  gGlobals.SetText(7, gtext::kName, ("Soci" + kE + "t" + kE).c_str());
  CSession::WriteGlobals(1);
  gStoresLeft = 1;
  gRecordStoreFault = [](int16_t, tPRec) { return OSErr(gStoresLeft-- > 0 ? noErr : ioErr); };
  LogFeedback log;
  EXPECT_EQ(SetCodePage(&log), 0);
  gRecordStoreFault = nullptr;
  EXPECT_TRUE(log.Has("nothing was changed")) << log.All();
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"A" + kE, "B" + kE}));
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Soci" + kE + "t" + kE);
  EXPECT_EQ(SetCodePage(&log), 1);
  EXPECT_EQ(Texts(kAccountFile, code), (std::vector<std::string>{"A" + kEUtf8, "B" + kEUtf8}));
}

}  // namespace
