// What leaving a cell of the account layouts checks and recomputes, and the tax arithmetic
// every layout shares: a line's net, tax and gross follow from one another by its tax
// code's rate, with either the gross or the net leading, and a change of name or tax
// settings re-derives the codes of all lines. Money is stored to the cent, so every value
// derived from another is derived from the other as read back.
#include <cmath>
#include <cstring>
#include <string>

#include "app/document/globals.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autocomplete.h"
#include "lists/grid/adhoctext.h"
#include "lists/validation/validation.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnhelpers.h"

// Compiled in one unit with the library's other files: a namespace of its own.
namespace trnaccounts {

constexpr double kAmountBound = 99999999999.0;
// Smaller than a cent, so an amount of 0.01 still counts as non-zero while floating-point residue
// does not.
constexpr double kZeroTolerance = 0.0001;
constexpr int16_t kMessageSystemAccount = 53;
constexpr int16_t kMessageAccountTooLong = 79;
// The check is "size >= limit" on the editor's bytes, so 13 bytes is the longest account text let
// through and 14 is refused.
constexpr size_t kAccountDeptLimit = 14;
// An account's Flags bits: kept out of the prompt-payment discount; lines need a job.
constexpr int16_t kAccountNotDiscountable = 0x20;
constexpr int16_t kAccountNeedsJob = 0x04;
constexpr int32_t kBankStatementImport = 0x1000000;
constexpr int16_t kJobFilterPurchases = 39;
constexpr int16_t kJobFilterOthers = 11;
constexpr int16_t kDescriptionHistory = 2;
constexpr int16_t kGSTCountry = 9;


std::string EditorText(CAdHocText* editor) { return editor ? editor->GetString() : std::string(); }

// A typed amount; "%" marks a percentage, which comes back without its sign.
double ReadAmount(std::string text, bool* percent) {
  // The sign may stand anywhere in the text, but only the first one is removed. The number itself
  // is not scaled: "12.5%" gives 12.5 with percent set, and the callers divide by 100. Percent may
  // be null when the caller does not care.
  const size_t at = text.find('%');
  if (percent) *percent = at != std::string::npos;
  if (at != std::string::npos) text.erase(at, 1);
  Str255 p;
  StdToP(text, p);
  return NumberFormatter().FmtPtoF(1, p);
}

// The rate is a fraction, 0.15 for 15 %, as the divisions by (1 + rate) below require. With no tax
// table loaded it is 0, which makes net and gross equal.
double RateAt(ConstStringPtr code, tDate date) { return gTaxTab ? gTaxTab->GetTaxRate(code, date) : 0; }

// What a line takes from its account.
struct tAccountOfLine {
  bool found = false;
  bool notDiscountable = false;
  bool needsJob = false;
  uint16_t system = 0;
  int16_t securityLevel = 0;
  Str15 taxCode = {};
};

// The record is only at hand inside the callback, so everything needed from it is copied out
// there. If no account is read, found stays false, the flags keep their defaults (discountable, no
// job needed) and the tax code becomes "*", so an unknown account brings no tax to its line.
tAccountOfLine ReadAccountOfLine(ConstStringPtr code) {
  tAccountOfLine facts;
  Str255 account;
  ExtractAccount(code, account);
  Records().ReadAccount(account, [&](CAccount& record) {
    facts.found = true;
    facts.notDiscountable = record.TestFlags(kAccountNotDiscountable);
    facts.needsJob = record.TestFlags(kAccountNeedsJob);
    facts.system = record.RSystem();
    facts.securityLevel = record.GetShort(CAccount::kSecurityLevel);
    Str255 tax;
    record.RGstType(tax);
    // The code is read into a full-sized string first and then copied with the field's own size as
    // the bound, since taxCode is far shorter than a Str255.
    CopyPStringLL(tax, facts.taxCode, sizeof facts.taxCode);
  });
  if (!facts.found) StdToP("*", facts.taxCode);
  return facts;
}

// Compares the length byte as well, so a longer code that merely starts with "*" is not taken for
// no tax.
bool IsNoTaxCode(ConstStringPtr code) { return code[0] == 1 && code[1] == '*'; }

}  // namespace trnaccounts

// Set when the user picks "Just Beep" in ExitTaxCell. It is global, so the choice then holds for
// all grids, and it is tested before the country, so it silences both wordings of the alert.
bool gJustBeepOnTaxChange = false;

// Tells ExitTextField to let the gross lead when an account or tax code changes: either the
// owner's flag text is "?" or the transaction carries the statement import bit. Without an owner
// the net leads.
bool CEditTrnDetails::TaxInclusiveDefault() {
  if (!owner) return false;
  if (owner->FlagFieldText() == "?") return true;
  CTransaction* transaction = owner->Transaction();
  return transaction && (transaction->RFlags() & trnaccounts::kBankStatementImport) != 0;
}

void CEditTrnDetails::ShowInEditor(CAdHocText* editor, int16_t format, double value) {
  if (!editor) return;
  Str255 text;
  NumberFormatter().FmtFtoP(format, value, text);
  editor->SetTextPtr(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Records the line's code, net and rate as they were before the exit, because the handlers
// overwrite the line and still need the old values to compare and compute with. False means there
// is no line or no editor, so there is nothing to check, and ExitTextField then lets the user go.
bool CEditTrnDetails::BeginCellExit(const LongPoint& cell, tCellExit& exit) {
  const uint16_t type = ShortType();
  exit.line = DetailAt(cell.v);
  if (exit.line == nullptr) {
    ConsoleOutput("[ERROR] exit non-existent line");
    return false;
  }
  exit.editor = CurrentEditor();
  if (exit.editor == nullptr) return false;
  exit.line->RTaxRate(exit.oldCode);
  // A journal's net is not read; it counts as 0 here.
  exit.oldNet = type == kJN ? 0 : exit.line->RNet(type);
  exit.date = owner ? owner->TransDate() : 0;
  exit.oldRate = trnaccounts::RateAt(exit.oldCode, exit.date);
  exit.changed = exit.editor->IsChanged();
  cellChanged = exit.changed;
  return true;
}

bool CEditTrnDetails::ExitJobCell(CDetail* line, CAdHocText* editor, bool changed, bool atSignRule) {
  using namespace trnaccounts;
  // With checkJobsOnlyWhereNeeded on, the line's account decides whether a job is looked up at
  // all. With it off, a typed or emptied cell always goes to CheckJob, and a blank, untouched one
  // does so only if the account needs a job. Tabbing through an empty job cell is therefore no way
  // past an account that demands one.
  const bool onlyWhereNeeded = owner && owner->GridOptions().checkJobsOnlyWhereNeeded;
  const std::string text = EditorText(editor);
  if (atSignRule && onlyWhereNeeded && text.find('@') != std::string::npos) return false;
  if (onlyWhereNeeded || (text.empty() && !changed)) {
    Str255 account;
    line->RConcatKey(account);
    if (!ReadAccountOfLine(account).needsJob) return CustomValidate(editor, 0);
  }
  // The editor is detached while the check runs and handed back right after it. The result is kept
  // in a variable so that UnprotectCurrentCell runs whether or not the job was accepted.
  CAdHocText* detached = ProtectCurrentCellFromDestruction();
  const bool checked = CheckJob(detached, 1, BuysItems(ShortType()) ? kJobFilterPurchases : kJobFilterOthers);
  UnprotectCurrentCell(detached);
  return checked && CustomValidate(editor, 0);
}

// A field the current layout does not show has no valid column and is skipped, so callers may name
// any field without asking which layout is in use.
void CEditTrnDetails::RefreshField(int32_t row, int16_t field) {
  const int16_t column = FieldToColumn(field);
  if (column >= 0 && column < int16_t(colList.size())) RefreshCell(row, column);
}

// Recomputes two of net, tax and gross from the third. With the gross leading at 0.15, 10.00 gives
// net 8.70 and, by subtraction, tax 1.30, so the parts add up to the gross again; with the net
// leading, 100 gives tax 15 and gross 115. True is returned only for an infinite rate, where the
// net has become 0 and a caller with an open net editor must show that.
bool CEditTrnDetails::RecalcTax(CDetail* line, int16_t row, bool grossLeads, tDate date) {
  using namespace trnaccounts;
  const uint16_t type = ShortType();
  // Journals carry no tax, and their net cannot be written.
  if (line == nullptr || type == kJN) return false;
  Str255 code;
  line->RTaxRate(code);
  double factor = 1;
  CTransaction* transaction = owner ? owner->Transaction() : nullptr;
  // In tax mode 2 a discountable line is taxed as if the prompt-payment discount were taken: a
  // rate of 0.20 with a 5 % discount becomes 0.19, so a net of 100 carries 19 of tax. A
  // transaction can only come from an owner, so testing it also covers the owner call in the body.
  if (line->TestFlags(fDetail_discountable) && gDocGlobals && gDocGlobals->promptPaymentTaxMode == 2 &&
      transaction && transaction->RPromptDiscountDueDate() != 0)
    factor = 1 - owner->PromptDiscountPercent() / 100;
  const double rate = RateAt(code, date) * factor;
  // An infinite rate means the whole amount is tax. It is handled apart from other rates because
  // no tax can be worked out as rate times net.
  const bool infinite = std::isinf(rate) && rate > 0;

  // A rate of -100 % or below has no net for any gross: the line is cleared as an amount
  // out of bounds is.
  const bool outOfBounds = !infinite && !(rate > -1);
  // The test above is a negated comparison, so a rate that is not a number, such as an infinite
  // one times a factor of 0, also skips the arithmetic and gets the line cleared.
  if (!outOfBounds) {
    if (infinite) {
      // A net typed under an infinite rate is really tax, so it is moved to the gross before the
      // gross takes the lead: 50 entered as net ends as gross 50, net 0, tax 50.
      if (!grossLeads && !itemLayout) {
        line->WGross(line->RNet(type));
        RefreshField(row, CDetail::kGross);
      }
      grossLeads = true;
    }
    RefreshField(row, CDetail::kTax);
    if (grossLeads) {
      line->WNet(infinite ? 0 : line->RGross() / (1 + rate), type);
      line->WTax(line->RGross() - line->RNet(type));
      RefreshField(row, CDetail::kDebit);
    } else {
      // The tax must be written before the gross, which adds the tax as stored. A net of 10.03 at
      // 0.15 works out at 1.5045, is kept as 1.50 and gives a gross of 11.53.
      line->WTax(rate * line->RNet(type));
      line->WGross(line->RTax() + line->RNet(type));
      if (!itemLayout) RefreshField(row, CDetail::kGross);
    }
  }
  const double total = line->RNet(type) + line->RTax();
  // Both limits are themselves allowed. The negated form also catches a total that is not a
  // number, which would pass a plain "greater than" test.
  if (outOfBounds || !(total >= -kAmountBound && total <= kAmountBound)) {
    SysBeep(10);
    SysBeep(10);
    line->WNet(0, type);
    line->WGross(0);
    line->WTax(0);
    // The editor on the line shows what is stored, or leaving it would store its text again.
    CAdHocText* editor = CurrentEditor();
    if (editor && activeCell.v == row && activeCell.h >= 0) {
      Str255 text;
      GetText(row, int16_t(activeCell.h), text);
      editor->SetTextPtr(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    Refresh();
  }
  return infinite;
}

// Keeps the net and lets the typed tax stand even where it departs from the code's rate, which is
// why RecalcTax is not called; only the gross follows. A percentage is taken of the net: "12.5%"
// on 200 stores 25.00, makes the gross 225 and raises no warning.
void CEditTrnDetails::ExitTaxCell(CDetail* line, CAdHocText* editor, double oldNet, double oldRate,
                                  bool gstVariant) {
  using namespace trnaccounts;
  const int32_t row = activeCell.v;
  bool percent = false;
  const double typed = ReadAmount(EditorText(editor), &percent);
  if (percent) {
    line->WTax(typed / 100 * oldNet);
    ShowInEditor(editor, 1, line->RTax());
    RefreshField(row, CDetail::kTax);
  } else {
    line->WTax(typed);
    // Stored to the cent: a difference below half a cent is the rounding, not a change.
    if (std::fabs(line->RTax() - oldRate * oldNet) >= 0.005) {
      if (gJustBeepOnTaxChange) {
        SysBeep(20);
      } else if (gstVariant && gCountryCode == kGSTCountry) {
        SetAlertParams();
        SimpleAlert("Tax amount changed",
                    "Changing this tax amount by more than a few cents may invalidate your GST reporting");
      } else {
        SetAlertParams();
        const int16_t answer = SimpleAlert(
            "You have just changed the GST amount for this allocation. Click \"Just Beep\" if you don't "
            "want this alert to come up every time you do this",
            "", 3, nullptr, "Just Beep", "OK");
        if (answer == 1) gJustBeepOnTaxChange = true;
      }
    }
  }
  line->WGross(line->RTax() + oldNet);
  RefreshField(row, CDetail::kGross);
  if (owner) owner->GridItemHit(itemNumber);
}

// Dispatches on the field behind the cell and returns false when a check refuses the entry. Item
// layouts are handed to ExitProductField as a whole; the account layouts continue below with the
// values BeginCellExit recorded.
bool CEditTrnDetails::ExitTextField(const LongPoint& cell) {
  using namespace trnaccounts;
  NotifyLinesChanged();
  const bool inclusiveDefault = TaxInclusiveDefault();
  if (itemLayout) {
    const bool accepted = ExitProductField(cell);
    // The columns are summed and the owner told even if the product field was refused.
    if (owner) {
      owner->SumColumns();
      owner->GridItemHit(47);
    }
    return accepted;
  }
  const uint16_t type = ShortType();
  const bool journal = type == kJN;
  // In a journal only the account column has anything to check; the debit and credit cells are
  // left at once.
  if (journal && cell.h != 0) return true;
  tCellExit exit;
  if (!BeginCellExit(cell, exit)) return true;
  CDetail* line = exit.line;
  CAdHocText* editor = exit.editor;
  const unsigned char* oldCode = exit.oldCode;
  const double oldNet = exit.oldNet, oldRate = exit.oldRate;
  const tDate date = exit.date;
  const bool changed = exit.changed;
  const int16_t row = int16_t(cell.v);
  // Decides which amount survives a change of tax code. Going from 0.15 to a zero rate on a line
  // of 100 + 15, a kept gross gives net 115, and otherwise the net of 100 stays and the gross
  // drops to 100.
  const bool keepGross = ModifierKeyIsDown(optionKey) || (owner && owner->GridOptions().keepGrossOnTaxChange);

  switch (ColumnToField(int16_t(cell.h))) {
    case CDetail::kAccount: {
      if (!changed) return true;
      // Too long for any ledger: said at once, before the look-up cuts the code to a
      // ledger's length and takes an account the user did not type.
      if (EditorText(editor).size() >= kAccountDeptLimit) {
        SetAlertParams();
        StdAlert(2, kMessageAccountTooLong);
        return false;
      }
      const tFilterID kind = (type == kCR || type == kDI) ? 1 : (type == kCI || type == kCP) ? 2 : 0;
      CAdHocText* detached = ProtectCurrentCellFromDestruction();
      const bool checked = CheckAccount(detached, 1, 0, kind);
      UnprotectCurrentCell(detached);
      // Column 1 shows the account's name, which GetText looks up from the code, so it has to be
      // redrawn with it.
      RefreshCell(cell.v, 1);
      if (!checked || !CustomValidate(editor, 0)) return false;
      // Read only after both checks, so what is stored is the text they leave in the editor.
      const std::string code = EditorText(editor);
      Str255 account;
      StdToP(code, account);
      line->WAccount(account);
      const tAccountOfLine facts = ReadAccountOfLine(account);
      if ((type == kDI || type == kCI) && SystemAccountType(facts.system) != 0 && facts.system != kBK) {
        SetAlertParams();
        StdAlert(2, kMessageSystemAccount);
        return false;
      }
      // The two flags have opposite senses: the account's bit excludes the discount, the line's
      // bit allows it.
      line->SetFlags(fDetail_discountable, facts.notDiscountable ? 0 : fDetail_discountable);
      line->SetShort(CDetail::kSecurityLevel, facts.securityLevel);
      Str255 newCode;
      CopyPString(facts.taxCode, newCode);
      // The name's tax code replaces the account's, but never an account's "*": with account code
      // "A" and name code "B" the line gets "B", with "*" and "B" it stays "*". RelookupTaxCodes
      // applies the same rule.
      if (!IsNoTaxCode(newCode) && owner && owner->NameRecord()) {
        Str255 nameCode;
        owner->NameRecord()->RTaxCode(nameCode);
        if (nameCode[0] != 0) CopyPString(nameCode, newCode);
      }
      if (journal) StdToP("*", newCode);
      // A line with no amount and no tax code goes through the recalculation even if the new code
      // equals the old one; any other line stops here when the code is unchanged.
      const bool freshLine = std::fabs(oldNet) < kZeroTolerance && IsNoTaxCode(oldCode);
      if (MatchPStrings(newCode, oldCode) == 0 && !freshLine) return true;
      line->WTaxRate(newCode);
      RefreshField(cell.v, CDetail::kTaxCode);
      if (journal) return true;
      // While a line has no tax, its amount is taken as tax-inclusive: 115 under "*" moved to a
      // code at 0.15 becomes 100 + 15. Once it has tax, the net leads unless the gross is to be
      // kept.
      if (std::fabs(line->RTax()) < kZeroTolerance)
        RecalcTax(line, row, true, date);
      else
        RecalcTax(line, row, keepGross || inclusiveDefault, date);
      if (owner) owner->GridItemHit(itemNumber);
      return true;
    }
    case CDetail::kTaxCode: {
      if (!changed) return true;
      CAdHocText* detached = ProtectCurrentCellFromDestruction();
      const bool checked = CheckTaxCode(detached, 1, 1, 1);
      UnprotectCurrentCell(detached);
      if (!checked) return false;
      Str255 code;
      editor->GetPString(code, 6);
      line->WTaxRate(code);
      RecalcTax(line, row, keepGross || inclusiveDefault, date);
      if (owner) owner->GridItemHit(itemNumber);
      return true;
    }
    case CDetail::kDebit: {
      if (!changed) return true;
      bool percent = false;
      const double typed = ReadAmount(EditorText(editor), &percent);
      // A percentage means a share of the transaction's gross, so the tax is taken out to get the
      // net: "10%" of 1150 is 115, and at 0.15 the net is 100. RecalcTax then adds the tax back
      // and arrives at the same 115.
      if (percent) {
        const double gross = typed / 100 * (owner ? owner->TransGross() : 0);
        line->WNet(gross / (1 + oldRate), type);
        ShowInEditor(editor, 1, line->RNet(type));
        RefreshCell(cell);
        RefreshField(cell.v, CDetail::kGross);
      } else {
        line->WNet(typed, type);
      }
      // Under an infinite rate RecalcTax has moved the amount to the gross, so the editor must
      // show 0 or it would still hold the typed net.
      if (RecalcTax(line, row, false, date)) ShowInEditor(editor, 1, 0);
      if (owner) owner->GridItemHit(itemNumber);
      return true;
    }
    case CDetail::kGross: {
      if (!changed) return true;
      bool percent = false;
      const double typed = ReadAmount(EditorText(editor), &percent);
      if (percent) {
        line->WGross(typed / 100 * (owner ? owner->TransGross() : 0));
        ShowInEditor(editor, 1, line->RGross());
        RefreshField(cell.v, CDetail::kGross);
      } else {
        line->WGross(typed);
      }
      RecalcTax(line, row, true, date);
      if (owner) owner->GridItemHit(itemNumber);
      return true;
    }
    case CDetail::kTax:
      if (changed) ExitTaxCell(line, editor, oldNet, oldRate, true);
      return true;
    case CDetail::kDescription: {
      const std::string text = EditorText(editor);
      if (changed && !text.empty() && gGlobals.app.autoComplete)
        AddToHistory(text, kDescriptionHistory, GetHistoryTypeFilter(int16_t(type)));
      return true;
    }
    case CDetail::kJobCode:
      return ExitJobCell(line, editor, changed, true);
    default:
      return true;
  }
}

void CEditTrnDetails::MakeCurrentLineTaxExlusive() {
  const LongPoint cell = activeCell;
  CDetail* line = cell.v >= 0 ? DetailAt(cell.v) : nullptr;
  if (line == nullptr || ShortType() == kJN) return;
  const uint16_t type = ShortType();
  // The open edit must end before the net is read, so that the line is settled first; if the exit
  // is refused, nothing is changed. The cell was noted beforehand so the user can be put back in
  // it.
  if (!EndCellEdit()) return;
  line->WGross(line->RNet(type));
  RefreshField(cell.v, CDetail::kGross);
  if (RecalcTax(line, int16_t(cell.v), true, owner ? owner->TransDate() : 0)) line->WNet(0, type);
  GoToCell(cell);
}

// With recalcAll the lines keep their codes and each one is recomputed. Otherwise each code is
// derived again from the line's account and the name, and lines whose code comes out the same are
// not touched, which preserves a tax typed by hand. outCode, if given, ends up with the code of
// the last line looked up and is not written under recalcAll.
void CEditTrnDetails::RelookupTaxCodes(CName* name, bool grossLeads, unsigned char* outCode, bool recalcAll) {
  using namespace trnaccounts;
  Str255 nameCode;
  nameCode[0] = 0;
  if (name) name->RTaxCode(nameCode);
  const tDate date = owner ? owner->TransDate() : 0;
  const uint16_t type = ShortType();
  bool anyChanged = false;
  for (int32_t row = 0; row < rows; ++row) {
    CDetail* line = DetailAt(row);
    if (line == nullptr) continue;
    if (recalcAll) {
      RefreshField(row, CDetail::kTaxCode);
      RecalcTax(line, int16_t(row), grossLeads, date);
      if (type != kJN) line->CalcOrderGross(type, date);
      anyChanged = true;
      continue;
    }
    Str255 account, code, current;
    line->RConcatKey(account);
    LookupAccountTaxRate(account, code);
    if (nameCode[0] != 0 && !IsNoTaxCode(code)) CopyPString(nameCode, code);
    if (outCode) CopyPString(code, outCode);
    line->RTaxRate(current);
    if (MatchPStrings(code, current) == 0) continue;
    line->WTaxRate(code);
    RefreshField(row, CDetail::kTaxCode);
    RecalcTax(line, int16_t(row), grossLeads, date);
    if (type != kJN) line->CalcOrderGross(type, date);
    anyChanged = true;
  }
  // The owner is told once after the loop, not per line, and not at all if no line changed.
  if (anyChanged && owner) owner->GridItemHit(3);
}
