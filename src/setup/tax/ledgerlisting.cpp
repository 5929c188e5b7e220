// The ledger movements listing. The posted detail lines are read once and grouped by
// ledger and period; each ledger then prints its heading at its first shown period, an
// opening line, its movements with their tax, debit and credit totals, and a closing line
// (or, per period, a balance line and totals for each).
#include "setup/tax/ledgerlisting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <map>
#include <vector>

#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "setup/tax/taxrecords.h"

namespace {

// Pairs the row handed to RepWriteMovements with the detail line's type, which PrintLedger needs
// to sign the tax of a line whose debit and credit cancel out.
struct LedgerMovement {
  RepMovement shown;
  uint16_t lineType = 0;
};
// Posted lines by ledger code and period.
using PostedLines = std::map<std::string, std::map<int16_t, std::vector<LedgerMovement>>>;

// The map keys, the ledger codes and the range bounds all pass through here, so a difference in
// case cannot part a ledger from its lines. The cast matters because toupper is undefined for a
// negative char.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Works in two passes: the posted transactions are gathered by sequence, then each detail line is
// joined to its parent and filed under its ledger and period. PrintLedger then needs only a map
// lookup per ledger and period instead of a search of the file.
PostedLines ReadPostedLines() {
  struct Parent {
    std::string type, date, reference, description;
  };
  std::map<uint32_t, Parent> parents;
  ForEachTransaction([&](uint32_t sequence, CTransaction& t) {
    if (!t.IsPosted()) return;
    Str255 text;
    Parent parent;
    t.RType(text);
    parent.type = PToStd(text).substr(0, 2);
    ShorterDate(t.RTransDate(), text);
    parent.date = PToStd(text);
    parent.reference = PToStd(t.ROurRef(text));
    parent.description = PToStd(t.RNameAndDesc(text));
    parents.emplace(sequence, std::move(parent));
  });
  PostedLines lines;
  CSelection* selection = CSelection::New(kDetailFile, "");
  selection->AllRecords();
  auto* line = new CDetail;
  line->IRecord(nullptr);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(line->ImageBuffer());
    const uint32_t parentSeq = uint32_t(line->GetLong(CDetail::kParentSeq));
    auto parent = parents.find(parentSeq);
    // Unposted transactions never entered the parents map, so this is also what keeps their lines
    // out of the listing.
    if (parent == parents.end()) continue;
    Str255 concat, text;
    line->RConcatKey(concat);
    LedgerMovement m;
    m.shown.transaction = parentSeq;
    m.shown.period = line->GetShort(CDetail::kPeriod);
    m.shown.type = parent->second.type;
    m.shown.date = parent->second.date;
    m.shown.reference = parent->second.reference;
    line->RDescription(text);
    // The line's own description wins; an empty one falls back to the transaction's name and
    // description.
    m.shown.description = text[0] ? PToStd(text) : parent->second.description;
    m.shown.tax = line->RTax();
    m.shown.debit = line->RDebit();
    m.shown.credit = line->RCredit();
    m.lineType = line->RType();
    // A period gets its entry only together with a first line, so an entry that exists is never
    // empty and PrintLedger can take a missing one to mean no movements.
    lines[Upper(PToStd(concat))][m.shown.period].push_back(std::move(m));
  }
  line->Dispose();
  selection->Dispose();
  return lines;
}

// The ledgers to list, sorted by their code.
std::vector<std::vector<unsigned char>> LedgersToList(const tTransRepArg& arg, CSelection* given) {
  // A given selection is taken whole: neither the range nor the plain-only option filters it, and
  // it stays the caller's to dispose. Only a selection made here is disposed here.
  CSelection* selection = given;
  if (selection == nullptr) {
    selection = CSelection::New(kLedgerFile, "");
    selection->AllRecords();
  }
  // Each LoadRecord overwrites the one ledger buffer, so the record images are copied out, each
  // with its sort key.
  std::vector<std::pair<std::string, std::vector<unsigned char>>> found;
  auto* ledger = new CLedger;
  ledger->IRecord(nullptr);
  const std::string first = Upper(arg.firstAccount), last = Upper(arg.lastAccount);
  // A plain account code takes every department of it.
  auto inRange = [&](const std::string& concat, const std::string& code) {
    if (first.empty()) return true;
    // Each bound chooses what it is compared with: without a '-' the account code alone, with one
    // the full code. For "1200" to "1300", a ledger 1300-A compares as "1300" and is taken. The
    // comparison is by character, not by number, so "900" comes after "1200".
    const std::string& low = first.find('-') == std::string::npos ? code : concat;
    const std::string& high = last.find('-') == std::string::npos ? code : concat;
    return low >= first && high <= (last.empty() ? first : last);
  };
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(ledger->ImageBuffer());
    Str255 concat, code;
    ledger->RConcat(concat);
    ledger->RCode(code);
    const uint16_t system = ledger->RSystem();
    // A system field of zero and one of two spaces both count as blank; the plain-only option
    // drops ledgers holding anything else there.
    if (given == nullptr && (arg.params.flags & kLedgerPlainOnly) && system != 0 &&
        system != TwoLetterCode("  "))
      continue;
    if (given == nullptr && !inRange(Upper(PToStd(concat)), Upper(PToStd(code)))) continue;
    found.emplace_back(Upper(PToStd(concat)),
                       std::vector<unsigned char>(ledger->ImageBuffer(), ledger->ImageBuffer() + ledger->ImageSize()));
  }
  ledger->Dispose();
  if (given == nullptr) selection->Dispose();
  // Given selections are sorted too; ledgers with equal codes keep the order in which they were
  // read.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<unsigned char>> images;
  for (auto& f : found) images.push_back(std::move(f.second));
  return images;
}

// The periods from first to last; none for a first period of 0 or one after the last.
std::vector<int16_t> PeriodsOf(const tTransRepArg& arg) {
  std::vector<int16_t> periods;
  if (arg.firstPeriod <= 0 || arg.lastPeriod < arg.firstPeriod) return periods;
  // The loop is bounded twice, by the cap of 400 periods and by the check that the next period is
  // later than this one, so it ends whatever Offset answers.
  for (tPeriod p = arg.firstPeriod; periods.size() < 400;) {
    periods.push_back(int16_t(p));
    if (p >= arg.lastPeriod) break;
    const tPeriod next = gPeriods.Offset(p, 1);
    if (next <= p) break;
    p = next;
  }
  return periods;
}

// PrintLedger turns the sign of the tax totals for ledgers of these types, so that tax on their
// credit side adds up as positive.
bool CreditNatured(uint16_t type) {
  return type == TwoLetterCode("CL") || type == TwoLetterCode("IN") || type == TwoLetterCode("SA") ||
         type == TwoLetterCode("SF") || type == TwoLetterCode("TL");
}

struct Totals {
  double tax = 0, debit = 0, credit = 0;
};

}  // namespace

bool PrintLedger(CReport* report, const tTransRepArg& arg, CSelection* given) {
  // The flag is global, so the guard clears it on every way out, early returns included. It sets
  // false and does not restore an earlier value.
  gShowingGSTInRepMovements = true;
  struct ClearFlag {
    ~ClearFlag() { gShowingGSTInRepMovements = false; }
  } clearFlag;
  const int32_t options = arg.params.flags;
  const bool perPeriod = (options & kLedgerPerPeriod) != 0;
  std::unique_ptr<CRepRuler> movements = GetRULR(167), balances = GetRULR(151);
  movements->SetFieldJust(0, 'L');
  balances->SetStyle(1);
  report->SizeRuler(balances.get());
  report->SetBestPageWidth(balances->Width());
  const PostedLines posted = ReadPostedLines();
  if (!report->OpenReport(arg.params.outputMode, 0)) return false;
  report->CompanyHeader();
  const std::vector<int16_t> periods = PeriodsOf(arg);
  const std::string taxName = PToStd(gTaxName);
  auto stopped = [&] { return report->Error() != 0 || CWaitCursor::UserCancel(); };
  // Shared exit for a cancel or a report error once the report is open. The ruler is taken off the
  // report because the rulers made above are destroyed when PrintLedger returns.
  auto fail = [&] {
    report->PageBreak();
    report->CloseReport(false, false);
    report->UseRuler(nullptr);
    return false;
  };
  auto* ledger = new CLedger;
  ledger->IRecord(nullptr);
  struct DisposeLedger {
    CLedger* l;
    ~DisposeLedger() { l->Dispose(); }
  } disposeLedger{ledger};

  for (const std::vector<unsigned char>& image : LedgersToList(arg, given)) {
    if (stopped()) return fail();
    // One CLedger serves every image in turn; the smaller of the two sizes keeps the copy inside
    // both buffers.
    std::memcpy(ledger->ImageBuffer(), image.data(), std::min<size_t>(image.size(), size_t(ledger->ImageSize())));
    CRepRuler* standard = report->UseStdRuler();
    standard->SetStyle(1);
    standard->SetAttr(kRepRulesAboveAndBelow);
    Str255 concat, accCode, code, dept, text;
    ledger->RConcat(concat);
    ledger->RAccCode(accCode);
    ledger->RCode(code);
    ledger->RDept(dept);
    std::string heading = " " + PToStd(accCode) + " : ";
    Records().ReadAccount(code, [&](CAccount& a) {
      a.RDescription(text);
      heading += PToStd(text);
    });
    if (dept[0] != 0) {
      CSelection* departments = CSelection::New(kDepartmentFile, "");
      departments->AllRecords();
      auto* d = new CDepartment;
      d->IRecord(nullptr);
      for (departments->FirstRecord(); !departments->EndSelection(); departments->NextRecord()) {
        departments->LoadRecord(d->ImageBuffer());
        d->RCode(text);
        if (MatchPStrings(text, dept) != 0) continue;
        d->RDescription(text);
        heading += " (" + PToStd(text) + ")";
        break;
      }
      d->Dispose();
      departments->Dispose();
    }
    const double k = CreditNatured(ledger->RType()) ? -1 : 1;
    const auto byPeriod = posted.find(Upper(PToStd(concat)));
    Totals ledgerTotals;
    // The heading waits for the first period that is not skipped, so a ledger with every period
    // skipped prints nothing.
    bool headed = false, moved = false, movementHeading = false;
    double opening = 0;
    int16_t lastShown = 0;
    for (int16_t p : periods) {
      if (stopped()) return fail();
      // With a balance line before each period's movements, the column heading has to be printed
      // again for each period.
      if (perPeriod) movementHeading = false;
      const std::vector<LedgerMovement>* lines = nullptr;
      if (byPeriod != posted.end()) {
        auto at = byPeriod->second.find(p);
        if (at != byPeriod->second.end()) lines = &at->second;
      }
      // A period is skipped only when it has neither lines nor balances; one with a balance but no
      // movements is still shown.
      if ((options & kLedgerSkipEmptyPeriods) && lines == nullptr && ledger->ZeroBalancesInRange(p, p)) continue;
      Str255 longName;
      gPeriods.LongName(p, longName);
      const double balance = ledger->RBalance(p), actual = ledger->RActual(p);
      if (!headed) {
        headed = true;
        if (report->LinesLeft() < 3)
          report->PageBreak();
        else
          report->NewLine();
        report->UseStdRuler();
        report->Print({RepCell::Text(heading)});
        report->NewLine();
        // Installed after the plain heading is printed, so "(continued)" is kept for later pages.
        // It is removed at the end of the ledger, or the next one would carry this heading.
        report->InstallRunningHeader(*standard, {RepCell::Text(heading + " (continued)")});
        if (!perPeriod) {
          // The period's balance less its own movement is what it opened with: a balance of 500
          // with 120 moved gives 380.
          opening = balance - actual;
          report->UseRuler(balances.get());
          report->Print({RepCell::Text(PToStd(longName)), RepCell::Labelled("Open: ", opening)});
        }
      }
      if (perPeriod) {
        report->UseRuler(balances.get());
        report->Print({RepCell::Text(PToStd(longName)), RepCell::Labelled("Open: ", balance - actual),
                       RepCell::Labelled("This Period: ", actual), RepCell::Labelled("Close: ", balance)});
      }
      // Set before the test for lines, so the closing balance is that of the last period shown,
      // even one without movements.
      lastShown = p;
      if (lines == nullptr) continue;
      moved = true;
      report->UseRuler(movements.get());
      if (!movementHeading) {
        movementHeading = true;
        movements->SetAttr(kRepHeadingAttribute);
        report->Print({RepCell::Text(""), RepCell::Text(""), RepCell::Text(""), RepCell::Text(""),
                       RepCell::Text(""), RepCell::Text(""), RepCell::Text(taxName), RepCell::Text(""),
                       RepCell::Text("Debit"), RepCell::Text("Credit"), RepCell::Text("")});
        movements->SetAttr(0);
      }
      std::vector<RepMovement> shown;
      Totals period;
      for (const LedgerMovement& m : *lines) {
        shown.push_back(m.shown);
        const double net = m.shown.debit - m.shown.credit;
        double tax = 0;
        // The tax normally follows the sign of debit less credit: a credit of 100 with tax 10
        // gives -10, or 10 on a credit-natured ledger. When the two cancel there is no sign to
        // follow, so the line type decides.
        if (std::fabs(net) < 0.0001)
          tax = (m.lineType == kCI || m.lineType == kCP ? k : -k) * m.shown.tax;
        else
          tax = k * std::copysign(std::fabs(m.shown.tax), net);
        period.tax += tax;
        period.debit += m.shown.debit;
        period.credit += m.shown.credit;
      }
      RepWriteMovements(report, {int16_t(perPeriod ? 0 : 2), &shown});
      ledgerTotals.tax += period.tax;
      ledgerTotals.debit += period.debit;
      ledgerTotals.credit += period.credit;
      if (perPeriod) {
        movements->SetAttr(kRepSubtotalLines);
        report->Print({RepCell::Text(""), RepCell::Text(""), RepCell::Text(""), RepCell::Text(""),
                       RepCell::Text(""), RepCell::Text(""), RepCell::Amount(period.tax), RepCell::Text(""),
                       RepCell::Amount(period.debit), RepCell::Amount(period.credit), RepCell::Text("")});
        movements->SetAttr(0);
      }
    }
    // Without movements there is nothing to total, so such a ledger ends after its opening line.
    if (moved && !perPeriod) {
      report->UseRuler(movements.get());
      movements->SetAttr(kRepSubtotalLines);
      report->Print({RepCell::Text(""), RepCell::Text(""), RepCell::Text(""), RepCell::Text(""),
                     RepCell::Text(""), RepCell::Text(""), RepCell::Amount(ledgerTotals.tax), RepCell::Text(""),
                     RepCell::Amount(ledgerTotals.debit), RepCell::Amount(ledgerTotals.credit), RepCell::Text("")});
      movements->SetAttr(0);
      Str255 lastName;
      gPeriods.LongName(lastShown, lastName);
      // The movement printed is the difference of two ledger balances, not the sum of the listed
      // lines: opening 380 and closing 450 give 70.
      const double closing = ledger->RBalance(lastShown);
      report->UseRuler(balances.get());
      report->Print({RepCell::Text(PToStd(lastName)), RepCell::Text(""),
                     RepCell::Labelled("Movement: ", closing - opening), RepCell::Labelled("Close: ", closing)});
    }
    report->KillRunningHeader();
  }
  report->PageBreak();
  report->CloseReport(report->Error() == 0, false);
  report->UseRuler(nullptr);
  // The error is read again after closing, so one raised by the close itself also answers false.
  return report->Error() == 0;
}
