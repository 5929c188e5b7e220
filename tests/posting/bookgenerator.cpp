#include "posting/bookgenerator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/pstring.h"
#include "model/accounts.h"
#include "model/detail.h"
#include "model/ledger.h"
#include "model/names.h"
#include "model/periods.h"
#include "model/subfile.h"
#include "model/systemlines.h"
#include "model/transaction.h"
#include "model/transactiontypes.h"
#include "schema/schema.h"

namespace qs_test {

namespace {

constexpr tDBTransaction kTransGenerate = 25;

void ToP(const std::string& text, StringPtr out) { CopyCtoPstr(text.c_str(), out, 255); }

template <class Record>
void WriteNew(int16_t table, const std::function<void(Record&)>& fill) {
  StSessionTransaction operation(kTransGenerate);
  CSelection* selection = CSelection::New(table, "");
  auto* record = new Record;
  record->IRecord(selection);
  record->New();
  fill(*record);
  record->Write();
  record->Dispose();
  selection->Dispose();
}

}  // namespace

void AddAccount(const std::string& code, uint16_t type, uint16_t system, const std::string& pandl, Book* book) {
  Str255 p;
  WriteNew<CAccount>(kAccountFile, [&](CAccount& account) {
    ToP(code, p);
    account.WCode(p);
    account.WType(type);
    account.WSystem(system);
    ToP(pandl, p);
    account.WPandL(p);
  });
  WriteNew<CLedger>(kLedgerFile, [&](CLedger& ledger) {
    ToP(code, p);
    ledger.WCode(p);
    p[0] = 0;
    ledger.WDept(p);
    ledger.WType(type);
    ledger.WSystem(system);
  });
  if (book) {
    book->ledgers[code + "-"] = type;
    if (IsProfitAndLossType(type)) book->pandl[code] = pandl;
    if (system == TwoLetterCode("PL")) book->plLedger = code + "-";
  }
}

void AddName(const std::string& code, int16_t customerType, int16_t supplierType) {
  WriteNew<CName>(kNameFile, [&](CName& name) {
    Str255 p;
    ToP(code, p);
    name.WCode(p);
    name.WName(p);
    name.WKind(1);
    name.WCustType(customerType);
    name.WSuppType(supplierType);
  });
}

uint32_t AddTransaction(const std::string& ourRef, const std::string& type, tPeriod period,
                        const std::string& nameCode, const std::string& contra, double gross,
                        const std::vector<BookLine>& lines) {
  StSessionTransaction operation(kTransGenerate);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->New();
  Str255 p;
  ToP(ourRef, p);
  trans->WOurRef(p);
  ToP(type, p);
  trans->WType(p);
  trans->WPeriod(period);
  ToP(nameCode, p);
  trans->WDebtorCreditor(p);
  ToP(contra, p);
  trans->WContra(p);
  trans->WGross(gross);
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* details = new CSubFile;
  details->ISubFile(detailSelection, kDetailFile);
  const uint16_t shortType = uint16_t((uint8_t(type[0]) << 8) | uint8_t(type[1]));
  for (const BookLine& line : lines) {
    Str255 key;
    ToP(line.key, key);
    Str255 none = {0};
    CDetail* made = AddSimpleLine(*details, key, line.debit, line.credit, 0, line.debit + line.credit, none,
                                  shortType, int16_t(line.period));
    made->WPeriod(int16_t(line.period));
    made->WType(shortType);
  }
  const uint32_t sequence = WriteTransactionAndDetails(*trans, *details);
  details->DisposeAll();
  detailSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  return sequence;
}

Book GenerateBook(const BookOptions& options) {
  Book book;
  const uint16_t BK = TwoLetterCode("BK"), AR = TwoLetterCode("AR"), AP = TwoLetterCode("AP"),
                 PL = TwoLetterCode("PL");
  AddAccount("1000", TwoLetterCode("CA"), BK, "", &book);
  AddAccount("1100", TwoLetterCode("CA"), AR, "", &book);
  AddAccount("2100", TwoLetterCode("CL"), AP, "", &book);
  AddAccount("3000", TwoLetterCode("EQ"), PL, "", &book);
  AddAccount("3100", TwoLetterCode("EQ"), 0, "", &book);
  AddAccount("4000", TwoLetterCode("SA"), 0, "3100", &book);
  AddAccount("4500", TwoLetterCode("IN"), 0, "3100", &book);
  AddAccount("5000", TwoLetterCode("CS"), 0, "3100", &book);
  AddAccount("6000", TwoLetterCode("EX"), 0, "3100", &book);
  AddAccount("6100", TwoLetterCode("EX"), 0, "3900", &book);  // its P&L account is missing
  for (int32_t n = 0; n < options.names; ++n) {
    AddName("D" + std::to_string(n), 2, 0);
    AddName("C" + std::to_string(n), 0, 2);
  }
  std::mt19937 random(options.seed);
  const tPeriod first = gPeriods.FirstOpen(), current = gPeriods.CurrentPeriod();
  std::vector<tPeriod> periods;
  for (tPeriod p = first;; p = gPeriods.Offset(p, 1)) {
    periods.push_back(p);
    if (p >= current || periods.size() > 100) break;
  }
  const char* types[] = {"DI", "CI", "CR", "CP", "JN"};
  const std::vector<std::string> plAccounts = {"4000", "4500", "5000", "6000", "6100"};
  for (int32_t t = 0; t < options.transactions; ++t) {
    BookTransaction bt;
    bt.type = types[t % 5];
    bt.ourRef = "G" + std::to_string(t + 1);
    const tPeriod period = periods[random() % periods.size()];
    const int32_t others = std::max(1, options.linesPerTransaction - 1);
    double total = 0;
    std::string name, contra;
    for (int32_t l = 0; l < others; ++l) {
      const double amount = double(1 + random() % 100000) / 100;
      const std::string account = plAccounts[random() % plAccounts.size()];
      total += amount;
      BookLine line{account + "-", period, 0, 0};
      (bt.type == "DI" || bt.type == "CR" ? line.credit : line.debit) = amount;
      bt.lines.push_back(line);
    }
    if (bt.type == "DI") name = "D" + std::to_string(random() % options.names), contra = "1100";
    if (bt.type == "CI") name = "C" + std::to_string(random() % options.names), contra = "2100";
    if (bt.type == "CR") name = "D" + std::to_string(random() % options.names), contra = "1000";
    if (bt.type == "CP") name = "C" + std::to_string(random() % options.names), contra = "1000";
    if (bt.type == "JN") contra = "3100";
    BookLine balancing{contra + "-", period, 0, 0};
    (bt.type == "DI" || bt.type == "CR" ? balancing.debit : balancing.credit) = total;
    bt.lines.insert(bt.lines.begin(), balancing);
    if (options.faultyEvery > 0 && (t + 1) % options.faultyEvery == 0) {
      switch ((t / options.faultyEvery) % 3) {
        case 0:
          bt.fault = "unbalanced";
          bt.lines.back().debit += 1;
          break;
        case 1:
          bt.fault = "account";
          bt.lines.back().key = "9999-";
          break;
        default:
          bt.fault = "name";
          name = "NOSUCH";
          if (bt.type == "JN") bt.lines.back().key = "9998-";
          break;
      }
    }
    bt.sequence = AddTransaction(bt.ourRef, bt.type, period, name, bt.type == "JN" ? "" : contra, total, bt.lines);
    book.transactions.push_back(std::move(bt));
  }
  return book;
}

std::map<std::string, std::map<tPeriod, double>> ExpectedBalances(const Book& book,
                                                                  const std::vector<const BookTransaction*>& posted) {
  std::map<std::string, std::map<tPeriod, double>> balances;
  const tPeriod current = gPeriods.CurrentPeriod();
  auto add = [&](const std::string& key, tPeriod from, tPeriod to, double amount) {
    for (tPeriod p = from;; p = gPeriods.Offset(p, 1)) {
      balances[key][p] += amount;
      if (p >= to) break;
    }
  };
  for (const BookTransaction* t : posted) {
    for (const BookLine& line : t->lines) {
      const double amount = line.debit - line.credit;
      const auto type = book.ledgers.find(line.key);
      const bool pl = type != book.ledgers.end() && IsProfitAndLossType(type->second);
      if (!pl || CPeriods::PYearOf(line.period) == CPeriods::PYearOf(current)) {
        add(line.key, line.period, current, amount);
        continue;
      }
      // To its year's last period, then into the P&L ledger from the next year on.
      tPeriod last = line.period;
      while (CPeriods::PMonthOf(gPeriods.Offset(last, 1)) != 1) last = gPeriods.Offset(last, 1);
      add(line.key, line.period, last, amount);
      const std::string account = line.key.substr(0, line.key.size() - 1);
      std::string target = book.pandl.at(account) + "-";
      if (!book.ledgers.count(target)) target = book.plLedger;
      add(target, gPeriods.Offset(last, 1), current, amount);
    }
  }
  return balances;
}

double LedgerBalance(const std::string& concat, tPeriod p) {
  CSelection* selection = CSelection::New(kLedgerFile, "");
  auto* ledger = new CLedger;
  ledger->IRecord(selection);
  Str255 key;
  ToP(concat, key);
  double balance = NAN;
  const int16_t index = selection->KeyNumber(CLedger::kConcat);
  uint32_t slot = 0;
  if (selection->Exists(index, key) == 1 && selection->Lookup(index, key, 0, &slot, sizeof slot)) {
    selection->AddToSelection(int32_t(slot));
    selection->FirstRecord();
    ledger->Read();
    balance = ledger->RBalance(p);
  }
  ledger->Dispose();
  selection->Dispose();
  return balance;
}

}  // namespace qs_test
