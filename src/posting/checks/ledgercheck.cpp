// The ledger check. The tables it compares are read into memory once (accounts, ledgers
// with their open balances, department links, the open invoices summed per name, the
// overpayments per name), so that each account, name and period is then judged without
// another search. Everything found goes to the report; name balances are forced only with
// fixBalances, and the forced balances with their log entry are one database
// transaction, kept whole even when the check is stopped part way.
#include "posting/checks/ledgercheck.h"

#include <cmath>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/document/docsettings.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "posting/checks/checkreport.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/checks/doclog.h"
#include "posting/engine/posting.h"
#include "posting/checks/versioncheck.h"
#include "schema/schema.h"

namespace {

using posting::CheckReport;
using posting::CheckStopped;
using posting::FoldCode;

// AR and AP mark the control accounts whose balances ControlTotals compares with the name
// balances. PL marks the account that a profit and loss account must name in its pandl field.
constexpr uint16_t kLedgerSystemAR = TwoLetterCode("AR");
constexpr uint16_t kLedgerSystemAP = TwoLetterCode("AP");
constexpr uint16_t kLedgerSystemPL = TwoLetterCode("PL");
constexpr uint16_t kBlankCode = TwoLetterCode("  ");
constexpr uint32_t kEventCustom = MakeFourCC("cust");

// Two amounts agree when their difference lies strictly within 0.0001.
bool Agree(double a, double b) { return std::fabs(a - b) < 0.0001; }

// An unset two-letter code reads as zeros; it means the same as two blanks.
uint16_t Blanked(uint16_t code) { return code == 0 ? kBlankCode : code; }

std::string LedgerText(ConstStringPtr p) { return PToStd(p); }

struct Account {
  std::string code, group, category, pandl, currency;
  uint16_t type = 0, system = 0;
};

struct Ledger {
  std::string concat, dept, category;
  uint16_t type = 0, system = 0;
  std::vector<double> balances;  // the open periods, oldest first
};

// The account part of a ledger's Concat, as the "code-@" search selects it.
std::string AccountPart(const std::string& concat) {
  // The first dash ends the account part, so "4000-SYD" gives "4000". A Concat without a dash is
  // taken whole.
  const size_t dash = concat.find('-');
  return FoldCode(dash == std::string::npos ? concat : concat.substr(0, dash));
}

// Writes one log event of the repair with texts of at most 15 characters.
void LogRepair(const char* a, const char* b = nullptr, const char* c = nullptr) {
  Str255 p1, p2, p3;
  CopyCtoPstr(a, p1, 255);
  if (b) CopyCtoPstr(b, p2, 255);
  if (c) CopyCtoPstr(c, p3, 255);
  gLog->Log(kEventCustom, p1, b ? p2 : nullptr, c ? p3 : nullptr);
}

// The forced name balances and their log entries: one database transaction, opened at
// the first forced balance and ended (kept) whether the check finishes or stops.
class ForcedBalances {
 public:
  // Covers a way out on which nobody called End. A second End does nothing, because the first one
  // clears open.
  ~ForcedBalances() { End(); }
  // Called before each forced balance; the first call opens the transaction and later ones join
  // it, so a run that forces nothing opens none.
  void Begin() {
    if (!open) {
      mark = CSession::SessionBeginTransaction(kTransRepair);
      open = true;
    }
  }
  void Debtors() { debtors = true; }
  void Creditors() { creditors = true; }
  // The entries of what was forced, once each.
  void LogDebtors() {
    if (debtors && !debtorsLogged) LogRepair("Fix AR"), debtorsLogged = true;
  }
  void LogCreditors() {
    if (creditors && !creditorsLogged) LogRepair("Fix AP"), creditorsLogged = true;
  }
  // The log entries are written while the transaction is still open, so they belong to it together
  // with the balances. When a pass was stopped part way, its entry has not been written yet and is
  // written here.
  void End() {
    if (!open) return;
    LogDebtors();
    LogCreditors();
    open = false;
    CSession::SessionEndTransaction(mark);
  }

 private:
  tDBTransRef mark = kNoSessionRef;
  bool open = false, debtors = false, creditors = false;
  bool debtorsLogged = false, creditorsLogged = false;
};

// One run of the check. Load fills the tables and sets the number of progress steps, the passes
// after it judge from those tables and add up totals, and three problem counters decide the
// verdict.
class LedgerCheck {
 public:
  explicit LedgerCheck(MDiagnosticFeedback* feedback) : feedback(feedback), report(feedback) {}

  // The order matters. The P&L repair comes before Load so that the loaded accounts include what
  // it made. Structure, Debtors and Creditors add up the sums that ControlTotals compares, so it
  // must follow all three.
  bool Run() {
    NotifyFilesChanged({kAccountFile, kNameFile, kProductFile});
    // GLBalance adds to this count, so a count left by an earlier run has to be cleared first.
    if (feedback) feedback->balanceErrors = 0;
    try {
      RepairMissingPL();
      Load();
      Structure();
      GLBalance();
      NameKinds();
      Debtors();
      Products();
      Creditors();
      forced.End();
      ControlTotals();
      CurrencyDeltas();
      FutureLogDates();
    } catch (const ShutdownException&) {
      // A shutdown is passed on to the caller without a verdict line, but the balances forced so
      // far are kept first.
      forced.End();
      throw;
    } catch (const CheckStopped&) {
      return Cancel();
    } catch (const std::exception& e) {
      ConsoleOutput("[ERROR] ledger check: %s", e.what());
      return Cancel();
    }
    // Balances that were forced still count as problems, so a run that mends them answers false.
    // Names of the wrong kind, inexact zero stock and future log dates are told without being
    // counted, and do not spoil the verdict.
    const bool ok = structureProblems + plProblems + deltaErrors == 0;
    report.Line(ok ? "Ledgers OK" : "Problems found in ledgers. Please call technical support.");
    return ok;
  }

 private:
  bool Cancel() {
    forced.End();
    report.Cancelled();
    return false;
  }

  // Without a feedback there is nobody to ask for the repair, so balances are then reported and
  // left as they are.
  bool Fix() const { return feedback != nullptr && feedback->fixBalances; }

  void RepairMissingPL() {
    bool found = false;
    auto account = posting::MakeRecord<CAccount>();
    // Once an account with the PL system code has been seen, found stays true for the rest of the
    // scan.
    posting::ForEachStored(kAccountFile, *account, [&](CSelection&) { found = found || account->RSystem() == kLedgerSystemPL; });
    if (found) return;
    // A repair that cannot be made is taken back whole and told by the repair itself; the
    // accounts that close into no P&L account are then reported below.
    if (MissingPLRepair()) report.Line("Repaired missing P&L account");
  }

  void Load() {
    current = gPeriods.CurrentPeriod();
    // The list starts one period after the oldest and runs up to the current one, so its last
    // element is the current period. It stays empty when the oldest period is the current one.
    first = gPeriods.Offset(GetOldestPeriod(), 1);
    for (tPeriod p = first; p <= current; p = gPeriods.Offset(p, 1)) periods.push_back(p);

    Str255 t;
    auto account = posting::MakeRecord<CAccount>();
    posting::ForEachStored(kAccountFile, *account, [&](CSelection&) {
      Account a;
      // The comma expression first has the record fill t, then hands t on. The one buffer serves
      // each field in turn because LedgerText copies the text out before the next call.
      a.code = LedgerText((account->RCode(t), t));
      a.group = LedgerText((account->RSet(t), t));
      a.category = LedgerText((account->RCategory(t), t));
      a.pandl = LedgerText((account->RPandL(t), t));
      a.currency = LedgerText((account->RCurrency(t), t));
      a.type = account->RType();
      a.system = account->RSystem();
      accounts.push_back(std::move(a));
    });

    auto ledger = posting::MakeRecord<CLedger>();
    posting::ForEachStored(kLedgerFile, *ledger, [&](CSelection&) {
      Ledger l;
      l.concat = LedgerText((ledger->RConcat(t), t));
      l.dept = LedgerText((ledger->RDept(t), t));
      l.category = LedgerText((ledger->RCategory(t), t));
      l.type = ledger->RType();
      l.system = ledger->RSystem();
      // Element i of balances belongs to element i of periods; GLBalance and the control account
      // lookup in Structure rely on this.
      for (tPeriod p : periods) l.balances.push_back(ledger->RBalance(p));
      // The size before the push is the index this ledger is about to get. Indexes are kept rather
      // than pointers because the vector may move its elements as it grows.
      ledgerOf[AccountPart(l.concat)].push_back(ledgers.size());
      ledgerByConcat[FoldCode(l.concat)].push_back(ledgers.size());
      ledgers.push_back(std::move(l));
    });

    auto link = posting::MakeRecord<CDeptSetLink>();
    posting::ForEachStored(kLinkFile, *link, [&](CSelection&) {
      Str255 group, dept;
      link->RSet(group);
      link->RDept(dept);
      // The group is folded because it is a search key, while the department keeps its stored
      // spelling for the messages and is folded later by CountConcat.
      groupDepts[FoldCode(LedgerText(group))].push_back(LedgerText(dept));
    });

    auto trans = posting::MakeRecord<CTransaction>();
    posting::ForEachStored(kTransactionFile, *trans, [&](CSelection&) {
      Str255 type, status, name;
      trans->RType(type);
      trans->RStatus(status);
      trans->RDebtorCreditor(name);
      const std::string kind = FoldCode(LedgerText(type)), code = FoldCode(LedgerText(name));
      // These two sets take any type that begins with DI or CI, whatever its status. The sums
      // below are narrower: status P, and exactly DII or CII.
      if (kind.rfind("DI", 0) == 0) withDebtorInvoices.insert(code);
      if (kind.rfind("CI", 0) == 0) withCreditorInvoices.insert(code);
      if (LedgerText(status) != "P") return;
      // The part still unpaid: a gross of 110 with 40 paid leaves 70 open.
      const double open = trans->RGross() - trans->RAmtPaid();
      if (kind == "DII") {
        receivable[code] += open;
        receivablesTotal += open;
        ++postedDebtorInvoices;
      } else if (kind == "CII") {
        payable[code].amount += open;
        payable[code].count += 1;
        payablesTotal += open;
        ++postedCreditorInvoices;
      }
    });

    auto payment = posting::MakeRecord<CPayment>();
    CSelection* overpaid = CSelection::New(kPaymentsFile, "");
    payment->IRecord(overpaid);
    // Payments with a negative invoice number are the overpayments; the number then refers to a
    // name instead of an invoice.
    overpaid->Search(kSearchNew, CPayment::kInvoiceID, kRelLess, int32_t(0));
    for (overpaid->FirstRecord(); !overpaid->EndSelection(); overpaid->NextRecord()) {
      payment->Read();
      if (payment->ReadError() != 0) continue;
      // Clearing the top bit leaves the sequence number of the name, which Debtors uses as its
      // key. An invoice number of -2147483636 is 0x8000000C in bits and gives name 12. Several
      // overpayments of one name add up.
      overpayments[uint32_t(payment->RInvoice()) & 0x7FFFFFFFu] += payment->RGross();
      overpaymentsTotal += payment->RGross();
      ++overpaymentCount;
    }
    overpaid->Dispose();

    CSelection* names = CSelection::New(kNameFile, "");
    names->AllRecords();
    // This counts the records that cannot be read as well, which fits ForEachName: it takes a step
    // for those too.
    nameCount = names->RecordsInSelection();
    auto name = posting::MakeRecord<CName>();
    name->IRecord(names);
    for (names->FirstRecord(); !names->EndSelection(); names->NextRecord()) {
      name->Read();
      if (name->ReadError() != 0) continue;
      if (name->RCustType() == 2) ++debtorCount;
      if (name->RSuppType() == 2) ++creditorCount;
    }
    names->Dispose();

    CSelection* products = CSelection::New(kProductFile, "");
    products->AllRecords();
    stockedCount = 0;
    auto product = posting::MakeRecord<CProduct>();
    product->IRecord(products);
    for (products->FirstRecord(); !products->EndSelection(); products->NextRecord()) {
      product->Read();
      // Products steps and judges by the same test, so a change here must be made there as well or
      // the progress will not add up.
      if (product->ReadError() == 0 && product->GetShort(CProduct::kHash) >= 8) ++stockedCount;
    }
    products->Dispose();

    const int32_t open = int32_t(periods.size());
    // Structure takes one step for each account, GLBalance one for each ledger in each open
    // period, Debtors one for each name, and Products one for each product counted above.
    // Creditors steps for its names and then for the invoices and overpayments.
    report.SetSteps(creditorCount + nameCount + postedCreditorInvoices + int32_t(accounts.size()) + debtorCount +
                    int32_t(ledgers.size()) * (open + 1) + postedDebtorInvoices + overpaymentCount + stockedCount);
  }

  std::vector<size_t> LedgersOf(const std::string& accountCode) const {
    const auto found = ledgerOf.find(FoldCode(accountCode));
    return found == ledgerOf.end() ? std::vector<size_t>{} : found->second;
  }
  int32_t CountConcat(const std::string& concat) const {
    const auto found = ledgerByConcat.find(FoldCode(concat));
    return found == ledgerByConcat.end() ? 0 : int32_t(found->second.size());
  }
  // Compares folded codes and returns the first match, or null. The pointer stays good because
  // accounts does not grow after Load.
  const Account* FindAccount(const std::string& code) const {
    for (const Account& a : accounts)
      if (FoldCode(a.code) == FoldCode(code)) return &a;
    return nullptr;
  }

  // Judges each account by one of three shapes: a single plain ledger, a plain ledger with a
  // currency delta ledger, or one ledger for each department of its group. Then it compares the
  // ledgers' own fields with the account and gathers the control balances.
  void Structure() {
    if (report.Verbose()) report.Line("Checking chart of accounts structure");
    Str255 code, delta;
    for (const Account& account : accounts) {
      const std::vector<size_t> mine = LedgersOf(account.code);
      const std::string search = account.code + "-@";
      // A group without departments gives its accounts one plain ledger, as code changes make it.
      const auto depts = account.group.empty() ? groupDepts.end() : groupDepts.find(FoldCode(account.group));
      const bool departmental = depts != groupDepts.end() && !depts->second.empty();
      if (!departmental && account.currency.empty()) {
        if (mine.size() != 1) {
          Problem("Extra/Missing ledger: " + search + "\r");
        } else if (!ledgers[mine[0]].dept.empty()) {
          Problem("Invalid Dept: " + ledgers[mine[0]].dept + "\r");
        }
      } else if (!departmental) {
        // An account with a currency needs its own ledger and the delta ledger. The count alone
        // could be met by a wrong pair, so the delta ledger is also looked up by its full Concat.
        if (mine.size() != 2) Problem("Extra/Missing currency delta ledger: " + search + "\r");
        CopyCtoPstr(account.code.c_str(), code, 255);
        GetDeltaAccount(code, delta);
        if (CountConcat(LedgerText(delta)) != 1) Problem("Extra/Missing currency delta ledger: " + LedgerText(delta) + "\r");
      } else {
        for (const std::string& dept : depts->second) {
          const std::string concat = account.code + "-" + dept;
          const int32_t n = CountConcat(concat);
          if (n != 1) Problem("Ledger mismatch: " + concat + " (" + std::to_string(n) + " found)\r");
        }
        // The loop above finds missing and doubled ledgers; this finds those of departments
        // outside the group. With departments A and B and ledgers 4000-A, 4000-B and 4000-C, both
        // counts are 1, but 2 is less than 3.
        if (depts->second.size() < mine.size()) Problem("Extra ledger: " + search + "\r");
      }
      for (size_t i : mine) {
        const Ledger& ledger = ledgers[i];
        // A delta ledger does not take its system code from the account: it must be blank, even
        // under an AR or AP account. The comparisons with the account below are therefore skipped
        // for it.
        if (FoldCode(ledger.dept) == "~~DEL") {
          if (Blanked(ledger.system) != kBlankCode) {
            Problem("Delta account system type for " + ledger.concat + " is not blank\r");
            if (feedback) feedback->deltaTypesFound = true;
          }
          continue;
        }
        if (ledger.type != account.type) Problem("Mismatched ledger type for " + ledger.concat + "\r");
        if (Blanked(ledger.system) != Blanked(account.system))
          Problem("Mismatched ledger system type for " + ledger.concat + "\r");
        if (FoldCode(ledger.category) != FoldCode(account.category))
          Problem("Mismatched Category for " + ledger.concat + "\r");
      }
      if (IsProfitAndLossType(account.type)) {
        // An empty pandl, a code that matches no account, and an account without the PL system
        // code are all reported as the same problem.
        const Account* pl = account.pandl.empty() ? nullptr : FindAccount(account.pandl);
        if (pl == nullptr || pl->system != kLedgerSystemPL) {
          report.Line("Bad PL: " + account.code + "\r");
          ++plProblems;
        }
      } else if (account.system == kLedgerSystemAR || account.system == kLedgerSystemAP) {
        // A Concat that ends in the dash is the ledger without a department, and back() is its
        // balance in the current period. Payables are subtracted to turn their sign: a ledger
        // balance of -500 becomes 500, comparable with the positive creditor balances.
        const auto found = ledgerByConcat.find(FoldCode(account.code + "-"));
        if (found != ledgerByConcat.end() && !periods.empty()) {
          const double balance = ledgers[found->second.front()].balances.back();
          if (account.system == kLedgerSystemAR) receivablesControl += balance;
          else payablesControl -= balance;
        }
      }
      report.Step();
    }
  }

  void Problem(const std::string& line) {
    report.Line(line);
    ++structureProblems;
  }

  // In each open period the balances of all ledgers, delta ledgers included, must add up to zero.
  // However many periods are out, one line is reported and one problem counted.
  void GLBalance() {
    if (report.Verbose()) report.Line("Checking GL balance");
    bool outOfBalance = false;
    for (size_t at = 0; at < periods.size(); ++at) {
      double sum = 0;
      for (const Ledger& ledger : ledgers) {
        sum += ledger.balances[at];
        report.Step();
      }
      if (!Agree(sum, 0)) outOfBalance = true;
    }
    if (!outOfBalance) return;
    if (feedback) feedback->balanceErrors += 1;
    report.Line("GL is out of balance (!)");
    ++plProblems;
  }

  // Uses the sets gathered by Load. What it finds goes to the console, not to the report.
  void NameKinds() {
    auto name = posting::MakeRecord<CName>();
    posting::ForEachStored(kNameFile, *name, [&](CSelection&) {
      Str255 code;
      name->RCode(code);
      const std::string folded = FoldCode(LedgerText(code));
      if (withDebtorInvoices.count(folded) && name->RCustType() != 2)
        ConsoleOutput("[ERROR] Name %s has DIs but is not a Debtor", LedgerText(code).c_str());
      if (withCreditorInvoices.count(folded) && name->RSuppType() != 2)
        ConsoleOutput("[ERROR] Name %s has CIs but is not a Creditor", LedgerText(code).c_str());
    });
  }

  // Every name in order of code, or only the creditors, each read afresh to be forced.
  void ForEachName(bool creditorsOnly, const std::function<void(CName&, CSelection&)>& visit) {
    CSelection* names = CSelection::New(kNameFile, "");
    auto name = posting::MakeRecord<CName>();
    name->IRecord(names);
    try {
      names->AllRecords();
      // Narrows the selection of all names to those with supplier type 2, the value Load counts as
      // a creditor.
      if (creditorsOnly) names->Search(kSearchNarrow, CName::kSupplierType, kRelEqual, int(2));
      names->SortByKey(names->KeyNumber(CName::kCode), kAscending);
      for (names->FirstRecord(); !names->EndSelection(); names->NextRecord()) {
        name->Read();
        if (name->ReadError() == 0) visit(*name, *names);
        report.Step();
      }
    } catch (...) {
      // The selection is a plain pointer, so it has to be disposed of here before an exception,
      // such as a stop, goes on to Run.
      names->Dispose();
      throw;
    }
    names->Dispose();
  }

  // Goes through all names, not just debtors, so a balance left on a name of another kind is found
  // too. Names without open invoices or overpayments are expected to stand at zero.
  void Debtors() {
    if (report.Verbose()) report.Line("Checking debtor balances");
    ForEachName(false, [&](CName& name, CSelection& names) {
      Str255 code;
      name.RCode(code);
      const double balance = name.RDTotalBal();
      // Adds the balance as it was read, before any forcing, so ControlTotals judges the balances
      // the run found.
      namesTotal += balance;
      const auto r = receivable.find(FoldCode(LedgerText(code)));
      const double owed = r == receivable.end() ? 0 : r->second;
      const auto o = overpayments.find(names.SequenceNumber() & 0x7FFFFFFFu);
      const double overpaid = o == overpayments.end() ? 0 : o->second;
      // With 300 owed and 50 overpaid the balance should be 250. If the name shows 200, the
      // adjustment below is +50, the difference and not the new balance.
      const double apparent = owed - overpaid;
      if (Agree(apparent, balance)) return;
      report.Linef("Debtor: %s bal = %0.2f; OPs = %0.2f; receivable = %0.2f; apparent bal = %0.2f",
                   LedgerText(code).c_str(), balance, overpaid, owed, apparent);
      ++structureProblems;
      if (!Fix()) return;
      report.Line("forcing balance...");
      // The transaction must be open before the record is read for update, so that the write falls
      // inside it. The debtor flag is set after the write, so the log entry is not made for a
      // balance that was never written.
      forced.Begin();
      name.ReadForPrivilegedUpdate();
      name.AdjustDebtor(apparent - balance, DocSettings().agingCycle);
      name.WritePrivileged();
      forced.Debtors();
    });
    forced.LogDebtors();
  }

  void Products() {
    auto product = posting::MakeRecord<CProduct>();
    posting::ForEachStored(kProductFile, *product, [&](CSelection&) {
      if (product->GetShort(CProduct::kHash) < 8) return;
      const double onHand = product->RSOHCurrent();
      // Catches remainders of arithmetic such as 0.000000001, which are not zero but lie within
      // 0.00000001 of it. An exact zero passes, and the stock is not changed.
      if (onHand != 0 && onHand > -0.00000001 && onHand < 0.00000001) {
        Str255 code;
        product->RCode(code);
        report.Line("Product " + LedgerText(code) + " has inexactly zero SOH");
      }
      report.Step();
    });
  }

  // Works like Debtors but visits creditors alone, and overpayments play no part: the balance must
  // equal the open posted CII invoices of the name.
  void Creditors() {
    if (report.Verbose()) report.Line("Checking creditor balances");
    ForEachName(true, [&](CName& name, CSelection&) {
      Str255 code;
      name.RCode(code);
      const double balance = name.RCCurrent();
      creditorsTotal += balance;
      const auto p = payable.find(FoldCode(LedgerText(code)));
      const double owed = p == payable.end() ? 0 : p->second.amount;
      const int count = p == payable.end() ? 0 : p->second.count;
      if (Agree(owed, balance)) return;
      report.Linef("Creditor: %s bal = %0.2f; payable = %0.2f (%d trans)", LedgerText(code).c_str(), balance, owed, count);
      ++structureProblems;
      if (!Fix()) return;
      report.Line("forcing balance...");
      forced.Begin();
      name.ReadForPrivilegedUpdate();
      name.AdjustCreditor(owed - balance);
      name.WritePrivileged();
      forced.Creditors();
    });
    forced.LogCreditors();
    // Load budgeted steps for the posted invoices and the overpayments, but no pass steps through
    // them one by one, so they are used up here.
    for (int32_t i = 0; i < postedDebtorInvoices + postedCreditorInvoices + overpaymentCount; ++i) report.Step();
  }

  // As each debtor balance should be receivable less overpayments, names plus overpayments must
  // equal the receivables: 250 + 50 = 300. The names alone must equal the AR control balance. This
  // also finds an open invoice whose code matches no name, which the pass over the names cannot
  // see.
  void ControlTotals() {
    if (!Agree(namesTotal + overpaymentsTotal, receivablesTotal) || !Agree(namesTotal, receivablesControl)) {
      report.Linef("Debtors: Sum Names = %0.2f; OPs = %0.2f; Receivables = %0.2f; AccRec = %0.2f", namesTotal,
                   overpaymentsTotal, receivablesTotal, receivablesControl);
      ++structureProblems;
    }
    // The names' sum holds creditors alone, while the payables hold all posted CII invoices, so an
    // invoice on a name that is not a creditor shows up here as a difference.
    if (!Agree(creditorsTotal, payablesTotal) || !Agree(creditorsTotal, payablesControl)) {
      report.Linef("Creditors: Sum Names = %0.2f; Payables = %0.2f; AccPay = %0.2f", creditorsTotal, payablesTotal,
                   payablesControl);
      ++structureProblems;
    }
  }

  void CurrencyDeltas() {
    if (report.Verbose()) report.Line("Checking currency deltas");
    // The number returned counts towards the verdict in Run.
    deltaErrors = CheckCurrencyDeltas(feedback);
  }

  // Log records dated later than now are only counted: the log is never rewritten.
  void FutureLogDates() {
    // Taken once, so that all records are measured against the same moment however long the scan
    // lasts.
    const tDate now = CurrentDateTime();
    int32_t future = 0;
    auto record = posting::MakeRecord<CLogRec>();
    posting::ForEachStored(kLogFile, *record, [&](CSelection& log) {
      if (log.LastModifiedDate() > now) ++future;
    });
    if (future > 0) report.Linef("%d log records are dated later than now", int(future));
  }

  MDiagnosticFeedback* feedback;
  CheckReport report;
  ForcedBalances forced;
  tPeriod current = 0, first = 0;
  std::vector<tPeriod> periods;
  std::vector<Account> accounts;
  std::vector<Ledger> ledgers;
  // Both maps lead from a folded key to indexes into ledgers: ledgerOf by the account part,
  // ledgerByConcat by the whole Concat. A list longer than one in ledgerByConcat means a duplicate
  // ledger.
  std::map<std::string, std::vector<size_t>> ledgerOf, ledgerByConcat;
  std::map<std::string, std::vector<std::string>> groupDepts;
  std::set<std::string> withDebtorInvoices, withCreditorInvoices;
  struct Payable {
    double amount = 0;
    int count = 0;
  };
  // Receivable and payable are keyed by folded name code, overpayments by the sequence number of
  // the name, because that is what an overpayment stores.
  std::map<std::string, double> receivable;
  std::map<std::string, Payable> payable;
  std::map<uint32_t, double> overpayments;
  double receivablesTotal = 0, payablesTotal = 0, overpaymentsTotal = 0;
  double receivablesControl = 0, payablesControl = 0, namesTotal = 0, creditorsTotal = 0;
  int32_t postedDebtorInvoices = 0, postedCreditorInvoices = 0, overpaymentCount = 0;
  int32_t nameCount = 0, debtorCount = 0, creditorCount = 0, stockedCount = 0;
  // Run answers true when these three add up to zero, so a new kind of problem must be added to
  // one of them to affect the verdict.
  int32_t structureProblems = 0, plProblems = 0, deltaErrors = 0;
};

}  // namespace

// The check object lives for this one call, so each run starts with empty tables and zero
// counters.
bool DoLedgerIntegrity(MDiagnosticFeedback* feedback) { return LedgerCheck(feedback).Run(); }
