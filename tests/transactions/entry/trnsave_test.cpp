// Saving from the transaction entry window over a generated book: a new invoice saved whole
// and posted; refusals that leave the document byte for byte as it was and the window as
// typed, with the reference issued once when the user tries again; the series a typed
// reference moves; re-saving a posted transaction; reminder messages following the
// number the record got.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "app/scripted_runloop.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/core/machineevent.h"
#include "lists/grid/adhoctext.h"
#include "helpers/trnsavefill.h"
#include "database/session.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/business/servicerecords.h"
#include "model/records/sticky.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "support/fieldlengths.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "support/pstr.h"
#include "lists/notes/stickynote.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/transsettings.h"
#include "transactions/transaction_lookup.h"

namespace trnsave_test {

using namespace qs_test;

// Every table a save may touch.
const std::vector<int16_t> kSavedTables = {kTransactionFile, kDetailFile, kMessageFile, kLedgerFile, kNameFile};

class TrnSaveTest : public TrnWindowTest {
 protected:
  void SetUp() override {
    TrnWindowTest::SetUp();
    BookOptions options;
    options.transactions = 4;
    options.names = 2;
    GenerateBook(options);
    AddDebtor("ACME");
  }
  void TearDown() override {
    gRecordStoreFault = nullptr;
    TrnWindowTest::TearDown();
  }

  // The transactions whose OurRef is the reference; of one kind ("DI", "SO", ...) when
  // given, as each kind numbers from its own series.
  static std::vector<uint32_t> WithReference(const std::string& reference, const std::string& kind = "") {
    std::vector<uint32_t> found;
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    auto* trans = new CTransaction;
    trans->IRecord(all);
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
      trans->Read();
      Str255 ref, type;
      if (PToStd(trans->ROurRef(ref)) == reference && PToStd(trans->RType(type)).starts_with(kind))
        found.push_back(all->SequenceNumber());
    }
    trans->Dispose();
    all->Dispose();
    return found;
  }
  // The TheirRef of the purchase invoice whose OurRef is the reference.
  static std::string SupplierNumberOf(const std::string& reference) {
    std::string found;
    for (uint32_t sequence : WithReference(reference, "CI"))
      ReadTransaction(sequence, [&](CTransaction& trans) {
        Str255 ref;
        found = PToStd(trans.RTheirRef(ref));
      });
    return found;
  }
  static int LinesOf(uint32_t sequence) {
    CSelection* lines = CSelection::New(kDetailFile, "lines");
    auto parent = int32_t(sequence);
    lines->SearchRaw(kSearchNew, CSubFile::kParentField, kRelEqual, &parent, nullptr);
    const int count = int(lines->RecordsInSelection());
    lines->Dispose();
    return count;
  }
  template <typename Each>
  static void EachLine(uint32_t sequence, Each each) {
    CSelection* selection = CSelection::New(kDetailFile, "lines");
    auto* lines = new CSubFile;
    lines->ISubFile(selection, kDetailFile);
    lines->ReadSubRecords(sequence);
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n)
      if (auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n))) each(*line);
    lines->DisposeAll();
    selection->Dispose();
  }
  // Types into the grid's cell of the line's field and leaves it with Tab, as a user does.
  void TypeCell(int32_t row, int16_t field, const std::string& text) {
    CEditTrnDetails* grid = form->Grid();
    ASSERT_NE(grid, nullptr);
    const int16_t column = grid->FieldToColumn(field);
    ASSERT_GE(column, 0) << field;
    grid->GoToCell(LongPoint{row, column});
    CAdHocText* editor = grid->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetString(text);
    editor->SetChanged(true);
    editor->DoKeyDown(kTabChar, nullptr);
  }
  static int32_t CountRecords(int16_t table) {
    CSelection* all = CSelection::New(table, "all");
    all->AllRecords();
    const int32_t count = all->RecordsInSelection();
    all->Dispose();
    return count;
  }
  static std::string NextInvoiceNumber() {
    Str255 next;
    const unsigned char noBank[1] = {0};
    NumberService::Int_GetNextReferenceNumber(kDI, next, noBank);
    return PToStd(next);
  }
  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }
};

TEST_F(TrnSaveTest, ANewInvoiceWithPostOnIsSavedWholeAndPosted) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  const std::string reference = PToStd(form->reservedRef);
  ASSERT_FALSE(reference.empty());
  TypeInvoice(form, "ACME", "");
  SetToggle(form, trnitem::kPost, true);
  ASSERT_TRUE(Accept(form));
  for (const auto& shown : Shown()) ADD_FAILURE() << shown.messageText << ": " << shown.informativeText;

  const std::vector<uint32_t> saved = WithReference(reference);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(LinesOf(saved[0]), 6);  // five typed and the debtors' control line
  ReadTransaction(saved[0], [](CTransaction& trans) {
    Str255 text;
    EXPECT_TRUE(trans.IsPosted());
    EXPECT_EQ(PToStd(trans.RType(text)), "DII");
    EXPECT_EQ(PToStd(trans.RDebtorCreditor(text)), "ACME");
    EXPECT_EQ(PToStd(trans.RContra(text)), "1100");
    EXPECT_DOUBLE_EQ(trans.RGross(), 150);
  });
  EXPECT_EQ(form->reservedRef[0], 0);  // the number belongs to the record now
  EXPECT_NE(NextInvoiceNumber(), reference);
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(TrnSaveTest, ARefusedSaveLeavesTheDocumentAndTheWindowAsTheyWereAndTheRetryIssuesTheNumberOnce) {
  struct Case {
    const char* what;
    std::vector<TypedLine> lines;
    size_t linesAfter;  // in the window after the refusal
    bool payingInvoices = false;
    bool storeFault = false;
  };
  const std::vector<Case> cases = {
      {"two lines with an amount and no account", {{"4000", 10}, {"", 5}, {"", 7}, {"4000", 3}}, 2},
      {"a store refused after the record was written", {{"4000", 10}, {"4000", 20}}, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(OpenNew(c.payingInvoices ? "CR" : "DI"), nullptr);
    const std::string reference = PToStd(form->reservedRef);
    const std::string before = TablesDigest(kSavedTables);
    const std::string nextBefore = NextInvoiceNumber();
    form->SetFieldString(trnitem::kName, "ACME");
    form->SetFieldString(trnitem::kDescription, "typed");
    TypeLines(form, c.lines);
    form->payingInvoices = c.payingInvoices;
    if (c.storeFault)
      gRecordStoreFault = [](int16_t table, tPRec) -> OSErr { return table == kDetailFile ? OSErr(-34) : OSErr(0); };
    EXPECT_FALSE(Accept(form));
    gRecordStoreFault = nullptr;
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(TablesDigest(kSavedTables), before);
    EXPECT_EQ(form->GetFieldString(trnitem::kDescription), "typed");
    EXPECT_EQ(form->GetFieldString(trnitem::kOurRef), reference);
    EXPECT_EQ(size_t(form->details->GetNumItems()), c.linesAfter);
    EXPECT_EQ(PToStd(form->reservedRef), reference);
    if (!c.payingInvoices) {
      EXPECT_EQ(NextInvoiceNumber(), nextBefore);
      // Tried again without the fault, the transaction is saved under the number drawn.
      if (c.storeFault || c.linesAfter != c.lines.size()) {
        TypeLines(form, {{"4000", 10}, {"4000", 20}});
        EXPECT_TRUE(Accept(form));
        EXPECT_EQ(WithReference(reference).size(), 1u);
      }
    }
    CloseForm();
    // The next window draws a number no transaction has.
    ASSERT_NE(OpenNew("DI"), nullptr);
    EXPECT_TRUE(WithReference(PToStd(form->reservedRef)).empty()) << PToStd(form->reservedRef);
    CloseForm();
  }
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(TrnSaveTest, ATypedReferenceMovesTheSeriesOnlyWhenItShould) {
  struct Case {
    const char* typed;
    const char* stored;
    long next;  // the number the series offers next; 0: the one the window drew, again
  };
  const std::vector<Case> cases = {
      {"1234\\", "1234", 0},  // a trailing backslash keeps it out of the series
      {"INV9000", "INV9000", 9001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_NE(OpenNew("DI"), nullptr);
    const std::string drawn = PToStd(form->reservedRef);
    TypeInvoice(form, "ACME", c.typed, 2);
    ASSERT_TRUE(Accept(form));
    EXPECT_EQ(WithReference(c.stored).size(), 1u);
    const std::string next = NextInvoiceNumber();
    if (c.next)
      EXPECT_EQ(std::stol(next.substr(next.find_first_of("0123456789"))), c.next) << next;
    else
      EXPECT_EQ(next, drawn);
    CloseForm();
  }
}

// A purchase invoice takes the supplier's number first and ours, from the purchases series,
// under it: the supplier's number is kept whole and leaves our series alone; a number typed
// over ours moves the series only when it ends in a digit.
TEST_F(TrnSaveTest, APurchaseInvoiceKeepsTheSuppliersNumberApartFromOurSeries) {
  AddRecord<CName>(kNameFile, [](CName& name) {
    name.WCode(P("SUPP"));
    name.WName(P("Supplier"));
    name.WKind(1);
    name.WSuppType(2);
  });
  const unsigned char noBank[1] = {0};
  auto nextPurchase = [&] {
    Str255 next;
    NumberService::Int_GetNextReferenceNumber(kCI, next, noBank);
    return PToStd(next);
  };
  struct Case {
    const char* ours;  // typed over the number the window drew; empty: left as drawn
    long next;         // the number the series offers next; 0: the one the window drew, again
  };
  const Case cases[] = {{"", -1}, {"ABC", 0}, {"P9000", 9001}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ours);
    ASSERT_NE(OpenNew("CI"), nullptr);
    EXPECT_EQ(form->GetFieldString(trnitem::kOurRefLabel), "Invoice #:");
    EXPECT_EQ(form->GetFieldString(trnitem::kTheirRefLabel), "Order #:");
    const std::string drawn = PToStd(form->reservedRef);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(form->GetFieldString(trnitem::kTheirRef), drawn);
    auto* supplierField = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kOurRef));
    auto* ourField = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kTheirRef));
    ASSERT_TRUE(supplierField && ourField);
    EXPECT_EQ(supplierField->GetLengthLimit(), 31);
    EXPECT_EQ(ourField->GetLengthLimit(), 11);
    const std::string supplier = "SUPPLIER-INV-" + std::to_string(4471 + n++);
    TypeInvoice(form, "SUPP", supplier, 1);
    if (*c.ours) form->SetFieldString(trnitem::kTheirRef, c.ours);
    ASSERT_TRUE(Accept(form));
    const std::string stored = *c.ours ? c.ours : drawn;
    ASSERT_EQ(WithReference(stored, "CI").size(), 1u) << stored;
    EXPECT_EQ(SupplierNumberOf(stored), supplier);
    const std::string next = nextPurchase();
    if (c.next > 0) {
      EXPECT_EQ(std::stol(next.substr(next.find_first_of("0123456789"))), c.next) << next;
    } else if (c.next == 0) {
      EXPECT_EQ(next, drawn);
    } else {
      EXPECT_NE(next, drawn);
      EXPECT_EQ(next.find("SUPPLIER"), std::string::npos) << next;
    }
    CloseForm();
  }
}

TEST_F(TrnSaveTest, EachFieldTakesTheLengthTheTransactionKeeps) {
  using namespace trnitem;
  for (const char* type : {"DI", "CI", "JN"}) {
    SCOPED_TRACE(type);
    ASSERT_NE(OpenNew(type), nullptr);
    // A purchase invoice shows the supplier's number in the first reference field.
    const bool supplierFirst = std::string(type) == "CI";
    qs_test::ExpectBoundLengthsFollowTheSchema(*form,
                                               {{kOurRef, kTransactionFile, supplierFirst ? "TheirRef" : "OurRef"},
                                                {kTheirRef, kTransactionFile, supplierFirst ? "OurRef" : "TheirRef"},
                                                {kName, kTransactionFile, "NameCode"},
                                                {kToFrom, kTransactionFile, "ToFrom"},
                                                {kMailing, kTransactionFile, "MailingAddress"},
                                                {kDelivery, kTransactionFile, "DeliveryAddress"},
                                                {kDescription, kTransactionFile, "Description"},
                                                {kAnalysis, kTransactionFile, "Analysis"},
                                                {kSalesperson, kTransactionFile, "Salesperson"},
                                                {kFlag, kTransactionFile, "Flag"},
                                                {21, kTransactionFile, "User1"},
                                                {22, kTransactionFile, "User2"},
                                                {23, kTransactionFile, "User3"},
                                                {24, kTransactionFile, "User4"},
                                                {25, kTransactionFile, "User5"},
                                                {26, kTransactionFile, "User6"},
                                                {27, kTransactionFile, "User7"},
                                                {28, kTransactionFile, "User8"},
                                                {kFreightCode, kTransactionFile, "FreightCode"},
                                                {kFreightDetail, kTransactionFile, "FreightDetails"},
                                                {kJournalProduct, kProductFile, "Code"}},
                                               "transaction");
    CloseForm();
  }
}

TEST_F(TrnSaveTest, APostedInvoiceReSavedAsksOnlyWhenItsMeaningChanged) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  const std::string reference = PToStd(form->reservedRef);
  TypeInvoice(form, "ACME", "", 2);
  SetToggle(form, trnitem::kPost, true);
  ASSERT_TRUE(Accept(form));
  CloseForm();
  const uint32_t sequence = WithReference(reference).at(0);

  // The colour alone: no question, no mark of a change after posting.
  ASSERT_NE(OpenExisting(sequence), nullptr);
  form->SelectMenuItem(trnitem::kColour, 4);
  ASSERT_TRUE(Accept(form));
  EXPECT_TRUE(Shown().empty());
  ReadTransaction(sequence, [](CTransaction& trans) {
    EXPECT_EQ(trans.RColour(), 2);
    EXPECT_EQ(trans.RFlags() & fTrans_ChangedAfterPosting, 0);
  });
  CloseForm();

  // The description: asked, and marked.
  ASSERT_NE(OpenExisting(sequence), nullptr);
  form->SetFieldString(trnitem::kDescription, "Second thoughts");
  form->fieldTouched[0] = true;
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Save changes
  ASSERT_TRUE(Accept(form));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].messageText, "Are you sure you want to save the changes made to this posted transaction?");
  ReadTransaction(sequence, [](CTransaction& trans) {
    Str255 text;
    EXPECT_EQ(PToStd(trans.RDescription(text)), "Second thoughts");
    EXPECT_NE(trans.RFlags() & fTrans_ChangedAfterPosting, 0);
    EXPECT_TRUE(trans.IsPosted());
  });
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(TrnSaveTest, PostingRefusedLeavesTheInvoiceSavedUnpostedAndSaysWhy) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  const std::string reference = PToStd(form->reservedRef);
  form->SetFieldString(trnitem::kName, "ACME");
  TypeLines(form, {{"4000", 10}, {"9990", 5}});  // no such account: posting refuses it
  SetToggle(form, trnitem::kPost, true);
  ASSERT_TRUE(Accept(form));
  const std::vector<uint32_t> saved = WithReference(reference);
  ASSERT_EQ(saved.size(), 1u);
  ReadTransaction(saved[0], [](CTransaction& trans) { EXPECT_FALSE(trans.IsPosted()); });
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(LinesOf(saved[0]), 3);
}

// Lines typed through the grid as a user types them: leaving each cell runs the window's
// check, so the amount follows the lines and OK saves the invoice at their total; a line
// with an amount and no account is refused on OK and nothing is written.
// An amount beyond what a line holds is refused and the cell put back to nothing: the line
// and the Net total under the grid hold what the cell shows, not the refused amount.
TEST_F(TrnSaveTest, ARefusedOutOfRangeNetLeavesTheTotalAtWhatTheCellShows) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(trnitem::kName, "ACME");
  TypeCell(0, CDetail::kAccount, "4000");
  TypeCell(0, CDetail::kDebit, "100");  // a sale's net, shown in the Net column
  ASSERT_DOUBLE_EQ(form->sums[1], 100);
  CEditTrnDetails* grid = form->Grid();
  grid->GoToCell(LongPoint{0, grid->FieldToColumn(CDetail::kDebit)});
  CAdHocText* editor = grid->CurrentEditor();
  ASSERT_NE(editor, nullptr);
  editor->SetString("2000000000000");
  editor->SetChanged(true);
  editor->DoKeyDown(kTabChar, nullptr);
  ASSERT_FALSE(Shown().empty()) << "the amount was not refused";
  ASSERT_EQ(grid->CurrentEditor(), editor);
  EXPECT_DOUBLE_EQ(std::stod(editor->GetString()), 0) << editor->GetString();
  auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(1));
  ASSERT_NE(line, nullptr);
  EXPECT_DOUBLE_EQ(line->RNet(kDI), 0);
  EXPECT_DOUBLE_EQ(form->sums[1], 0) << "the Net total kept the refused amount";
  CloseForm();
}

TEST_F(TrnSaveTest, LinesTypedInTheGridCarryTheAmountAndAnUnbalancedInvoiceIsRefusedOnOK) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  std::string reference = PToStd(form->reservedRef);
  form->SetFieldString(trnitem::kName, "ACME");
  TypeCell(0, CDetail::kAccount, "4000");
  TypeCell(0, CDetail::kGross, "125.50");
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), 125.50) << "the amount follows the line";
  TypeCell(1, CDetail::kAccount, "4000");
  TypeCell(1, CDetail::kGross, "10");
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), 135.50) << "and the next";
  form->ItemHit(trnitem::kOK);
  for (const auto& shown : Shown()) ADD_FAILURE() << shown.messageText << ": " << shown.informativeText;
  EXPECT_TRUE(Disposed(form)) << "OK left the window open";
  std::vector<uint32_t> saved = WithReference(reference);
  ASSERT_EQ(saved.size(), 1u);
  ReadTransaction(saved[0], [](CTransaction& trans) { EXPECT_DOUBLE_EQ(trans.RGross(), 135.50); });
  // The typed lines, and the debtors' control line at their total.
  int typed = 0;
  double control = 0;
  EachLine(saved[0], [&](CDetail& line) {
    Str255 account;
    line.RAccount(account);
    typed += PToStd(account) == "4000";
    if (PToStd(account) == "1100") control += line.RDebit() - line.RCredit();
  });
  EXPECT_EQ(typed, 2);
  EXPECT_DOUBLE_EQ(control, 135.50);
  CloseForm();

  ASSERT_NE(OpenNew("DI"), nullptr);
  reference = PToStd(form->reservedRef);
  const std::string before = TablesDigest(kSavedTables);
  form->SetFieldString(trnitem::kName, "ACME");
  TypeCell(0, CDetail::kAccount, "4000");
  TypeCell(0, CDetail::kGross, "40");
  TypeCell(1, CDetail::kGross, "15");  // no account
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), 55);
  form->ItemHit(trnitem::kOK);
  ASSERT_FALSE(Disposed(form)) << "the unbalanced invoice was accepted";
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].messageText.find("does not balance"), std::string::npos) << Shown()[0].messageText;
  EXPECT_TRUE(WithReference(reference).empty());
  EXPECT_EQ(TablesDigest(kSavedTables), before);
}

// The lines hold their net: the bank line must take the tax too, or posting finds it short
// of the gross and refuses the receipt.
TEST_F(TrnSaveTest, ATaxedReceiptIsPostedWithItsBankLineAtTheGross) {
  AddTaxCode15();
  SetAccountTaxCode("4500", "T15");
  Str255 first;
  StdToP("R000100", first);
  ASSERT_TRUE(NumberService::ChangeSequence(kCR, first, first));
  ASSERT_NE(OpenNew("CR"), nullptr);
  const std::string reference = PToStd(form->reservedRef);
  ASSERT_FALSE(reference.empty());
  form->SetFloat(trnitem::kGross, 115);  // the amount received first, then its line
  TypeCell(0, CDetail::kAccount, "4500");
  TypeCell(0, CDetail::kGross, "115");
  SetToggle(form, trnitem::kPost, true);
  const bool accepted = Accept(form);
  for (const auto& shown : Shown()) ADD_FAILURE() << shown.messageText << ": " << shown.informativeText;
  ASSERT_TRUE(accepted);

  const std::vector<uint32_t> saved = WithReference(reference);
  ASSERT_EQ(saved.size(), 1u);
  Str255 bankAccount = {0};
  ReadTransaction(saved[0], [&](CTransaction& trans) {
    EXPECT_TRUE(trans.IsPosted());
    EXPECT_DOUBLE_EQ(trans.RGross(), 115);
    trans.RContra(bankAccount);
  });
  double bank = 0, tax = 0, net = 0;
  EachLine(saved[0], [&](CDetail& line) {
    Str255 account;
    line.RAccount(account);
    const std::string code = PToStd(account);
    if (code == PToStd(bankAccount)) bank += line.RDebit() - line.RCredit();
    if (code == "2200") tax += line.RCredit() - line.RDebit();
    if (code == "4500") net += line.RCredit() - line.RDebit();
  });
  EXPECT_NEAR(bank, 115, 1e-9);
  EXPECT_NEAR(tax, 15, 1e-9);
  EXPECT_NEAR(net, 100, 1e-9);
  EXPECT_EQ(Joined(BookFaults()), "");
}

// The default-bank box: ticked, the receipt's bank becomes the one new receipts start with;
// left clear, the remembered bank stays.
TEST_F(TrnSaveTest, ATickedDefaultBankBoxRemembersTheReceiptsBank) {
  for (const bool ticked : {false, true}) {
    SCOPED_TRACE(ticked ? "ticked" : "clear");
    Str255 before;
    ReadTransText(tTransSettingId::kBankForReceipts, before);
    ASSERT_NE(OpenNew("CR"), nullptr);
    form->SetFloat(trnitem::kGross, 50);
    TypeCell(0, CDetail::kAccount, "4500");
    TypeCell(0, CDetail::kGross, "50");
    ASSERT_TRUE(form->GetPane(trnitem::kDefaultBank)->IsVisible());
    form->SetCheck(trnitem::kDefaultBank, ticked);
    ASSERT_TRUE(form->IsSet(trnitem::kDefaultBank) == ticked);
    Str255 chosen = {0};
    const int16_t item = form->SelectedMenuItem(trnitem::kBank);
    ASSERT_TRUE(form->bankList && item >= 1 && item <= form->bankList->Count());
    form->bankList->GetString(item, chosen);
    ASSERT_TRUE(Accept(form));
    Str255 after;
    ReadTransText(tTransSettingId::kBankForReceipts, after);
    EXPECT_EQ(PToStd(after), ticked ? PToStd(chosen) : PToStd(before));
    CloseForm();
  }
}

TEST_F(TrnSaveTest, AStockJournalIsSavedAsSuch) {
  AddJournalStock();
  ASSERT_NE(OpenNew("JN"), nullptr);
  TypeStockJournal(form, "FRAME", 1, {{"BOLT", "1300", 2, 10}});
  // The kind's tab tells a stock journal's number from a general one's.
  const std::string reference = form->GetFieldString(trnitem::kOurRef);
  EXPECT_EQ(reference.rfind("JS", 0), 0u) << reference;
  ASSERT_TRUE(Accept(form));
  for (const auto& shown : Shown()) ADD_FAILURE() << shown.messageText << ": " << shown.informativeText;
  const std::vector<uint32_t> saved = WithReference(reference);
  ASSERT_EQ(saved.size(), 1u);
  ReadTransaction(saved[0], [](CTransaction& trans) {
    Str255 type;
    EXPECT_EQ(PToStd(trans.RType(type)), "JNS");
    EXPECT_EQ(trans.RJournalType(), 1);
  });
  EXPECT_EQ(LinesOf(saved[0]), 2);  // the part used and the product made
}

TEST_F(TrnSaveTest, RemindersNotedUnderTheExpectedNumberFollowTheRecordAndGoWhenItDoesNotRecur) {
  for (const bool recurring : {true, false}) {
    SCOPED_TRACE(recurring);
    const int32_t noted = 90000 + recurring;
    AddRecord<CMessage>(kMessageFile, [&](CMessage& message) { message.WReference(noted); });
    ASSERT_NE(OpenNew("DI"), nullptr);
    const std::string reference = PToStd(form->reservedRef);
    form->recurringSeq = noted;
    TypeInvoice(form, "ACME", "", 2);
    form->SetCheck(trnitem::kRecurring, recurring);
    ASSERT_TRUE(Accept(form));
    const uint32_t sequence = WithReference(reference).at(0);
    CSelection* messages = CSelection::New(kMessageFile, "messages");
    for (const int32_t ref : {noted, int32_t(sequence)}) {
      messages->SearchRaw(kSearchNew, CMessage::kRef, kRelEqual, &ref, nullptr);
      EXPECT_EQ(messages->RecordsInSelection(), ref == noted || !recurring ? 0 : 1) << ref;
    }
    messages->Dispose();
    CloseForm();
  }
}

// A sales order processed with a deposit: the order saved, the deposit lodged as a posted
// receipt, and each pointing at the other.
TEST_F(TrnSaveTest, ASalesOrderWithADepositIsSavedLinkedToItsLodgedReceipt) {
  AddOrderDepositSetup();
  ASSERT_NE(OpenNew("SO"), nullptr);
  const std::string reference = PToStd(form->reservedRef);
  TypeOrderWithDeposit(form, "ACME", 100);
  ScriptedRunLoop loop;
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  loop.steps.push_back([] { AnswerDepositWindow(40); });
  const bool accepted = Accept(form);
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  for (const auto& shown : Shown()) ADD_FAILURE() << shown.messageText << ": " << shown.informativeText;
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(loop.steps.empty()) << "the deposit window did not open";
  EXPECT_EQ(CDepositForm::atomic, 0);

  const std::vector<uint32_t> order = WithReference(reference);
  ASSERT_EQ(order.size(), 1u);
  ReadTransaction(order[0], [](CTransaction& trans) { EXPECT_DOUBLE_EQ(trans.ROrderDeposit(), 40); });
  const std::vector<uint32_t> deposit = WithReference("R000100");
  ASSERT_EQ(deposit.size(), 1u);
  ReadTransaction(deposit[0], [&](CTransaction& trans) {
    EXPECT_TRUE(trans.IsPosted());
    EXPECT_DOUBLE_EQ(trans.RGross(), 40);
    EXPECT_EQ(trans.GetLong(kTransOriginatingOrderSeq), int32_t(order[0]));
  });
  EXPECT_EQ(Joined(BookFaults()), "");
}

// Refusals after the save: the transaction stays saved as typed, and what was refused
// writes nothing: no ledger moves, no deposit, nothing deposited on the order.
TEST_F(TrnSaveTest, WhatIsRefusedAfterTheSaveWritesNothing) {
  AddOrderDepositSetup();
  AddRecord<CProduct>(kProductFile, [](CProduct& product) {
    Str255 text;
    StdToP("GHOST", text);
    product.WCode(text);
    product.SetFlags(0x4, 0x4);
    StdToP("4999", text);  // no such account: its deposit cannot post
    product.WSalesAcct(text);
  });
  struct Case {
    const char* what;
    std::function<void()> setup;
    bool order;
    const char* alert;  // shown while the window saves; empty: told later
  };
  const std::vector<Case> cases = {
      {"posting refused", [] {}, false, "The transaction was saved but not posted."},
      {"a deposit not posted",
       [] {
         Str255 text;
         StdToP("GHOST", text);
         WriteTransText(tTransSettingId::kSODepositProduct, text);
       },
       true, ""},
      {"alert 134: a starred tax code on the deposit's account",
       [] {
         Str255 text;
         StdToP("DEP", text);
         WriteTransText(tTransSettingId::kSODepositProduct, text);
         SetAccountTaxCode("4000", "*");
       },
       true,
       "The account “4000” has a “*” tax code."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::HeadlessAlerts::Instance().Reset();
    c.setup();
    const std::string ledgers = TablesDigest({kLedgerFile});
    const int32_t transactions = CountRecords(kTransactionFile);
    Str255 receipt;
    const unsigned char noBank[1] = {0};
    ASSERT_TRUE(NumberService::Int_GetNextReferenceNumber(kCR, receipt, noBank));
    const std::string receipts = PToStd(receipt);
    ASSERT_NE(OpenNew(c.order ? "SO" : "DI"), nullptr);
    const std::string reference = PToStd(form->reservedRef);
    ScriptedRunLoop loop;
    if (c.order) {
      TypeOrderWithDeposit(form, "ACME", 100);
      loop.steps.push_back([] { AnswerDepositWindow(40); });
      platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    } else {
      form->SetFieldString(trnitem::kName, "ACME");
      TypeLines(form, {{"4000", 10}, {"9990", 5}});  // no such account: posting refuses it
      SetToggle(form, trnitem::kPost, true);
    }
    EXPECT_TRUE(Accept(form));
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    EXPECT_TRUE(loop.steps.empty());
    EXPECT_EQ(CDepositForm::atomic, 0);
    if (*c.alert) {
      bool told = false;
      for (const auto& shown : Shown()) told = told || (shown.messageText + shown.informativeText).find(c.alert) != std::string::npos;
      EXPECT_TRUE(told);
    }
    EXPECT_EQ(TablesDigest({kLedgerFile}), ledgers);
    EXPECT_EQ(CountRecords(kTransactionFile), transactions + 1);  // the transaction alone
    // One record of the kind with the number: what is taken back after the save never
    // takes back the number the save gave the record.
    const std::vector<uint32_t> saved = WithReference(reference, c.order ? "SO" : "DI");
    ASSERT_EQ(saved.size(), 1u) << reference;
    ReadTransaction(saved[0], [](CTransaction& trans) {
      EXPECT_FALSE(trans.IsPosted());
      EXPECT_DOUBLE_EQ(trans.ROrderDeposit(), 0);
    });
    CloseForm();
    SetAccountTaxCode("4000", "T15");
    // The next window of the kind draws the number after the saved one.
    ASSERT_NE(OpenNew(c.order ? "SO" : "DI"), nullptr);
    Str255 next;
    StdToP(reference, next);
    IncrRef(next, 0, false, 1);
    EXPECT_EQ(PToStd(form->reservedRef), PToStd(next));
    form->HitCancel();
    CloseForm();
    // The refused deposit's receipt number is back: the next receipt takes it.
    ASSERT_TRUE(NumberService::Int_GetNextReferenceNumber(kCR, receipt, noBank));
    EXPECT_EQ(PToStd(receipt), receipts);
  }
  EXPECT_EQ(Joined(BookFaults()), "");
}

// A note typed on a new transaction has no number to belong to until the save gives the
// record one: OK writes it then, with the record.
TEST_F(TrnSaveTest, ANoteTypedOnANewTransactionIsKeptWithTheNumberTheRecordGot) {
  const RecordFormHooks savedHooks = gRecordFormHooks;
  InstallStickyNotes();
  ASSERT_NE(OpenNew("DI"), nullptr);
  const std::string reference = PToStd(form->reservedRef);
  TypeInvoice(form, "ACME", "", 2);
  ScriptedRunLoop loop;
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  loop.steps.push_back([] {
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* edit = dynamic_cast<CEditNote*>(ModalStackForm(n))) {
        edit->SetTextCString(CEditNote::kTextItem, "Call before delivery");
        edit->ItemHit(CEditNote::kTextItem);
        edit->HitDefault();
        return;
      }
    ADD_FAILURE() << "the note editor is not up";
  });
  form->DoCommand(kNewStickyNoteCommand);
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(CountRecords(kStickiesFile), 0);  // held by the window until the save

  form->valid = 1;
  form->ItemHit(trnitem::kOK);
  EXPECT_TRUE(Disposed(form));
  for (const auto& shown : Shown()) ADD_FAILURE() << shown.messageText << ": " << shown.informativeText;
  gRecordFormHooks = savedHooks;

  const std::vector<uint32_t> saved = WithReference(reference);
  ASSERT_EQ(saved.size(), 1u);
  CSelection* notes = CSelection::New(kStickiesFile, "notes");
  const auto owner = int32_t(saved[0]);
  notes->SearchRaw(kSearchNew, CSticky::kOwnerSeqField, kRelEqual, &owner, nullptr);
  ASSERT_EQ(notes->RecordsInSelection(), 1);
  auto* note = new CSticky;
  note->IRecord(notes);
  notes->FirstRecord();
  note->Read();
  EXPECT_EQ(note->GetShort(CSticky::kFileNumField), kTransactionFile);
  EXPECT_EQ(note->RLongFieldString(CSticky::kMessageField), "Call before delivery");
  note->Dispose();
  notes->Dispose();
  EXPECT_EQ(CountRecords(kStickiesFile), 1);
}

}  // namespace trnsave_test
