// The record base over its image, without a document: the layout taken from the schema,
// text, raw and typed field access for every field type, the cutting of texts, long texts
// in parts, colour fields and two-letter codes.
#include "model/records/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/records/enumfields.h"
#include "model/ledgers/ledger.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/taxrate.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// A detached record of a table, disposed of with the test.
struct Detached {
  explicit Detached(int16_t table) : record(MakeNativeRecord(table)) {
    if (record) record->IRecord(nullptr);
  }
  ~Detached() {
    if (record) record->Dispose();
  }
  CRecord* operator->() const { return record; }
  CRecord* record;
};

std::string FetchText(CRecord& record, int16_t field) {
  Str255 text;
  record.Fetch(field, text);
  return PToStd(text);
}

// The bytes of part k of a long field.
std::string Part(CRecord& record, int16_t field, int k) {
  const unsigned char* at = record.ImageBuffer() + record.ImageOffset(field) + k * kLongFieldPart;
  return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
}

TEST(RecordImage, IsTheFieldsFromFourOnBackToBackInSchemaOrder) {
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    Detached record(table);
    const tFileSchema& file = gSchema8.tables[table];
    int32_t sum = 0;
    for (int16_t f = 4; f < file.fieldCount; ++f) {
      EXPECT_EQ(record->ImageOffset(f), sum) << PToStd(file.name) << " field " << f;
      sum += file.fields[f].length;
    }
    EXPECT_EQ(record->ImageSize(), sum) << PToStd(file.name);
  }
}

TEST(RecordImage, FieldNumbersNamedByRecordClassesHaveTheirSchemaNames) {
  struct Named {
    int16_t table, field;
    const char* name;
  };
  const Named cases[] = {
      {kAccountFile, CAccount::kCode, "Code"},
      {kAccountFile, CAccount::kType, "Type"},
      {kAccountFile, CAccount::kGroup, "Group"},
      {kAccountFile, CAccount::kCategory, "Category"},
      {kAccountFile, CAccount::kDescription, "Description"},
      {kAccountFile, CAccount::kPandL, "PandL"},
      {kAccountFile, CAccount::kTaxCode, "TaxCode"},
      {kAccountFile, CAccount::kFlags, "Flags"},
      {kAccountFile, CAccount::kSystem, "System"},
      {kAccountFile, CAccount::kCreated, "Created"},
      {kAccountFile, CAccount::kCategory2, "Category2"},
      {kAccountFile, CAccount::kCategory3, "Category3"},
      {kAccountFile, CAccount::kCategory4, "Category4"},
      {kAccountFile, CAccount::kAccountantCode, "AccountantCode"},
      {kAccountFile, CAccount::kColour, "Colour"},
      {kAccountFile, CAccount::kCurrency, "Currency"},
      {kAccountFile, CAccount::kSecurityLevel, "SecurityLevel"},
      {kAccountFile, CAccount::kBankAccountNumber, "BankAccountNumber"},
      {kAccountFile, CAccount::kComments, "Comments"},
      {kAccountFile, CAccount::kEBITDA, "EBITDA"},
      {kDepartmentFile, CDepartment::kCode, "Code"},
      {kDepartmentFile, CDepartment::kDescription, "Description"},
      {kDepartmentFile, CDepartment::kClassification, "Classification"},
      {kDepartmentFile, CDepartment::kFlags, "Flags"},
      {kLinkFile, CDeptSetLink::kDept, "Dept"},
      {kLinkFile, CDeptSetLink::kGroup, "Group"},
      {kGeneralFile, CGeneral::kCode, "Code"},
      {kGeneralFile, CGeneral::kDescription, "Description"},
      {kGeneralFile, CGeneral::kDate, "Date"},
      {kGeneralFile, CGeneral::kLong, "Long"},
      // Fields the account rules ask other tables about.
      {kNameFile, 35, "RecAccount"},
      {kNameFile, 36, "PayAccount"},
      {kTaxRateFile, 4, "TaxCode"},
      {kTaxRateFile, 5, "PaidAccount"},
      {kTaxRateFile, 6, "RecAccount"},
      {kDetailFile, 6, "Detail.Account"},
      {kLedgerFile, 197, "Concat"},
      // Colour and enumerated fields named by number.
      {kAccountFile, 18, "Colour"},
      {kTransactionFile, 32, "Colour"},
      {kNameFile, 42, "Colour"},
      {kProductFile, 35, "Colour"},
      {kJobFile, 14, "Colour"},
      {kJobSheetFile, 19, "Colour"},
      {kAssetFile, 30, "Colour"},
      {kTransactionFile, 34, "PaymentMethod"},
      {kNameFile, 50, "PaymentMethod"},
      {kNameFile, 88, "ReceiptMethod"},
  };
  for (const Named& c : cases) {
    Detached record(c.table);
    EXPECT_EQ(PToStd(record->FieldSchema(c.field).name), c.name) << "table " << c.table << " field " << c.field;
  }
}

TEST(RecordImage, FactoryGivesEachTableItsClass) {
  EXPECT_NE(dynamic_cast<CAccount*>(Detached(kAccountFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CGeneral*>(Detached(kGeneralFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CLedger*>(Detached(kLedgerFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CTransaction*>(Detached(kTransactionFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CTaxRate*>(Detached(kTaxRateFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CLogRec*>(Detached(kLogFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CMessage*>(Detached(kMessageFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CPayment*>(Detached(kPaymentsFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CSplit*>(Detached(kAutoSplitFile).record), nullptr);
  EXPECT_NE(dynamic_cast<CLogin*>(Detached(kLoginFile).record), nullptr);
  EXPECT_FALSE(Detached(kAccountFile)->IsGeneric());
  EXPECT_FALSE(Detached(kLoginFile)->IsGeneric());
  // Departments, links, contacts, job-sheet entries and build components are made by the
  // code that lists them; the factory gives generic records.
  for (int16_t table : {kDepartmentFile, kLinkFile, kContactsFile, kJobSheetFile, kBuildFile})
    EXPECT_TRUE(Detached(table)->IsGeneric()) << table;
  EXPECT_EQ(MakeNativeRecord(31), nullptr);
  EXPECT_EQ(MakeNativeRecord(-1), nullptr);
}

// A login's copy is a new user: no initials, name, password or e-mail, no administrator.
TEST(ServiceRecords, ALoginsCopyIsANewUser) {
  Detached record(kLoginFile);
  auto& login = *static_cast<CLogin*>(record.record);
  login.SetText(CLogin::kInitials, P("ADM"));
  login.SetText(CLogin::kName, P("Admin"));
  login.SetText(CLogin::kPassword, P("0123456789abcdef0123456789abcdef"));
  login.SetText(CLogin::kEmail, P("a@example.com"));
  login.SetShort(CLogin::kSecurityLevel, 2);
  login.SetShort(CLogin::kFlags, int16_t(CLogin::kAdministrator | 0x0101));
  EXPECT_EQ(login.RSecurityLevel(), 5);
  EXPECT_FALSE(login.IsDeletable());
  login.Duplicate();
  Str255 text;
  for (int16_t field : {CLogin::kInitials, CLogin::kName, CLogin::kPassword, CLogin::kEmail}) {
    login.GetText(field, text);
    EXPECT_EQ(text[0], 0) << field;
  }
  EXPECT_EQ(login.GetShort(CLogin::kFlags), 0x0100);
  EXPECT_EQ(login.RSecurityLevel(), 2);
  EXPECT_TRUE(login.IsDeletable());
}

TEST(ServiceRecords, PaymentsAndMessagesReadTheirFields) {
  Detached payment(kPaymentsFile);
  payment->SetLong(CPayment::kInvoiceID, -7);
  payment->SetLong(CPayment::kCashTrans, 12);
  payment->SetMoney(CPayment::kAmount, 99.5);
  auto& paid = *static_cast<CPayment*>(payment.record);
  EXPECT_EQ(paid.RInvoice(), -7);
  EXPECT_EQ(paid.RCash(), 12);
  EXPECT_DOUBLE_EQ(paid.RGross(), 99.5);

  Detached message(kMessageFile);
  auto& recurrence = *static_cast<CMessage*>(message.record);
  CMessage::defaultStart = MakeDate(5, 6, 2024);
  recurrence.New();
  EXPECT_EQ(recurrence.RStartDate(), MakeDate(5, 6, 2024));
  EXPECT_EQ(CMessage::defaultStart, 0u);
  // Without a default the schedule starts a month from today.
  recurrence.New();
  const tDate today = CurrentDate();
  EXPECT_EQ(recurrence.RStartDate(), MakeDate(DayOf(today), int16_t(MonthOf(today) + 1), YearOf(today)))
      << "without a start given, the same day next month";
}

// Puts a value typical of the field's type into the image.
void SetSample(CRecord& record, int16_t field) {
  const tFieldSchema& schema = record.FieldSchema(field);
  if (record.IsColourField(field)) {
    record.SetShort(field, 5);
    return;
  }
  switch (schema.type) {
    case kLong:
      record.SetLong(field, 123456);
      break;
    case kDate:
      record.SetDate(field, MakeDate(15, 3, 2024));
      break;
    case kTime:
      record.SetStamp(field, MakeDate(15, 3, 2024) + 10 * 3600 + 20 * 60 + 30);
      break;
    case kShort:
      record.SetShort(field, -1234);
      break;
    case kByte:
      record.SetByte(field, -5);
      break;
    case kCharShort:
      record.SetTwoLetter(field, TwoLetterCode("AB"));
      break;
    case kDecimal:
      record.SetMoney(field, -12345.67);
      break;
    case kDouble:
      record.SetDouble(field, 1234.25);
      break;
    case kFloat:
      record.SetFloat(field, 12.5f);
      break;
    case kBoolean:
      record.SetBool(field, true);
      break;
    case kString:
      record.SetText(field, std::string_view("Caf\xC3\xA9 au lait, 2 sugars").substr(0, schema.length - 1));
      break;
    default: {
      unsigned char bytes[kLongFieldPart];
      for (int i = 0; i < kLongFieldPart; ++i) bytes[i] = uint8_t(i * 7 + 1);
      if (schema.type == kCharLong) std::memcpy(bytes, "ABCD", 4);
      if (schema.type == kChar) bytes[0] = 'Q';
      record.SetField(field, bytes);
    }
  }
}

// A record of the base class, whatever the table's own class does with its fields.
struct Generic : Detached {
  explicit Generic(int16_t table) : Detached(-1) {
    record = new CGenericRecord(table);
    record->IRecord(nullptr);
  }
};

TEST(RecordText, StashOfFetchedTextRestoresEveryFieldOfEveryTable) {
  std::vector<int> typesSeen(15);
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    Generic from(table), to(table);
    for (int16_t f = 4; f < from->NumFields(); ++f) {
      const tFieldSchema& schema = from->FieldSchema(f);
      SetSample(*from.record, f);
      to->Stash(f, P(FetchText(*from.record, f)));
      unsigned char a[kLongFieldPart] = {}, b[kLongFieldPart] = {};
      from->GetField(f, a);
      to->GetField(f, b);
      std::size_t n = schema.type == kString ? a[0] + 1u : std::min<std::size_t>(schema.length, kLongFieldPart);
      EXPECT_EQ(std::memcmp(a, b, n), 0) << PToStd(gSchema8.tables[table].name) << "." << PToStd(schema.name)
                                         << " reads back from \"" << FetchText(*from.record, f) << "\"";
      ++typesSeen[schema.type];
    }
  }
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}) EXPECT_GT(typesSeen[type], 0) << "type " << type;
}

TEST(RecordText, FieldsOutsideTheImageAreRefusedOrEmpty) {
  Detached record(kAccountFile);
  EXPECT_EQ(FetchText(*record.record, -1), "");
  EXPECT_EQ(FetchText(*record.record, 1), "");  // no stored record behind a detached one
  unsigned char buffer[kLongFieldPart];
  EXPECT_THROW(record->Stash(3, P("1")), qs_test::FailCalled);
  EXPECT_THROW(record->Stash(record->NumFields(), P("1")), qs_test::FailCalled);
  EXPECT_THROW(record->SetField(0, buffer), qs_test::FailCalled);
  EXPECT_THROW(record->SetField(record->NumFields(), buffer), qs_test::FailCalled);
  EXPECT_THROW(record->Fetch(record->NumFields(), buffer), qs_test::FailCalled);
  EXPECT_THROW(record->GetLong(CAccount::kCode), qs_test::FailCalled);  // a string, not a long
}

// Field numbers read from a document (a column set, a script's field access) are checked:
// one past the table's fields is an error the caller reports, never the end of the program.
TEST(RecordText, ACheckingFetchRefusesNumbersThatNameNoField) {
  Detached record(kAccountFile);
  record->SetText(CAccount::kCode, std::string_view("1000"));
  const int16_t count = record->NumFields();
  struct Case {
    int16_t field;
    bool named;
    const char* text;
  };
  const Case cases[] = {
      {CAccount::kCode, true, "1000"}, {int16_t(count - 1), true, nullptr}, {count, false, ""},
      {int16_t(count + 1), false, ""}, {INT16_MAX, false, ""},            {-1, false, ""},
      {INT16_MIN, false, ""},
  };
  for (const Case& c : cases) {
    Str255 text;
    CopyCtoPstr("stale", text, 255);
    bool named = false;
    EXPECT_NO_THROW(named = record->TryFetch(c.field, text)) << c.field;
    EXPECT_EQ(named, c.named) << c.field;
    if (c.text != nullptr) { EXPECT_EQ(PToStd(text), c.text) << c.field; }
  }
}

TEST(RecordText, TextSettersCutToTheFieldWithoutSplittingACharacter) {
  // Account Code holds 7 bytes; "\xC3\xA9" is one two-byte character.
  struct Case {
    const char* given;
    const char* stored;
  };
  const Case cases[] = {
      {"ABCDEFG", "ABCDEFG"},
      {"ABCDEFGHIJ", "ABCDEFG"},
      {"ABCDEF\xC3\xA9", "ABCDEF"},
      {"ABCDE\xC3\xA9Z", "ABCDE\xC3\xA9"},
      {"ABCDEF\xC3", "ABCDEF"},  // a caller's half character is not stored either
  };
  for (const Case& c : cases) {
    Detached record(kAccountFile);
    auto check = [&](const char* path) {
      Str255 text;
      record->GetText(CAccount::kCode, text);
      EXPECT_EQ(PToStd(text), c.stored) << path << " of " << c.given;
    };
    record->SetText(CAccount::kCode, std::string_view(c.given));
    check("SetText");
    record->Stash(CAccount::kCode, P(c.given));
    check("Stash");
    record->SetField(CAccount::kCode, P(c.given).bytes);
    check("SetField");
    record->StashLL(CAccount::kCode, P(c.given), 255);
    check("StashLL");
  }
}

TEST(RecordText, FetchLLCutsToTheBufferOnACharacterBoundary) {
  Detached record(kAccountFile);
  record->SetText(CAccount::kDescription, std::string_view("Caf\xC3\xA9 bar"));
  unsigned char small[5];
  record->FetchLL(CAccount::kDescription, small, sizeof small);
  EXPECT_EQ(PToStd(small), "Caf");
  unsigned char fits[6];
  record->FetchLL(CAccount::kDescription, fits, sizeof fits);
  EXPECT_EQ(PToStd(fits), "Caf\xC3\xA9");
  unsigned char exact[8];
  record->FetchLL(CAccount::kDescription, exact, sizeof exact);
  EXPECT_EQ(PToStd(exact), "Caf\xC3\xA9 b");
}

// WLongField cuts its parts by bytes, a character split between two parts; the whole-text
// writer that detail descriptions use ends a part before a character that would not fit.
TEST(RecordLongText, WLongFieldCutsPartsByBytesAndWLongFieldStringBetweenCharacters) {
  struct Case {
    std::string text;
    std::vector<std::size_t> parts;        // WLongField
    std::vector<std::size_t> stringParts;  // WLongFieldString
    std::size_t kept;
  };
  std::string accented = std::string(254, 'a') + "\xC3\xA9" + std::string(44, 'b');  // 300 bytes
  const Case cases[] = {
      {std::string(300, 'x'), {255, 45, 0, 0}, {255, 45, 0, 0}, 300},
      {accented, {255, 45, 0, 0}, {254, 46, 0, 0}, 300},
      {std::string(1100, 'y'), {255, 255, 255, 255}, {255, 255, 255, 255}, 1020},
      {"", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    for (bool whole : {false, true}) {
      Detached record(kAccountFile);
      record->WLongFieldString(CAccount::kComments, std::string(2000, 'z'));  // old text goes
      if (whole)
        record->WLongFieldString(CAccount::kComments, c.text);
      else
        record->WLongField(CAccount::kComments, c.text.data(), int16_t(c.text.size()));
      const std::vector<std::size_t>& parts = whole ? c.stringParts : c.parts;
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Part(*record.record, CAccount::kComments, k).size(), parts[std::size_t(k)])
            << "part " << k << " of " << c.text.size() << (whole ? " whole" : "");
      EXPECT_EQ(record->RLongFieldString(CAccount::kComments), c.text.substr(0, c.kept));
      char buffer[1100];
      int16_t length = -1;
      record->RLongField(CAccount::kComments, buffer, &length, sizeof buffer);
      EXPECT_EQ(length, int16_t(c.kept));
      EXPECT_EQ(std::string(buffer), c.text.substr(0, c.kept));
    }
  }
}

TEST(RecordLongText, FetchGivesTheFirstPartAndStashLeavesOnlyThatText) {
  Detached record(kAccountFile);
  std::string text = std::string(255, 'p') + std::string(100, 'q');
  record->WLongFieldString(CAccount::kComments, text);
  EXPECT_EQ(FetchText(*record.record, CAccount::kComments), std::string(255, 'p'));
  record->Stash(CAccount::kComments, P("short"));
  EXPECT_EQ(record->RLongFieldString(CAccount::kComments), "short");
  char small[4];
  int16_t length = 0;
  record->RLongField(CAccount::kComments, small, &length, sizeof small);
  EXPECT_EQ(std::string(small), "sho");
  EXPECT_EQ(length, 3);
}

TEST(RecordLongText, ShortFieldsReadAndWriteWholeAsOneText) {
  Detached record(kAccountFile);
  record->WLongFieldString(CAccount::kDescription, std::string(100, 'd'));
  EXPECT_EQ(record->RLongFieldString(CAccount::kDescription), std::string(63, 'd'));
}

TEST(RecordColour, ColourFieldsReadAndWriteTheTablesColourNames) {
  tDocGlobals globals;
  StdToP("Crimson", globals.colourNames[3][1]);  // Product colour 2
  gDocGlobals = &globals;
  Detached product(kProductFile), account(kAccountFile);
  product->Stash(35, P("crimson"));
  EXPECT_EQ(product->RColour(), 2);
  EXPECT_EQ(FetchText(*product.record, 35), "Crimson");
  account->Stash(CAccount::kColour, P("Red"));
  EXPECT_EQ(account->RColour(), 2);
  EXPECT_EQ(FetchText(*account.record, CAccount::kColour), "Red");
  account->Stash(CAccount::kColour, P("Crimson"));
  EXPECT_EQ(account->RColour(), 0);
  EXPECT_EQ(FetchText(*account.record, CAccount::kColour), "None");
  EXPECT_EQ(Detached(kLedgerFile)->RColour(), 0);
  gDocGlobals = nullptr;
}

TEST(RecordCopy, CopyHasAnImageOfItsOwn) {
  Detached record(kAccountFile);
  record->SetText(CAccount::kCode, std::string_view("1000"));
  auto* copy = static_cast<CAccount*>(record->Copy());
  EXPECT_NE(copy->ImageBuffer(), record->ImageBuffer());
  copy->SetText(CAccount::kCode, std::string_view("2000"));
  EXPECT_EQ(FetchText(*record.record, CAccount::kCode), "1000");
  EXPECT_EQ(FetchText(*copy, CAccount::kCode), "2000");
  copy->Dispose();
}

TEST(RecordTests, BaseAllowsChangesOnlyInSupportMode) {
  Detached record(kLinkFile);
  Str255 text;
  StdToP("x", text);
  EXPECT_FALSE(record->TestMutability(4, text));
  gGodMode = true;
  EXPECT_TRUE(record->TestMutability(4, text));
  gGodMode = false;
  EXPECT_TRUE(record->IsDeletable());
  EXPECT_FALSE(record->IsBusy());
}

TEST(RecordTests, CleanStringsHaveNoControlCharacters) {
  EXPECT_TRUE(IsCleanString(P("")));
  EXPECT_TRUE(IsCleanString(P("Plain text \xC3\xA9")));
  EXPECT_FALSE(IsCleanString(P("Two\rlines")));
  EXPECT_TRUE(IsCleanStringAllowReturns(P("Two\rlines\nand\vmore")));
  EXPECT_FALSE(IsCleanStringAllowReturns(P("Tab\there")));
}

TEST(TwoLetterCodes, PackTheFirstLetterHighAndABlankForAMissingSecond) {
  struct Case {
    const char* text;
    uint16_t code;
    const char* back;
  };
  const Case cases[] = {
      {"", 0, "\0\0"},
      {"A", uint16_t('A' << 8 | ' '), "A "},
      {"BK", TwoLetterCode("BK"), "BK"},
      {"DII", TwoLetterCode("DI"), "DI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str2Type(P(c.text)), c.code) << c.text;
    Str255 text;
    Type2Str(c.code, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), std::string(c.back, 2)) << c.text;
  }
}

}  // namespace
