// Whether the entry window's transaction may be accepted as it stands, run after each hit
// and field exit: a journal's account or product by its kind, the name, the lines in
// balance with the amount; and the grid's totals row, which it writes as it goes. The
// amount follows the lines where the document says so.
#include <algorithm>
#include <cmath>
#include <string>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// Smallest difference treated as real when amounts are compared, so floating-point residue from
// adding lines does not count as a change or an imbalance. The journal quantity's zero test uses
// it too.
constexpr double kValidityMoved = 0.0001;
constexpr double kPromptThreshold = 0.005;
constexpr int16_t kHitDebitField = 12;

// The selection made here is disposed before returning. A blank code answers false without a
// search, and so does a selection that cannot be created, which makes the caller's field invalid.
bool RecordExists(int16_t table, int16_t field, const std::string& code) {
  if (code.empty()) return false;
  CSelection* found = CSelection::New(table, "validity");
  if (!found) return false;
  Str255 text;
  StdToP(code, text);
  found->Search(kSearchNew, field, kRelEqual, text);
  const bool any = found->RecordsInSelection() > 0;
  found->Dispose();
  return any;
}

bool JournalAccountExists(const std::string& text) {
  // A code typed without a hyphen gets one at the end before the search, so "1200" is looked up as
  // "1200-".
  std::string code = text.substr(0, 13);
  if (code.find('-') == std::string::npos) code += '-';
  return RecordExists(kLedgerFile, CLedger::kConcat, code);
}

// The types whose amount follows the lines, each under its own setting.
bool TotalFollowsLines(uint16_t type) {
  if (type != kDI && type != kCR && type != kCI && type != kCP) return false;
  return TransOption(TransSettingForType(tTransSettingId::kTotalFollowsLinesDI, type));
}

}  // namespace

void CTrnForm::ValidityCheck() { ValidityCheck(lastHitItem); }

// Each call judges afresh from valid = 1. The last hit decides which record lookups run and
// whether the totals are tested; the blank-field tests and the posted override apply whatever was
// hit.
void CTrnForm::ValidityCheck(int16_t lastHit) {
  valid = 1;
  CTransaction* trans = Trans();
  if (!trans) {
    CRForm::ValidityCheck();
    return;
  }
  const bool journal = transType == kJN;
  // Zero for anything but a journal, which also keeps accountKind and productKind false there, so
  // the two lookups below do nothing.
  const int16_t kind = journal ? int16_t(trans->RJournalType()) : 0;
  const bool accountKind = kind >= 4 && kind <= 7, productKind = kind == 1 || kind == 2;
  if (journal) {
    if (accountKind && GetFieldString(kJournalAccount).empty()) valid = 0;
    if (productKind && GetFieldString(kJournalProduct).empty()) valid = 0;
  }
  auto accountCheck = [&] {
    if (accountKind && !JournalAccountExists(GetFieldString(kJournalAccount))) valid = 0;
  };
  auto productCheck = [&] {
    if (productKind && !RecordExists(kProductFile, CProduct::kCode, GetFieldString(kJournalProduct).substr(0, 31)))
      valid = 0;
  };

  // Cleared by hits that should leave the footers unwritten and the balance untested.
  bool totals = true;
  switch (lastHit) {
    case 0:
    case kDetailFrame:
    case kInvoiceFrame: {
      // Must precede the readings of sums below, both for the amount and for the footers.
      SumColumns();
      if (payingInvoices || !(TotalFollowsLines(transType) || isOrder)) {
        SetWindowTitle();  // a typed amount's sign names the type all the same
        break;
      }
      // Kept from before the overwrite, because the threshold test further down compares the old
      // amount with the new.
      const double before = GetFloat(kGross);
      if (std::fabs(before - sums[3]) >= kValidityMoved) {
        SetFloat(kGross, sums[3]);
        ShowBaseAmount();
      }
      if (isOrder) {
        SetFloat(kOrderTotal, orderGross);
        trans->WOrderTotal(orderGross);
      }
      // True only when the amount crosses the threshold: 0 to 120 resets the due dates, 120 to 150
      // does not.
      if ((before <= kPromptThreshold) != (sums[3] <= kPromptThreshold)) {
        SetDueDates(false, true);
        if (ReadTransSetting(tTransSettingId::kPromptDiscountBasis) == 2 && grid && grid->rows == 1) {
          CSelection* names = CSelection::New(kNameFile, "validityname");
          CName* name = nullptr;
          if (names) {
            Str255 code;
            StdToP(GetFieldString(kName).substr(0, 11), code);
            names->Search(kSearchNew, CName::kCode, kRelEqual, code);
            // code[0] is the Pascal string's length, so a blank name is never read. Without
            // exactly one match, name stays null and the tax codes are looked up again without it.
            if (code[0] && names->RecordsInSelection() == 1) {
              name = new CName;
              name->IRecord(names);
              names->FirstRecord();
              name->Read();
            }
          }
          grid->RelookupTaxCodes(name, false, nullptr, true);
          // The record goes before the selection it was read through.
          if (name) name->Dispose();
          if (names) names->Dispose();
        }
      }
      SetWindowTitle();
      break;
    }
    case kTabs:
      if (journal && SelectedTab(kTabs) == 1) {
        totals = false;
      } else if (journal) {
        accountCheck();
        productCheck();
      }
      break;
    case kName: {
      const std::string code = GetFieldString(kName).substr(0, 11);
      const bool optional = transType == kCP || transType == kCR;
      // Payments and receipts may leave the name blank, but a code typed there must still exist.
      // For other types a blank fails inside RecordExists.
      valid = (optional && code.empty()) || RecordExists(kNameFile, CName::kCode, code);
      totals = false;
      break;
    }
    case kJournalAccount:
      accountCheck();
      totals = false;
      break;
    case kJournalProduct: productCheck(); break;
    case kJournalQuantity:
      if (journal && kind != 0 && std::fabs(GetFloat(kJournalQuantity)) < kValidityMoved) valid = 0;
      break;
    default: break;
  }

  if (totals) {
    CEditList* footers = detailEdList ? detailEdList->grid : nullptr;
    // Does nothing without a details grid, so the validity tests below still run when there are no
    // footers to write.
    auto put = [&](int16_t column, int16_t line, double value) {
      if (footers) footers->SetFooterFloat(column, line, value);
    };
    auto clear = [&](int16_t column, int16_t line) {
      if (footers) footers->SetFooterStr(column, line, "");
    };
    const bool taxShown = !TransOption(tTransSettingId::kTaxSuppressed);
    auto putTax = [&](int16_t column, int16_t line) {
      // Suppressed tax blanks the cell rather than showing zero, which also removes a figure
      // written earlier.
      if (taxShown) put(column, line, sums[2]);
      else clear(column, line);
    };
    const double debits = sums[0], credits = sums[1];
    if (journal) {
      switch (kind) {
        case 0:
          put(3, 1, debits);
          put(4, 1, credits);
          // Debits of 100 against credits of 99.99 differ by 0.01, well over the tolerance, and
          // make the journal invalid.
          if (std::fabs(debits - credits) >= kValidityMoved) valid = 0;
          break;
        case 1:
        case 2:
        case 4:
        // With debits 0 and credits 250 this shows 250, whichever side the lines were entered on.
        case 5: put(4, 1, std::max(debits, credits)); break;
        case 6: put(4, 1, debits - credits); break;
        case 7: put(5, 1, debits - credits); break;
        default: break;
      }
    } else if (!payingInvoices) {
      const double side = transType == kCP || transType == kCI || transType == kPO ? debits : credits;
      const int16_t footerRows = detailEdList && detailEdList->footer ? detailEdList->footer->footerRows : 0;
      if (isOrder) {
        // Found by field rather than by a fixed number; a negative result leaves the order's
        // totals unwritten.
        const int16_t column = grid ? grid->FieldToColumn(kHitDebitField) : -1;
        if (column >= 0) {
          put(column, 1, side);
          putTax(column, 2);
          put(column, 3, sums[3]);
        }
      } else if (!itemLayout && footerRows < 3) {
        putTax(5, 1);
        put(6, 1, sums[3]);
        put(3, 1, side);
      } else {
        put(6, 1, side);
        putTax(6, 2);
        put(6, 3, sums[3]);
        clear(3, 1);
      }
      // Lines totalling 120 against a typed amount of 100 fail here. Where the amount follows the
      // lines, it was already set above on a grid hit, so the two agree.
      if (valid && std::fabs(sums[3] - GetFloat(kGross)) >= kValidityMoved) valid = 0;
    }
  }
  if ((transType == kCI || transType == kDI || isOrder) && GetFieldString(kName).empty()) valid = 0;
  // Overrides every failure above, so it has to stay after the last test.
  if (trans->IsPosted()) valid = 1;
  if (!loading) ButtonHighlighting(kPrevious, kNext, kOK);
}
