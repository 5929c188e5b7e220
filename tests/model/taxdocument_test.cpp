// The tax table and the year names over a real document: the table written as one session
// transaction and read back equal after the document is closed and reopened, the control
// accounts and the codes in use found in the Account and Detail tables, a plain account
// made the received-tax account with its department ledgers, and year names kept as
// General records in year order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/taxdocument.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// The number of the tax code field in the Detail table, from which AddDetailLine finds the place
// to write the code.
constexpr int16_t kDetailTaxCode = 9;

// Fixture over a real document file, with a SelectionTaxDocument installed as the tax document and
// an empty table in gTaxTab. The static helpers write accounts, ledgers and detail lines straight
// into the document, so that the tax document's searches have stored records to find.
class TaxDocumentTest : public qs_test::DocumentFixture {
 protected:
  // The base comes first because it provides the document that the tax document reads and writes.
  void SetUp() override {
    DocumentFixture::SetUp();
    SetTaxDocument(&document);
    table = NewTable();
    gTaxTab = table;
  }
  // The global is cleared before its table goes, and the table is disposed of while the document
  // still exists.
  void TearDown() override {
    gTaxTab = nullptr;
    table->DisposeAll();
    SetTaxDocument(nullptr);
    DocumentFixture::TearDown();
  }

  static CTaxTab* NewTable() {
    auto* made = new CTaxTab;
    made->IList();
    return made;
  }
  // Sets the second rate alone and gives each code the same received-tax account. Once appended,
  // the record belongs to the table and goes with it in TearDown.
  CTaxRate* Add(const char* code, double rate, tTaxType type, const char* formula = "") {
    auto* record = new CTaxRate;
    record->IRecord(nullptr);
    record->WCode(P(code));
    record->WRate2(rate);
    record->WType(type);
    record->WCombination(P(formula));
    record->WAccountIn(P("2-1310"));
    table->Append(record);
    return record;
  }
  static std::string Code(const CTaxRate* record) {
    Str255 text;
    return PToStd(record->RCode(text));
  }

  static void AddAccount(const char* code, const char* system, const char* taxCode = "",
                         const char* group = "") {
    std::vector<unsigned char> image = BlankImage(kAccountFile);
    auto* account = new CAccount;
    account->IRecord(nullptr);
    // The blank image must be loaded before the fields are set, because the copy overwrites the
    // whole record. The finished image is copied back out below, and that is what gets stored.
    std::memcpy(account->ImageBuffer(), image.data(), image.size());
    account->WCode(P(code));
    account->WType(TwoLetterCode("CA"));
    // An empty system leaves the field as it is in a blank record, which is how a plain account is
    // made.
    if (system[0]) account->WSystem(Str2Type(P(system)));
    account->WGstType(P(taxCode));
    account->WSet(P(group));
    std::memcpy(image.data(), account->ImageBuffer(), image.size());
    account->Dispose();
    AddRecord(kAccountFile, image);
  }
  static void AddLedger(const char* code, const char* dept) {
    std::vector<unsigned char> image = BlankImage(kLedgerFile);
    auto* ledger = new CLedger;
    // Works like AddAccount: load a blank image, set the code and department, copy the image back.
    // Type and system stay blank, so a later CL/GR must come from the code under test.
    ledger->IRecord(nullptr);
    std::memcpy(ledger->ImageBuffer(), image.data(), image.size());
    ledger->WCode(P(code));
    ledger->WDept(P(dept));
    std::memcpy(image.data(), ledger->ImageBuffer(), image.size());
    ledger->Dispose();
    AddRecord(kLedgerFile, image);
  }
  static void AddDetailLine(const char* taxCode) {
    // The selection is opened just to ask for the field's offset; no record is read through it.
    CSelection* details = CSelection::New(kDetailFile, "");
    std::vector<unsigned char> image = BlankImage(kDetailFile);
    // The offset counts from a point 16 bytes ahead of the image's first byte, so 16 is taken off
    // to get the place in the buffer. The code is stored there as a length byte followed by its
    // text.
    StdToP(taxCode, image.data() + details->FieldOffset(kDetailTaxCode) - 16);
    details->Dispose();
    AddRecord(kDetailFile, image);
  }

  // The Type and System of every account or ledger, "code type/system", in key order.
  static std::vector<std::string> Kinds(int16_t table, int16_t codeField, int16_t typeField,
                                        int16_t systemField) {
    std::vector<std::string> kinds;
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    // Sorting by the key of the code field gives the tests a fixed order, whatever order the
    // records were added in.
    selection->SortByKey(selection->KeyNumber(codeField), kAscending);
    // One buffer of the table's record size is reused for each record that is loaded.
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      selection->LoadRecord(image.data());
      auto text = [&](int16_t field) {
        Str255 out;
        selection->Fetch(image.data(), field, out);
        return PToStd(out);
      };
      // A received-tax account reads as "2-1330 CL/GR". A ledger with neither type nor system ends
      // in " /".
      kinds.push_back(text(codeField) + " " + text(typeField) + "/" + text(systemField));
    }
    selection->Dispose();
    return kinds;
  }

  SelectionTaxDocument document;
  CTaxTab* table = nullptr;
};

TEST_F(TaxDocumentTest, TableRoundTripsThroughTheDocumentFile) {
  Add("P", 7, kTaxSales);
  Add("G", 15, kTaxValueAdded)->WReceivedAmount(12.34, 82.27, 0);
  Add("GP", 0, kTaxCombined, "G+P");
  Add("*", 0, kTaxValueAdded);
  table->RecordPaidAmount(P("G"), 1.5, 10, 0);  // marks the table changed
  uint32_t before = Operations();
  table->WriteTaxRates();
  // All four records go in one transaction, so the session counter moves by exactly one.
  EXPECT_EQ(Operations(), before + 1);  // one session transaction
  table->WriteTaxRates();               // replaces, never adds
  EXPECT_EQ(Count(kTaxRateFile), 4);

  Reopen();
  CTaxTab* again = NewTable();
  // Disposes of the second table at the end of the test, also when an ASSERT leaves it early.
  AutoDispose guard(&again);
  ASSERT_TRUE(again->ReadTaxRates());
  ASSERT_EQ(again->GetNumItems(), 4);
  // The codes were added as P, G, GP, *, so the list differs from the order in memory. Records are
  // therefore matched by code and not by position.
  const char* order[] = {"*", "G", "GP", "P"};  // sorted by code
  for (int32_t i = 1; i <= 4; ++i) {
    CTaxRate* read = again->NthRate(i);
    ASSERT_EQ(Code(read), order[i - 1]);
    Str255 code;
    StdToP(order[i - 1], code);
    // Compares the whole record image, so names, rates, accounts and the recorded return amounts
    // are all covered.
    EXPECT_EQ(std::memcmp(read->ImageBuffer(), table->GetTaxRateRec(code)->ImageBuffer(),
                          size_t(read->ImageSize())),
              0)
        << order[i - 1];
  }
  // The formula G+P still resolves against the codes that were read back: 0.15 + 0.07.
  EXPECT_NEAR(again->GetTaxRate(P("GP"), 0), 0.22, 1e-12);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// The accounts are added out of order and with three different systems, so the answer shows both
// the filter on system and the sorting by code. A system that no account has gives an empty list.
TEST_F(TaxDocumentTest, ControlAccountsComeInCodeOrder) {
  AddAccount("2-1410", "GP");
  AddAccount("2-1320", "GR");
  AddAccount("2-1310", "GR");
  AddAccount("1-1110", "BK");
  EXPECT_EQ(document.SystemAccounts(TwoLetterCode("GR")),
            (std::vector<std::string>{"2-1310", "2-1320"}));
  EXPECT_EQ(document.SystemAccounts(TwoLetterCode("GP")), (std::vector<std::string>{"2-1410"}));
  EXPECT_TRUE(document.SystemAccounts(TwoLetterCode("AR")).empty());
}

TEST_F(TaxDocumentTest, PlainAccountBecomesTheReceivedTaxAccountWithItsLedgers) {
  AddAccount("2-1330", "");
  AddLedger("2-1330", "");
  AddLedger("2-1330", "A");
  AddLedger("2-13305", "");  // another account whose code starts the same
  AddAccount("2-1340", "", "", "GRP");  // departmentalised
  AddAccount("2-1310", "GR");
  uint32_t before = Operations();
  // The account and both of its ledgers, with and without a department, change in one transaction.
  EXPECT_TRUE(document.MakeTaxReceivedAccount(P("2-1330")));
  EXPECT_EQ(Operations(), before + 1);
  // The refusals are an account with a group set, one that is already GR, a code that does not
  // exist and an empty code. None of them may start a transaction, as the counter check below
  // shows.
  for (const char* refused : {"2-1340", "2-1310", "9-9999", ""})
    EXPECT_FALSE(document.MakeTaxReceivedAccount(P(refused))) << refused;
  EXPECT_EQ(Operations(), before + 1);

  Reopen();
  // The promoted account changes type from CA to CL as well as gaining system GR. The refused
  // 2-1340 keeps its type and its blank system.
  EXPECT_EQ(Kinds(kAccountFile, CAccount::kCode, CAccount::kType, CAccount::kSystem),
            (std::vector<std::string>{"2-1310 CA/GR", "2-1330 CL/GR", "2-1340 CA/"}));
  std::vector<std::string> ledgers =
      Kinds(kLedgerFile, CLedger::kConcat, CLedger::kType, CLedger::kSystem);
  ASSERT_EQ(ledgers.size(), 3u);
  // Compares from the space onward, leaving out the exact key text of the two department ledgers.
  EXPECT_EQ(ledgers[0].substr(ledgers[0].find(' ')), " CL/GR");
  EXPECT_EQ(ledgers[1].substr(ledgers[1].find(' ')), " CL/GR");
  EXPECT_EQ(ledgers[2].substr(0, 8), "2-13305-");
  // The ledger of 2-13305 must stay blank. A search on the leading characters of the code alone
  // would have changed it too.
  EXPECT_EQ(ledgers[2].substr(ledgers[2].find(' ')), " /");
  Str255 tax;
  std::vector<unsigned char> image = BlankImage(kAccountFile);
  CSelection* accounts = CSelection::New(kAccountFile, "");
  accounts->AllRecords();
  accounts->SortByKey(accounts->KeyNumber(CAccount::kCode), kAscending);
  // In code order the accounts are 2-1310, 2-1330 and 2-1340, so one step forward reaches the
  // promoted account, whose tax code has become "*".
  accounts->NextRecord();
  accounts->LoadRecord(image.data());
  EXPECT_EQ(PToStd(accounts->Fetch(image.data(), CAccount::kTaxCode, tax)), "*");
  accounts->Dispose();
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(TaxDocumentTest, CodeCarriedByADetailLineOrAccountOrFormulaIsKept) {
  Add("*", 0, kTaxValueAdded);
  Add("G", 15, kTaxValueAdded);
  Add("E", 0, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  Add("GP", 0, kTaxCombined, "G+P");
  Add("Z", 0, kTaxValueAdded);
  // The amounts are zero; the call is there because it marks the table changed, so that the write
  // below has something to do.
  table->RecordPaidAmount(P("Z"), 0, 0, 0);
  table->WriteTaxRates();
  AddDetailLine("g");  // codes compare without regard to letter case
  AddAccount("4-1000", "", "E");

  EXPECT_TRUE(document.TaxCodeInUse(P("G")));
  EXPECT_TRUE(document.TaxCodeInUse(P("E")));
  // P is named by the formula of GP but by no detail line or account. The document answers false
  // for it, and the formula is checked separately by IsDeletable.
  EXPECT_FALSE(document.TaxCodeInUse(P("P")));
  // "*" is kept as such, G for the detail line, E for the account and P for the formula of GP. GP
  // can go although its sub-codes cannot, since nothing names GP itself.
  struct Case {
    const char* code;
    bool deletable;
  } cases[] = {{"*", false}, {"G", false}, {"E", false}, {"P", false}, {"GP", true}, {"Z", true}};
  for (const Case& c : cases) {
    Str255 code;
    StdToP(c.code, code);
    EXPECT_EQ(table->GetTaxRateRec(code)->IsDeletable(), c.deletable) << c.code;
  }
}

// ---- Year names ------------------------------------------------------------------------

class YearNamesTest : public qs_test::DocumentFixture {
 protected:
  // The code's prefix tells year names, "Y", from other General records. The number stored with
  // WLong sets their order.
  static void AddGeneral(const char* code, const char* description, int32_t year) {
    std::vector<unsigned char> image = BlankImage(kGeneralFile);
    auto* general = new CGeneral;
    general->IRecord(nullptr);
    general->SetText(CGeneral::kCode, P(code));
    general->WDescription(P(description));
    general->WLong(year);
    std::memcpy(image.data(), general->ImageBuffer(), image.size());
    general->Dispose();
    AddRecord(kGeneralFile, image);
  }
  // Lists the names held in memory, by year index from 0.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int16_t y = 0; y < gPeriods.NumYears(); ++y) {
      Str255 name;
      gPeriods.YearName(y, name);
      names.push_back(PToStd(name));
    }
    return names;
  }
};

TEST_F(YearNamesTest, NamesRoundTripThroughTheDocumentFile) {
  AddGeneral("CSALES", "Sales category", 0);  // another prefix, left alone
  gPeriods.SetDefaults();
  // Index 4 makes five years in all. The name is cut to its first nine characters as it is set, so
  // the list taken below already holds "FY2025/26".
  gPeriods.SetYearName(4, P("FY2025/26 and more"));
  std::vector<std::string> written = Names();
  uint32_t before = Operations();
  ASSERT_TRUE(gPeriods.WriteYearNames());
  EXPECT_EQ(Operations(), before + 1);  // one session transaction
  EXPECT_FALSE(gPeriods.YearNamesChanged());

  Reopen();
  // Starts the periods afresh, so that the names compared below can come from the document alone.
  gPeriods.IPeriods(&globals.periods);
  ASSERT_TRUE(gPeriods.ReadYearNames());
  EXPECT_EQ(Names(), written);
  EXPECT_EQ(Names().back(), "FY2025/26");
  // Five year names and the one sales category record, which the write did not touch.
  EXPECT_EQ(Count(kGeneralFile), 6);
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(YearNamesTest, StoredNamesAreReadInYearOrderAndRewrittenWithoutLoss) {
  // The stored numbers 3, 0, 0 and 7 have a repeat and gaps. Reading puts the records in that
  // order and then counts the years 0 to 3, so index 1 below is the 2020 whose stored number is 0.
  AddGeneral("Y", "2021", 3);
  AddGeneral("Y", "2019", 0);
  AddGeneral("Y", "2020", 0);  // a repeated year keeps its place after the first
  AddGeneral("Y", "2022", 7);
  ASSERT_TRUE(gPeriods.ReadYearNames());
  EXPECT_EQ(Names(), (std::vector<std::string>{"2019", "2020", "2021", "2022"}));

  gPeriods.SetYearName(1, P("FY20"));
  ASSERT_TRUE(gPeriods.WriteYearNames());
  gPeriods.IPeriods(&globals.periods);
  ASSERT_TRUE(gPeriods.ReadYearNames());
  EXPECT_EQ(Names(), (std::vector<std::string>{"2019", "FY20", "2021", "2022"}));

  // Fewer names than records: the records past them go.
  gPeriods.IPeriods(&globals.periods);
  // After the fresh start this is the one name in memory, so the write has to shrink four stored
  // records to one.
  gPeriods.SetYearName(0, P("Only"));
  ASSERT_TRUE(gPeriods.WriteYearNames());
  ASSERT_TRUE(gPeriods.ReadYearNames());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Only"}));
  EXPECT_EQ(Count(kGeneralFile), 1);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// No document is set up here, so each question gets an empty or false answer, and replacing the
// records does nothing and does not fail.
TEST(WithoutDocument, TaxQuestionsAnswerAsAnEmptyDocument) {
  SelectionTaxDocument document;
  EXPECT_TRUE(document.ReadTaxRecords().empty());
  document.ReplaceTaxRecords({});
  EXPECT_TRUE(document.SystemAccounts(TwoLetterCode("GR")).empty());
  EXPECT_FALSE(document.MakeTaxReceivedAccount(P("2-1330")));
  EXPECT_FALSE(document.TaxCodeInUse(P("G")));
}

// A write that fails leaves the names marked as changed, so a later write can still save them. A
// read that fails keeps the name in memory and does not empty the list.
TEST(WithoutDocument, YearNamesReadAndWriteChangeNothing) {
  CPeriods periods;
  periods.SetYearName(0, P("2020"));
  EXPECT_FALSE(periods.WriteYearNames());
  EXPECT_FALSE(periods.ReadYearNames());
  EXPECT_TRUE(periods.YearNamesChanged());
  EXPECT_EQ(periods.NumYears(), 1);
}

}  // namespace
