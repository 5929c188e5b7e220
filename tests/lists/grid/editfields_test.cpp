// The field rows of the generic record window: each schema type's cell kind, length and
// number format, which fields are shown read-only or not at all, and the one road by which
// a typed value reaches a record.
#include "lists/grid/editfields.h"

#include <gtest/gtest.h>

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "foundation/core/fail.h"
#include "support/fail_capture.h"

namespace editfields_test {

const unsigned char kFieldNameX[] = {1, 'X'};

struct TypeCase {
  tType type;
  uint16_t length;
  int16_t cellType, cellLength, format;
};

TEST(FieldRowsTest, EachSchemaTypeGivesItsCellKindLengthAndFormat) {
  const TypeCase cases[] = {
      {kLong, 4, 2, 16, 0},       {kDate, 4, 4, 16, -1},     {kTime, 4, 1, 32, -1},
      {kCharLong, 4, 1, 4, -1},   {kShort, 2, 2, 16, 0},     {kCharShort, 2, 1, 2, -1},
      {kDecimal, 6, 3, 16, 8},    {kDouble, 8, 3, 16, 9},    {kBoolean, 2, 2, 16, 0},
      {kFloat, 4, 3, 16, 9},      {kChar, 1, 1, 1, -1},      {kString, 32, 1, 31, -1},
      {kByte, 1, 2, 16, -1},      {kBinary, 16, 1, 18, -1},
      // A long text is edited as one cell's worth.
      {kString, 256, 1, 255, -1}, {kString, 1024, 1, 255, -1},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(int(c.type));
    tFieldSchema field(kFieldNameX, c.type, c.length, 0, 0);
    EXPECT_EQ(FieldCellType(field), c.cellType);
    EXPECT_EQ(FieldCellLength(field), c.cellLength);
    EXPECT_EQ(FieldCellFormat(field), c.format);
  }
  tFieldSchema broken(kFieldNameX, tType(15), 4, 0, 0);
  EXPECT_THROW(FieldCellType(broken), qs_test::FailCalled);
  broken.type = tType(0);
  EXPECT_THROW(FieldCellType(broken), qs_test::FailCalled);
}

TEST(FieldRowsTest, CredentialsAreNeverShownInternalAndPostedFieldsOnlyRead) {
  struct Case {
    uint16_t flags;
    tFieldAccess access;
  } cases[] = {
      {0, tFieldAccess::kEditable},
      {kFieldUserData | kFieldIndexed, tFieldAccess::kEditable},
      {kFieldSecret, tFieldAccess::kSecret},
      {kFieldSecret | kFieldHidden, tFieldAccess::kSecret},
      {kFieldHidden, tFieldAccess::kReadOnly},
      {kFieldPosted, tFieldAccess::kReadOnly},
      {kFieldPosted | kFieldHidden | kFieldUserData, tFieldAccess::kReadOnly},
  };
  for (const Case& c : cases) {
    tFieldSchema field(kFieldNameX, kString, 32, c.flags, 0);
    EXPECT_EQ(FieldAccess(field), c.access) << std::hex << c.flags;
  }
}

// A record of the table as if read from the document: no longer new.
class WrittenRecord : public CGenericRecord {
 public:
  explicit WrittenRecord(int16_t table) : CGenericRecord(table) {}
  void MarkWritten() { newFlag = 0; }
};

int16_t FieldNamed(int16_t table, const char* name) {
  Str255 p;
  StdToP(name, p);
  return FindFieldNum(table, p);
}

TEST(FieldRowsTest, AWrittenRecordKeepsItsValuesUnlessTheRecordAllowsTheChange) {
  ischema(gSchema8);
  const int16_t name = FieldNamed(kAccountFile, "Description");
  const int16_t posted = FieldNamed(kAccountFile, "LastStatementImport");
  const int16_t password = FieldNamed(kLoginFile, "Password");
  ASSERT_GE(name, 4);
  ASSERT_GE(posted, 4);
  ASSERT_GE(password, 4);

  auto* account = new WrittenRecord(kAccountFile);
  account->IRecord(nullptr);
  ASSERT_TRUE(StoreFieldValue(*account, name, "Cash at bank"));  // a new record takes values
  EXPECT_FALSE(StoreFieldValue(*account, posted, "100.00"));    // posting keeps it
  EXPECT_EQ(FieldValueText(*account, name), "Cash at bank");
  EXPECT_TRUE(FieldValueText(*account, posted).find("100") == std::string::npos);

  account->MarkWritten();
  EXPECT_FALSE(StoreFieldValue(*account, name, "Renamed"));
  EXPECT_EQ(FieldValueText(*account, name), "Cash at bank");
  EXPECT_TRUE(StoreFieldValue(*account, name, "Cash at bank"));  // no change asks nothing
  {
    bool kept = gGodMode;
    gGodMode = true;  // support mode lets a record take any change
    EXPECT_TRUE(StoreFieldValue(*account, name, "Renamed"));
    EXPECT_FALSE(StoreFieldValue(*account, posted, "5"));
    gGodMode = kept;
  }
  EXPECT_EQ(FieldValueText(*account, name), "Renamed");
  // Outside the fields a row shows: nothing.
  EXPECT_FALSE(StoreFieldValue(*account, 2, "x"));
  EXPECT_EQ(FieldValueText(*account, 9999), "");
  account->Dispose();

  auto* login = new WrittenRecord(kLoginFile);
  login->IRecord(nullptr);
  Str255 secret;
  StdToP("hunter2", secret);
  login->Stash(password, secret);
  EXPECT_EQ(FieldValueText(*login, password), "");
  EXPECT_FALSE(StoreFieldValue(*login, password, "guess"));
  login->Dispose();
}

// A date and time shows as the user's dates and times do, never as its stored digits, and
// what the user types in that form is read back to the second.
TEST(FieldRowsTest, AMomentIsShownAndReadInTheUsersDateAndTimeForm) {
  ischema(gSchema8);
  const int16_t created = FieldNamed(kAccountFile, "Created");
  ASSERT_GE(created, 4);
  auto shown = [](tDate moment) {
    Str255 text;
    NumberFormatter().FmtDtoP(-3, moment, text);
    return PToStd(text);
  };
  DateTimeRec when{2026, 12, 16, 15, 49, 1, 0};
  int64_t seconds = 0;
  DateToSeconds64(when, seconds);
  const tDate stamp = tDate(seconds);
  auto* account = new CGenericRecord(kAccountFile);
  account->IRecord(nullptr);
  account->SetStamp(created, stamp);
  EXPECT_EQ(FieldValueText(*account, created), shown(stamp));
  EXPECT_EQ(FieldValueText(*account, created).find("20261216"), std::string::npos);

  const struct {
    std::string typed;
    bool taken;
    tDate after;
  } cases[] = {
      {shown(stamp), true, stamp},                     // left as shown
      {shown(stamp + 86400 + 61), true, stamp + 86400 + 61},
      {"not a moment", false, stamp + 86400 + 61},     // refused, the value kept
      {"", true, 0},                                   // emptied: no moment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(StoreFieldValue(*account, created, c.typed), c.taken);
    EXPECT_EQ(account->GetStamp(created), c.after);
  }
  account->Dispose();
}

}  // namespace editfields_test
