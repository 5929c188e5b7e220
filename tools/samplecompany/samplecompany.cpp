// Build tool: makes the sample company's document from its readable description
// (resources/sample/dova-widgets.txt) with the program's own document writer: a new
// document made and opened as the program makes one, with the periods the description
// names, the company details and records added through the record classes, the
// transactions entered as the entry window completes them (contra and tax lines) and
// those marked for it posted by the posting engine, then saved and closed.
//
//   samplecompany DESCRIPTION OUTPUT
//
// A line the description cannot hold (an unknown table or field, a row with more values
// than its header names, a transaction that does not balance or that posting refuses)
// stops the build with the file and line named, and no document is left.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "posting/engine/posting.h"
#include "samplebooks.h"
#include "schema/schema.h"

namespace {

constexpr tDate kSecondsPerDay = 86400;
constexpr char kDeltaDepartment[] = "~~DEL";

struct CompanyField {
  const char* key;
  tGlobalText field;
};
const CompanyField kCompanyFields[] = {
    {"Name", gtext::kName},   {"Addr1", gtext::kAddr1}, {"Addr2", gtext::kAddr2}, {"Addr3", gtext::kAddr3},
    {"Addr4", gtext::kAddr4}, {"Phone", gtext::kPhone}, {"Fax", gtext::kFax},     {"Email", gtext::kEmail},
    {"Web", gtext::kWeb},     {"Zip", gtext::kZip},     {"State", gtext::kState},
};

class Maker {
 public:
  Maker(std::string file, std::string output) : file_(std::move(file)), output_(std::move(output)) {}

  bool Line(int number, const std::string& raw) {
    number_ = number;
    std::string line = sample::Trimmed(raw);
    if (line.empty() || line[0] == '#') return true;
    if (line.front() == '[' && line.back() == ']') return Section(line.substr(1, line.size() - 2));
    if (kind_ == kPeriods) return Period(line);
    if (kind_ == kCompany) return Company(line);
    if (kind_ == kTransaction) return books_.Entry(line) || Fail(books_.Why());
    if (kind_ == kCurrency) return Currency(line);
    if (kind_ == kNumbers) return Number(line);
    if (table_ < 0) return Fail("a line outside a section");
    if (fields_.empty()) return Header(line);
    return Row(line);
  }

  // The last transaction entered and the marked ones posted.
  bool Finish() {
    if (!MakeDocument()) return false;
    if (!books_.End() || !books_.Post()) return Fail(books_.Why());
    // The program offers the sample statement only in the document marked as the sample.
    gGlobals.Model().flags |= kDocFlagSampleDocument;
    gGlobals.ModelToSections();
    CSession::WriteGlobals(kDocGlobalsArea);
    return true;
  }

  bool Made() const { return made_; }

 private:
  enum Kind { kNone, kPeriods, kCompany, kTransaction, kCurrency, kNumbers, kTable };

  bool Fail(const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", file_.c_str(), number_, why.c_str());
    return false;
  }

  bool Section(const std::string& name) {
    fields_.clear();
    table_ = -1;
    if (kind_ == kTransaction && !books_.End()) return Fail(books_.Why());
    if (name == "Periods") {
      if (made_) return Fail("[Periods] comes before every other section");
      kind_ = kPeriods;
      return true;
    }
    if (!MakeDocument()) return false;
    if (name == "Company") {
      kind_ = kCompany;
      return true;
    }
    if (name == "Currency") {
      kind_ = kCurrency;
      currencyHeader_ = false;
      return true;
    }
    if (name == "Numbers") {
      kind_ = kNumbers;
      return true;
    }
    if (name == "Transaction") {
      kind_ = kTransaction;
      books_.Begin(number_);
      return true;
    }
    kind_ = kTable;
    Str255 table;
    StdToP(name, table);
    table_ = FindFileNum(table);
    if (table_ < 0 || TableRecord(table_) == nullptr) return Fail("no table " + name + " with records");
    return true;
  }

  // "FirstEnds = d/m/y": the first period ends then; "CurrentEnds = d/m/y": periods are
  // opened until one ends on or after it. Without them, the periods of a document made
  // today.
  bool Period(const std::string& line) {
    std::string key, value;
    if (!sample::KeyValue(line, &key, &value)) return Fail("a periods line is \"Key = d/m/y\"");
    Str255 text;
    StdToP(value, text);
    tDate date = ParseDMYDate(text);
    if (date == 0) return Fail("no date in " + value);
    if (key == "FirstEnds") firstEnds_ = date;
    else if (key == "CurrentEnds") currentEnds_ = date;
    else return Fail("no periods key " + key);
    return true;
  }

  // The document, once: made where it goes and opened, as the program makes a new one.
  bool MakeDocument() {
    if (made_) return true;
    made_ = true;
    tDate today = CurrentDate();
    tDate lastDay = firstEnds_ ? firstEnds_ : MakeDate(1, MonthOf(today), YearOf(today)) - kSecondsPerDay;
    tDate target = currentEnds_ ? currentEnds_ : today;
    CFileSpec spec;
    spec.Specify(output_.c_str());
    OSErr error = CreateEmptyDocument(&spec, lastDay, target);
    if (error == noErr) error = OpenDocumentFile(output_);
    if (error != noErr) return Fail("the document could not be made (" + std::to_string(error) + ")");
    return true;
  }

  bool Company(const std::string& line) {
    std::string key, value;
    if (!sample::KeyValue(line, &key, &value)) return Fail("a company line is \"Field = value\"");
    for (const CompanyField& field : kCompanyFields) {
      if (key != field.key) continue;
      gGlobals.SetText(7, field.field, value.c_str());
      CSession::WriteGlobals(kCompanyArea);
      return true;
    }
    return Fail("no company field " + key);
  }

  // "DI = 1012": the next number of the series of sales invoices (DI), receipts (CR, RT),
  // purchases (CI, which purchase orders share) or journals (JN), or of the first bank
  // account's manual (CP) or printed (CQ) cheques.
  bool Number(const std::string& line) {
    std::string key, value;
    if (!sample::KeyValue(line, &key, &value)) return Fail("a numbers line is \"DI = next number\"");
    static const char* const kSeries[] = {"DI", "CR", "RT", "CI", "JN", "CP", "CQ"};
    bool known = false;
    for (const char* series : kSeries) known = known || key == series;
    if (!known) return Fail("no series " + key + " (DI, CR, RT, CI, JN, CP or CQ)");
    Str255 next, bank = {0};
    StdToP(value, next);
    if (key == "CP" || key == "CQ") {
      const std::string first = sample::FirstAccountOf(TwoLetterCode("BK"));
      if (first.empty()) return Fail("no bank account for the cheque series " + key);
      StdToP(first, bank);
    }
    const uint16_t series = uint16_t(uint8_t(key[0]) << 8 | uint8_t(key[1]));
    if (!NumberService::ChangeSequence(series, next, bank)) return Fail("no number ending in a digit: " + value);
    return true;
  }

  // "Code | Description | Rate" after a header of those names: a foreign currency at that
  // rate (units of it one base unit buys) in every period. The first turns multiple
  // currencies on.
  bool Currency(const std::string& line) {
    std::vector<std::string> cells = sample::Cells(line);
    if (!currencyHeader_) {
      currencyHeader_ = cells == std::vector<std::string>{"Code", "Description", "Rate"};
      return currencyHeader_ || Fail("the currency header is \"Code | Description | Rate\"");
    }
    double rate = 0;
    if (cells.size() != 3 || !sample::Amount(cells[2], &rate) || rate <= 0)
      return Fail("a currency is \"Code | Description | Rate\" with a rate above 0");
    Str255 code, description;
    StdToP(cells[0], code);
    StdToP(cells[1], description);
    sample::WriteNew<COffLedger>(kOffLedgerFile, [&](COffLedger& currency) {
      currency.SetText(COffLedger::kKind, kCurrencyKind);
      currency.SetText(COffLedger::kName, code);
      currency.SetText(COffLedger::kDescription, description);
      for (int16_t slot = 0; slot < kBalanceSlots; ++slot) currency.SetSlotValue(slot, rate);
    });
    if (!gGlobals.Model().multiCurrencyEnabled) {
      gGlobals.Model().multiCurrencyEnabled = true;
      gGlobals.ModelToSections();
      CSession::WriteGlobals(kDocGlobalsArea);
    }
    return true;
  }

  bool Header(const std::string& line) {
    for (const std::string& name : sample::Cells(line)) {
      Str255 field;
      StdToP(name, field);
      int16_t number = FindFieldNum(table_, field);
      if (number < 4) return Fail("no field " + name + " to set");
      fields_.push_back(number);
    }
    return true;
  }

  void Stash(CRecord& record, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].empty()) continue;  // as a new record has it
      Str255 text;
      StdToP(values[i], text);
      record.Stash(fields_[i], text);
    }
  }

  bool Row(const std::string& line) {
    std::vector<std::string> values = sample::Cells(line);
    if (values.size() > fields_.size()) return Fail("more values than fields");
    if (table_ == kAccountFile) return Account(values);
    CRecord* record = TableRecord(table_);
    record->New();
    Stash(*record, values);
    record->Write();
    return table_ != kNameFile || NameAccounts(*static_cast<CName*>(record));
  }

  // A name that sells or buys on account holds the control account of its currency that
  // invoices to it are booked to, as the names window stores it.
  bool NameAccounts(CName& name) {
    Str255 code, currency, receivables, payables;
    name.RCode(code);
    name.RCurrency(currency);
    name.RAccRec(receivables);
    name.RAccPay(payables);
    struct Role {
      bool onAccount;
      uint16_t system;
      const char* field;
      ConstStringPtr account;
    };
    const Role roles[] = {{name.RCustType() == 2, TwoLetterCode("AR"), "RecAccount", receivables},
                          {name.RSuppType() == 2, TwoLetterCode("AP"), "PayAccount", payables}};
    for (const Role& role : roles) {
      if (!role.onAccount) continue;
      bool good = false;
      Records().ReadAccount(role.account, [&](CAccount& control) {
        Str255 own;
        control.RCurrency(own);
        good = control.RSystem() == role.system && MatchPStrings(own, currency) == 0;
      });
      if (!good)
        return Fail("the name " + PToStd(code) + " needs a " + role.field + " control account of its currency");
    }
    return true;
  }

  // An account with its one ledger (the sample has no departments). An account the new
  // document already holds (the profit and loss account opening it made) takes the row's
  // values and keeps its ledger. A tax paid or received account becomes that account of
  // every tax code that has none.
  bool Account(const std::vector<std::string>& values) {
    CSelection* selection = CSelection::New(kAccountFile, "");
    auto* record = new CAccount;
    record->IRecord(selection);
    record->New();
    Stash(*record, values);
    Str255 code, category, probe;
    record->RCode(code);
    const std::string wanted = PToStd(code);
    bool held = false;
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record->Read();
      held = record->ReadError() == 0 && PToStd((record->RCode(probe), probe)) == wanted;
      if (!held) continue;
      record->ReadWithLock();
      Stash(*record, values);
      break;
    }
    if (!held) {
      record->New();
      Stash(*record, values);
    }
    record->Write();
    if (held) record->Unlock();
    CAccount& account = *record;
    StdToP(wanted + "-", probe);
    ExtractAccount(probe, category);
    const bool good = !wanted.empty() && PToStd(category) == wanted;
    account.RCategory(category);
    const uint16_t type = account.RType(), system = account.RSystem();
    Str255 currency;
    account.RCurrency(currency);
    record->Dispose();
    selection->Dispose();
    if (!good) return Fail("an account code is at most 7 characters without \"-\": " + wanted);
    if (held) return TaxAccounts(code, system);
    sample::WriteNew<CLedger>(kLedgerFile, [&](CLedger& ledger) {
      Str255 none = {0};
      ledger.WCode(code);
      ledger.WDept(none);
      ledger.WType(type);
      ledger.WSystem(system);
      ledger.WCategory(category);
    });
    // An account in a foreign currency keeps its differences in a delta ledger.
    if (currency[0] != 0) {
      sample::WriteNew<CLedger>(kLedgerFile, [&](CLedger& ledger) {
        Str255 delta;
        StdToP(kDeltaDepartment, delta);
        ledger.WCode(code);
        ledger.WDept(delta);
        ledger.WType(type);
        ledger.WCategory(category);
      });
    }
    return TaxAccounts(code, system);
  }

  bool TaxAccounts(ConstStringPtr code, uint16_t system) {
    const bool paid = system == TwoLetterCode("GP"), received = system == TwoLetterCode("GR");
    if (!paid && !received) return true;
    for (int32_t i = 1; gTaxTab && i <= gTaxTab->GetNumItems(); ++i) {
      CTaxRate* rate = gTaxTab->NthRate(i);
      Str255 held;
      if (paid && rate->RAccountEx(held)[0] == 0) rate->WAccountEx(code);
      if (received && rate->RAccountIn(held)[0] == 0) rate->WAccountIn(code);
    }
    if (gTaxTab) gTaxTab->WriteTaxRates();
    return true;
  }

  std::string file_, output_;
  int number_ = 0;
  Kind kind_ = kNone;
  bool made_ = false;
  bool currencyHeader_ = false;
  tDate firstEnds_ = 0, currentEnds_ = 0;
  int16_t table_ = -1;
  std::vector<int16_t> fields_;
  sample::Books books_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: samplecompany DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  gNoGUI = true;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  std::error_code ignored;
  std::filesystem::remove(argv[2], ignored);
  Maker maker(argv[1], argv[2]);
  std::string line;
  bool good = true;
  int number = 1;
  for (; good && std::getline(in, line); ++number) good = maker.Line(number, line);
  if (good) good = maker.Finish();
  if (maker.Made() && CloseOpenDocument() != noErr) {
    std::fprintf(stderr, "%s: the document could not be saved\n", argv[2]);
    good = false;
  }
  if (!good) std::filesystem::remove(argv[2], ignored);
  return good ? 0 : 1;
}
