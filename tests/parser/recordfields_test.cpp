// Field variables and field-name tables: which names each table gets under each way of
// building its table, what a field variable reads for every field type, the derived
// detail-line amounts and the fields formulas may never read.
#include "parser/recordfields.h"

#include <gtest/gtest.h>

#include <string>

#include "expression_support.h"
#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "model/document/docglobals.h"
#include "model/transactions/transaction.h"
#include "parser/nametable.h"
#include "parser/parser.h"

using namespace qs_test;

namespace {

// A detached record of a table, disposed with the test.
struct Record {
  // Makes the record through the schema's own factory and passes it to the constructor below, so
  // both ways of building share the same initialisation.
  explicit Record(int16_t table) : Record(MakeNativeRecord(table)) {}
  // Takes the record over: it is initialised here and disposed by the destructor, so a caller must
  // not dispose it as well. Pass this holder by reference, since a copy would dispose the same
  // record twice.
  explicit Record(CRecord* made) : record(made) { record->IRecord(nullptr); }
  ~Record() { record->Dispose(); }
  CRecord* operator->() { return record; }
  CRecord* record;
};

// A name table without a parent, so a look-up finds nothing but what the test put in. Declare it
// after the records it reads: locals are destroyed in reverse, and the table then goes while its
// records are still there.
struct Table {
  Table() { table->INameTable(nullptr); }
  ~Table() { table->DisposeAll(); }
  CNameTable* table = new CNameTable;

  // The field number a name is bound to; INT16_MIN when the name is absent.
  int Bound(const std::string& name) {
    // The cast gives null both for a missing name and for an entry that is no field, so both
    // report INT16_MIN.
    auto* field = dynamic_cast<CField*>(table->Lookup(P(name)));
    return field != nullptr ? field->FieldNumber() : INT16_MIN;
  }
  Outcome Read(const std::string& name) {
    auto* variable = dynamic_cast<CVariable*>(table->Lookup(P(name)));
    // A missing name comes back as error -1, so a misspelt name fails the comparison with a
    // readable outcome and does not crash on a null variable.
    if (variable == nullptr) return Error(-1);
    OwnedValue value;
    variable->GetValue(value.get());
    CParser parser;
    // GetValue returns no success flag; an error travels inside the value itself. Hence the
    // constant true, and a parser that serves just to satisfy ReadOutcome.
    return ReadOutcome(parser, value.get(), true);
  }
};

// The same value Bound gives for a missing name, so a case can expect absence with the same
// comparison as a field number.
constexpr int kAbsent = INT16_MIN;

// The settings of one AddFieldsToNT call and one name to look up afterwards. A null prefix means
// that none is passed, which is different from passing an empty one.
struct NameCase {
  int16_t table;
  bool bare;
  bool hidden;
  const char* prefix;
  const char* name;
  int field;  // kAbsent: the name is not in the table
};

class FieldNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(FieldNameTable, BindsTheNamesOfItsWayOfBuilding) {
  const NameCase& c = GetParam();
  Record record(c.table);
  Table names;
  Str255 prefix;
  StdToP(c.prefix != nullptr ? c.prefix : "", prefix);
  // The Pascal prefix is filled in either way, but the call gets null when the case has none,
  // because null selects the table's own qualified names.
  AddFieldsToNT(names.table, record.record, c.bare, c.hidden, c.prefix != nullptr ? prefix : nullptr);
  EXPECT_EQ(names.Bound(c.name), c.field) << c.name;
}

// Each case builds a fresh table, so names cannot leak between settings. A prefix replaces the
// table's own name, as Line.Account does for Detail.Account, but leaves Transaction.DrCrCode as it
// is. Extra names such as the off-ledger Balance disappear under a prefix.
INSTANTIATE_TEST_SUITE_P(
    EveryTable, FieldNameTable,
    testing::Values(
        // Transaction: bare and qualified, and the extra names.
        NameCase{kTransactionFile, false, true, nullptr, "OurRef", 4},
        NameCase{kTransactionFile, false, true, nullptr, "Transaction.OurRef", 4},
        NameCase{kTransactionFile, false, true, nullptr, "Transaction.DrCrCode", 11},
        NameCase{kTransactionFile, false, true, nullptr, "DrCrCode", 11},
        NameCase{kTransactionFile, false, true, nullptr, "GSTAmount", 25},
        NameCase{kTransactionFile, false, true, nullptr, "Transaction.GSTCycle", 26},
        NameCase{kTransactionFile, false, true, nullptr, "NameAndDesc", kFieldNameAndDesc},
        NameCase{kTransactionFile, true, true, nullptr, "Transaction.OurRef", kAbsent},
        // Name: DrCr. and Name., never bare unless asked.
        NameCase{kNameFile, false, true, nullptr, "DrCr.Phone", 16},
        NameCase{kNameFile, false, true, nullptr, "Name.Phone", 16},
        NameCase{kNameFile, false, true, nullptr, "Phone", kAbsent},
        NameCase{kNameFile, true, true, nullptr, "Phone", 16},
        // Any other table: qualified once, or bare.
        NameCase{kAccountFile, false, true, nullptr, "Account.Code", 4},
        NameCase{kAccountFile, false, true, nullptr, "Code", kAbsent},
        NameCase{kAccountFile, true, true, nullptr, "Code", 4},
        NameCase{kAccountFile, true, true, nullptr, "Account.Code", kAbsent},
        // Hidden fields only when asked; empty names never.
        NameCase{kAccountFile, true, true, nullptr, "BalanceLimit", 22},
        NameCase{kAccountFile, true, false, nullptr, "BalanceLimit", kAbsent},
        NameCase{kAccountFile, true, true, nullptr, "", kAbsent},
        // Detail names carry their table already.
        NameCase{kDetailFile, true, true, nullptr, "Detail.Account", 6},
        NameCase{kDetailFile, false, true, nullptr, "Detail.Account", 6},
        NameCase{kDetailFile, false, true, nullptr, "Transaction.DrCrCode", kFieldDetailNameCode},
        NameCase{kDetailFile, false, true, "Line", "Line.Account", 6},
        NameCase{kDetailFile, false, true, "Line", "Detail.Account", kAbsent},
        NameCase{kDetailFile, false, true, "Line", "Transaction.DrCrCode", kFieldDetailNameCode},
        NameCase{kAccountFile, false, true, "A", "A.Code", 4},
        // Table extras.
        NameCase{kOffLedgerFile, false, true, nullptr, "Balance", 101},
        NameCase{kOffLedgerFile, false, true, "X", "Balance", kAbsent},
        NameCase{kPaymentsFile, false, true, nullptr, "Payment.InvoiceID", 4},
        NameCase{kPaymentsFile, false, true, nullptr, "Payment.Amount", 8},
        NameCase{kPaymentsFile, false, true, nullptr, "Payments.Amount", 8},
        NameCase{kLoginFile, false, true, nullptr, "Login.Password", 6}));

TEST(FieldNameTables, EveryTableNamesEachVisibleFieldOnce) {
  // Walks the schema and not a list of names, so a table or field added later is covered without a
  // change here.
  for (int16_t t = 0; t < gSchema8.tableCount; ++t) {
    Record record(t);
    Table names;
    AddFieldsToNT(names.table, record.record, 1, 0, nullptr);
    const tFileSchema& file = gSchema8.tables[t];
    for (int16_t f = 0; f < file.fieldCount; ++f) {
      const tFieldSchema& schema = file.fields[f];
      // Hidden fields were not asked for and empty names are not entered, so neither can be
      // expected in the table.
      if (schema.name == nullptr || schema.name[0] == 0 || (schema.flags & kFieldHidden) != 0)
        continue;
      int bound = names.Bound(PToStd(schema.name));
      // A name given twice in a table binds its first field.
      EXPECT_LE(bound, f) << PToStd(file.name) << "." << PToStd(schema.name);
      // Needed beside the check above: the value for an absent name is the smallest 16-bit number
      // and would pass the "not after f" test unnoticed.
      EXPECT_NE(bound, kAbsent) << PToStd(file.name) << "." << PToStd(schema.name);
    }
  }
}

TEST(FieldNameTables, InsertFieldNameTableChainsAQualifiedTable) {
  Record account(kAccountFile);
  account->SetText(4, P("1000"));
  ParserScope scope;
  // The new table has the built-ins' root as its parent, so a formula parsed against it finds the
  // record's fields first and everything else through the chain.
  CNameTable* fields = InsertFieldNameTable(account.record, scope.root);
  EXPECT_EQ(fields->parent, scope.root);
  OwnedValue result;
  EXPECT_TRUE(scope.parser->Parse("Account.Code + \"-x\"", result.get(), fields));
  EXPECT_EQ(ReadOutcome(*scope.parser, result.get(), true), Text("1000-x"));
  // The test disposes the new table itself, while the scope that owns its parent is still alive.
  fields->DisposeAll();
}

// --- Reading fields ---

TEST(FieldValues, EachTypeReadsAsItsKind) {
  // Each setter matches the stored type of its field. The negative short, byte and long would come
  // back as large positive numbers if a read lost the sign, and 0.125 and 1.5 are exact in binary,
  // so they can be compared directly.
  Record account(kAccountFile);
  account->SetShort(11, -7);          // Flags: short
  account->SetShort(18, 2);           // Colour: short, the colour field
  account->SetMoney(22, 12.34);       // BalanceLimit: money
  account->SetByte(27, -3);           // ManualChequeNumDigits: byte
  account->SetStamp(13, 123456789);   // Created: time stamp
  account->SetTwoLetter(5, TwoLetterCode("BK"));  // Type: two characters
  Record payment(kPaymentsFile);
  payment->SetLong(4, -42);                       // InvoiceID: long
  payment->SetDate(6, MakeDate(3, 4, 2021));      // Date: date
  Record transaction(kTransactionFile);
  transaction->SetBool(19, true);  // Hold: boolean
  Record off(kOffLedgerFile);
  off->SetDouble(101, 0.125);  // Balance00: double
  Record product(kProductFile);
  product->SetFloat(71, 1.5f);  // SellWeight: float

  // Declared after the five records, so that it is destroyed before them.
  Table names;
  // All five records share one table. Building with qualified names keeps them apart, since
  // several tables have fields of the same name.
  for (CRecord* r : {account.record, payment.record, transaction.record, off.record, product.record})
    AddFieldsToNT(names.table, r, 0, 1, nullptr);

  // Colour, Hold and Type read as display texts. The expected ones are fetched from the records
  // and not spelled out, so the test asks that a formula shows what the record shows.
  Str255 colour, hold, type;
  account->Fetch(18, colour);
  transaction->Fetch(19, hold);
  account->Fetch(5, type);
  EXPECT_EQ(names.Read("Account.Flags"), Number(-7));
  EXPECT_EQ(names.Read("Account.Colour"), Text(PToStd(colour)));
  // Guards the line above: two empty texts would also have compared equal.
  EXPECT_FALSE(PToStd(colour).empty());
  EXPECT_EQ(names.Read("Account.BalanceLimit"), Number(12.34));
  EXPECT_EQ(names.Read("Account.ManualChequeNumDigits"), Number(-3));
  EXPECT_EQ(names.Read("Account.Type"), Text(PToStd(type)));
  EXPECT_EQ(names.Read("Payments.InvoiceID"), Number(-42));
  EXPECT_EQ(names.Read("Transaction.Hold"), Text(PToStd(hold)));
  EXPECT_EQ(names.Read("OffLedger.Balance00"), Number(0.125));
  EXPECT_EQ(names.Read("Product.SellWeight"), Number(1.5));

  // Dates are checked on the raw value, for its kind as well as its number. A time stamp also
  // reads as a date, with its number unchanged.
  OwnedValue date, stamp;
  dynamic_cast<CVariable*>(names.table->Lookup(P("Payments.Date")))->GetValue(date.get());
  EXPECT_EQ(date->kind, VDATE);
  EXPECT_EQ(date->date, MakeDate(3, 4, 2021));
  dynamic_cast<CVariable*>(names.table->Lookup(P("Account.Created")))->GetValue(stamp.get());
  EXPECT_EQ(stamp->kind, VDATE);
  EXPECT_EQ(stamp->date, 123456789u);
}

TEST(FieldValues, LongTextsReadWholeAndToForAtMost255) {
  Record name(kNameFile);
  // Well beyond the 255 characters of a Pascal string, so a read through a Str255 would cut it
  // short.
  std::string comment(1000, 'c');
  name->WLongFieldString(40, comment);
  tDocGlobals globals;
  tDocGlobals* saved = gDocGlobals;
  // Set before the transaction is made, as in the DetailFields fixture further down, so the
  // transaction has document globals to work with.
  gDocGlobals = &globals;
  auto* trans = new CTransaction;
  // From here the holder owns the transaction; trans stays usable for the calls that CRecord does
  // not offer.
  Record transaction(trans);
  std::string description(700, 'd');
  trans->WLongDescription(description.data(), int16_t(description.size()));
  std::string toFor(255, 't');
  Str255 toForP;
  StdToP(toFor, toForP);
  trans->WLongToFor(toForP);

  Table names;
  AddFieldsToNT(names.table, name.record, 0, 1, nullptr);
  AddFieldsToNT(names.table, transaction.record, 0, 1, nullptr);
  EXPECT_EQ(names.Read("Name.Comment"), Text(comment));
  EXPECT_EQ(names.Read("Transaction.Description"), Text(description));
  Outcome read = names.Read("ToFrom");
  // Limits the length and compares the first ten characters, leaving open exactly where a long
  // text ends.
  EXPECT_LE(read.text.size(), 255u);
  EXPECT_EQ(read.text.substr(0, 10), toFor.substr(0, 10));
  gDocGlobals = saved;
}

TEST(FieldValues, TextNotInUTF8ReadsAsTheSystemEncoding) {
  Record account(kAccountFile);
  // The first byte is the length. 0x8E by itself is no valid UTF-8, because a continuation byte
  // needs a lead byte before it, so the text must be taken as Mac Roman.
  const unsigned char macRoman[] = {3, 'A', 0x8E, 'B'};  // 0x8E: e acute in Mac Roman
  account->SetField(8, macRoman);
  Table names;
  AddFieldsToNT(names.table, account.record, 1, 1, nullptr);
  // The literal is split because B is a hexadecimal digit: written together, the escape would
  // swallow it and no longer stand for the byte A9.
  EXPECT_EQ(names.Read("Description"), Text("A\xC3\xA9" "B"));
}

TEST(FieldValues, SecretsReadEmpty) {
  Record login(kLoginFile);
  login->SetText(6, P("hunter2"));
  login->SetText(5, P("Pat"));
  Table names;
  AddFieldsToNT(names.table, login.record, 1, 1, nullptr);
  // The field was filled above and hidden fields were asked for, so the name is in the table and
  // the empty text comes from the read. Name, in the same record, still reads normally.
  EXPECT_EQ(names.Read("Password"), Text(""));
  EXPECT_EQ(names.Read("Name"), Text("Pat"));
  EXPECT_TRUE(IsSecretField(kLoginFile, 6));
  EXPECT_FALSE(IsSecretField(kProductFile, 70));  // a numeric hash of the product, no secret
  // A field number beyond the table's last is answered with false, so callers need not check the
  // range first.
  EXPECT_FALSE(IsSecretField(kLoginFile, 99));
}

// --- Position and the detail line's transaction ---

class FakeServices : public RecordFieldServices {
 public:
  int32_t PositionInSelection(CRecord&) override { return 41; }
  bool ReadTransaction(uint32_t sequence, CTransaction& transaction) override {
    // Counted before the sequence is checked, so refused reads count too.
    ++reads;
    // Sequence 77 alone exists here; it matches the ParentSeq of the fixture's line. Any other
    // number stands for a transaction that cannot be read.
    if (sequence != 77) return false;
    transaction.WType(P("DI"));
    transaction.SetText(kTransNameCode, P("ACME"));
    return true;
  }
  bool SecondTaxInUse() override { return secondTax; }
  // The third decimal is there to show that the amount is rounded to cents before it is used.
  double Tax1(CRecord&, uint16_t, tDate) override { return 3.337; }

  int reads = 0;
  bool secondTax = false;
};

// Declare it after the services object: it is then destroyed first, and the global pointer is
// cleared before the object it points to is gone.
struct ServicesScope {
  explicit ServicesScope(RecordFieldServices* services) { SetRecordFieldServices(services); }
  ~ServicesScope() { SetRecordFieldServices(nullptr); }
};

TEST(FieldValues, PositionComesFromTheSelection) {
  Record account(kAccountFile);
  Table names;
  // A single field can be bound under a name of the caller's choice; this one is not in the
  // schema.
  InsertNewField(names.table, account.record, kFieldPosition, P("index"));
  // Without services there is no selection to ask, and the position reads as 0 and not as an
  // error.
  EXPECT_EQ(names.Read("index"), Number(0));
  FakeServices services;
  ServicesScope scope(&services);
  EXPECT_EQ(names.Read("index"), Number(41));
}

class DetailFields : public testing::Test {
 protected:
  void SetUp() override {
    saved = gDocGlobals;
    // In place before the transaction is made, and put back in TearDown after the transaction is
    // disposed.
    gDocGlobals = &globals;
    trans = new CTransaction;
    trans->IRecord(nullptr);
    trans->WType(P("CP"));
    line->SetMoney(11, 10.00);   // Tax
    line->SetMoney(12, 115.00);  // Debit
    line->SetMoney(13, 0);       // Credit
    line->SetText(6, P("2000-"));
    line->SetLong(4, 77);  // ParentSeq
    // The first element is written as a pair to fix the type of the whole list; the braced ones
    // after it convert to that type.
    for (auto [name, field] : {std::pair{"Net", kFieldDetailNet}, {"Tax1Amt", kFieldDetailTax1},
                               {"Tax2Amt", kFieldDetailTax2}, {"Account", int16_t(6)}}) {
      // The same line goes into two tables. This one is handed its transaction, while the next has
      // none and must find it through the services by ParentSeq. Comparing the two shows that both
      // ways agree.
      InsertDetailField(given.table, P(name), nullptr, field, line.record, trans);
      InsertDetailField(found.table, P(name), P("Line"), field, line.record, nullptr);
    }
    // Adds the remaining names of the line, of which the tests below need Transaction.DrCrCode.
    AddFieldsToNT(found.table, line.record, 0, 1, nullptr);
  }
  void TearDown() override {
    trans->Dispose();
    gDocGlobals = saved;
  }

  tDocGlobals globals;
  tDocGlobals* saved = nullptr;
  CTransaction* trans = nullptr;
  Record line{kDetailFile};
  Table given, found;
};

TEST_F(DetailFields, TaxAmountsSplitOnlyWithASecondTax) {
  // With no second tax in use the whole 10.00 belongs to the first and nothing is left for the
  // second.
  EXPECT_EQ(given.Read("Detail.Tax1Amt"), Number(10));
  EXPECT_EQ(given.Read("Detail.Tax2Amt"), Number(0));
  FakeServices services;
  ServicesScope scope(&services);
  services.secondTax = true;
  EXPECT_EQ(given.Read("Detail.Tax1Amt"), Number(3.34));
  // The second tax is what remains: 10.00 - 3.34 = 6.66, so the two parts still add up to the
  // line's tax. The subtraction is not exact in binary, hence the tolerance.
  EXPECT_NEAR(given.Read("Detail.Tax2Amt").number, 6.66, 1e-9);
  EXPECT_EQ(found.Read("Line.Tax1Amt"), Number(3.34));
}

TEST_F(DetailFields, NetFollowsTheTransactionTypeAndNeedsOne) {
  // For a CP the net is the debit of 115 as it stands, without the tax of 10 taken off.
  EXPECT_EQ(given.Read("Detail.Net"), Number(115));
  // The type decides which side is read, so with no transaction at hand and no services to find
  // one, the answer is an error and not a guess.
  EXPECT_EQ(found.Read("Line.Net"), Error(kErrFieldNotAvailable));
  FakeServices services;
  ServicesScope scope(&services);
  EXPECT_EQ(found.Read("Line.Net"), Number(0));  // the found transaction is a DI: the credit
  // The second read exists for the count below: it must be served from the transaction already
  // fetched.
  EXPECT_EQ(found.Read("Line.Net"), Number(0));
  EXPECT_EQ(services.reads, 1);  // read once while the line keeps its parent
}

TEST_F(DetailFields, AccountDropsATrailingDashAndDrCrCodeIsTheTransactionsName) {
  EXPECT_EQ(given.Read("Detail.Account"), Text("2000"));
  // Unlike the net, a missing transaction gives an empty text here. That failure must not be
  // remembered either, since the read below succeeds once services are set.
  EXPECT_EQ(found.Read("Transaction.DrCrCode"), Text(""));
  FakeServices services;
  ServicesScope scope(&services);
  EXPECT_EQ(found.Read("Transaction.DrCrCode"), Text("ACME"));
  // Moves the line to a parent that the fake refuses. The transaction fetched for 77 must be
  // dropped, or ACME would be shown for the wrong line.
  line->SetLong(4, 78);
  EXPECT_EQ(found.Read("Transaction.DrCrCode"), Text(""));
}

TEST_F(DetailFields, ACopiedTableFindsItsOwnTransaction) {
  FakeServices services;
  ServicesScope scope(&services);
  auto* variable = dynamic_cast<CVariable*>(found.table->Lookup(P("Transaction.DrCrCode")));
  OwnedValue first;
  // Makes the original fetch its transaction first, so the copy is taken from a variable that
  // already holds one.
  variable->GetValue(first.get());
  auto* copy = static_cast<CVariable*>(variable->Copy());
  OwnedValue second;
  copy->GetValue(second.get());
  EXPECT_EQ(TextOf(second.get()), "ACME");
  // The copy belongs to the test, while the original goes with its table. A fetched transaction
  // shared by the two would be disposed twice.
  copy->Dispose();
}

}  // namespace
