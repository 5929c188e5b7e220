// The entry window's commands (which it enables and what each does) and the operations
// other code asks of its lines: the serial-number checks before a save, a stock journal's
// balancing line, forced tax rounding, and splitting and merging order lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/files/imagefiles.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formicon.h"
#include "framework/forms/modal.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/views/picture.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "lists/panes/menutoolicon.h"
#include "lists/stringlist.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/taxrate.h"
#include "foundation/core/country.h"
#include "posting/engine/jobcosting.h"
#include "model/records/stringspace.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/getinfo.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

constexpr int32_t kCmdPostToggle = 2009;
constexpr int32_t kCmdPrintToggle = 2016;
constexpr int32_t kCmdReverse = 3014;
constexpr int32_t kCmdOpenFocused = 3052;
constexpr int32_t kCmdGetInfo = 3053;
constexpr int32_t kCmdHotSplit = 3077;
constexpr int32_t kCmdForceRounding = 3079;
constexpr int32_t kCmdQuote = 5925;
constexpr int32_t kCmdSalesOrder = 5926;
constexpr int32_t kCmdDeleteAttachment = 80007;
constexpr int32_t kCmdFooterClick = 8247056;
constexpr int32_t kCmdAlwaysEnabled[] = {6950, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043};

constexpr int16_t kCmdDescriptionEditorHit = 99;
constexpr int16_t kCmdTotalsHit = 47;

// Privileges of the post toggle.
constexpr tPrivilege kCmdPostPrivilege = 72, kCmdProcessOrdersPrivilege = 51;

// Ties a menu command to the type it switches to and the privilege that switch needs.
// DoEntryCommand looks a row up by command and ChangeTransType by type, so a new type needs one
// row that serves both.
struct CmdTypeChange {
  int32_t command;
  uint16_t type;
  tPrivilege privilege;
};
constexpr CmdTypeChange kCmdTypeChanges[] = {
    {5900, kCP, 65}, {5901, kCR, 66}, {5902, kCI, 53}, {5903, kDI, 60},
    {5904, kJN, 79}, {5928, kPO, 50}, {kCmdQuote, kQU, 57}, {kCmdSalesOrder, kSO, 57},
};

// MoreFlags of an item line.
constexpr uint16_t kCmdSerialNumbered = 1, kCmdBatchTracked = 2, kCmdHasExpiry = 4;

constexpr double kCmdTiny = 0.0001;
// Amounts are stored in fractions of a cent at times; a gross at or below half a cent is treated
// as not positive when the due dates are decided.
constexpr double kCmdHalfCent = 0.005;

// The installed hook decides when there is one; otherwise the general privilege check does.
bool CmdPermits(tPrivilege privilege) {
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, false) : Allowed(privilege, false);
}

// Takes a line number counted from 1 and gives null for a missing list or a record that is no
// detail line, so callers can loop without testing the list first.
CDetail* CmdLine(CSubFile* lines, int32_t n) {
  return lines ? dynamic_cast<CDetail*>(lines->NthRecord(n)) : nullptr;
}

std::string CmdText(ConstStringPtr text) { return PToStd(text); }

int16_t CmdIconState(CForm& form, int16_t item) {
  auto* icon = dynamic_cast<MFormIcon*>(form.GetPane(item));
  return icon ? icon->IconState() : 0;
}

// Item 0 means the window has no such control and gives false, which lets callers pass an unset
// process menu.
bool CmdShownAndEnabled(CForm& form, int16_t item) {
  CPane* pane = item ? form.GetPane(item) : nullptr;
  return pane && pane->IsVisible() && pane->IsEnabled();
}

// The cell editor of the grid lets go; false when its exit tests keep it.
bool CmdCellLetsGo(CEditTrnDetails* grid) {
  // With no grid, or no cell being edited, there is nothing to hold on to and the answer is true.
  CAdHocText* editor = grid ? grid->CurrentEditor() : nullptr;
  return !editor || editor->Exit();
}

void CmdBeep() { platform::Beep(); }

}  // namespace

// ---- commands ----

bool CTrnForm::DoEntryCommand(int32_t command) {
  // The result says whether the command was recognised, not whether it did anything: one refused
  // for a privilege, a hidden control or a hold still returns true. Only an unknown command
  // returns false.
  CTransaction* trans = Trans();
  for (const CmdTypeChange& change : kCmdTypeChanges) {
    if (change.command != command) continue;
    // A quote and a sales order turn into each other in place.
    if (command == kCmdQuote && transType == kSO) {
      // The button is pressed instead of calling ChangeTransType, which works only on a new
      // transaction and discards what was entered.
      HitButton(kQuote, false, true);
      return true;
    }
    if (command == kCmdSalesOrder && transType == kQU) {
      HitButton(kSalesOrder, false, true);
      return true;
    }
    ChangeTransType(change.type);
    return true;
  }
  switch (command) {
    case kCmdPostToggle: {
      // Anything but an order needs the post privilege, and a purchase order needs the one for
      // processing orders. A refusal ends the command quietly.
      if (!isOrder && !CmdPermits(kCmdPostPrivilege)) return true;
      if (transType == kPO && !CmdPermits(kCmdProcessOrdersPrivilege)) return true;
      if (!isOrder) {
        if (!CmdShownAndEnabled(*this, kPost)) return true;
        // No real click happens, so the icon is flipped by hand before its hit is run.
        if (auto* icon = dynamic_cast<MFormIcon*>(GetPane(kPost))) icon->SetIconState(icon->IconState() ? 0 : 1);
        ItemHit(kPost);
        return true;
      }
      // The toggle works in one direction only: the process menu must still be on its first item.
      // An order already set to be processed is left as it is.
      if (!processModeItem || !CmdShownAndEnabled(*this, processModeItem) || SelectedMenuItem(processModeItem) != 1)
        return true;
      if (IsSet(kHold)) {
        DisplayCoachTip(GetPane(kHold), "Can't process an order that is on hold.");
        return true;
      }
      // A quote moves to process mode 8 and the other orders to mode 1. The menu position depends
      // on the type, so the mode is translated first.
      SelectMenuItem(processModeItem, GetMenuItemForProcessMode(transType, transType == kQU ? 8 : 1));
      ItemHit(processModeItem);
      return true;
    }
    case kCmdPrintToggle:
      if (!CmdShownAndEnabled(*this, kPrint)) return true;
      if (auto* icon = dynamic_cast<MFormIcon*>(GetPane(kPrint))) icon->SetIconState(icon->IconState() ? 0 : 1);
      ItemHit(kPrint);
      return true;
    case kCmdReverse: Reverse(); return true;
    case kCmdOpenFocused: {
      CBureaucrat* focused = GetGopher();
      // Edit fields are recognised through the current edit text, while the payment method and the
      // attachment are recognised through the focus. With anything else focused the command does
      // nothing.
      if (gEditText && gEditText == GetPane(kName))
        ItemHit(kNameIcon);
      else if (gEditText && gEditText == GetPane(kDescription))
        ItemHit(kCmdDescriptionEditorHit);
      else if (focused && focused == GetPane(kPayMethod))
        ItemHit(kBankDetails);
      else if (focused && focused == GetPane(kAttachment))
        ShowTheAttachment();
      return true;
    }
    case kCmdGetInfo: GetInfo(); return true;
    case kCmdHotSplit: ApplyHotSplit(); return true;
    case kCmdForceRounding:
      if (transType != kJN) ForceGSTRounding(details);
      return true;
    case kCmdDeleteAttachment: DeleteAttachment(); return true;
    case kCmdFooterClick:
      // The footer can change amounts, so it does not respond once the transaction is posted.
      if (!trans || !trans->IsPosted()) FooterClicked();
      return true;
    default: return false;
  }
}

void CTrnForm::ChangeTransType(uint16_t target) {
  if (gEditText && gEditText->WorksUnder(this)) {
    // Marking the field unchanged before leaving it keeps a half-typed value from being handled as
    // an entry, since the data is about to be discarded. If the field still holds the focus
    // afterwards, the change of type is abandoned.
    if (auto* field = dynamic_cast<CXEditText*>(gEditText)) field->SetChanged(false);
    GoToField(0);
    if (gEditText && gEditText->WorksUnder(this)) return;
  }
  // A saved or duplicated transaction keeps its type.
  if (mode != kNewRecordMode || transType == target) return;
  for (const CmdTypeChange& change : kCmdTypeChanges)
    if (change.type == target && !CmdPermits(change.privilege)) return;
  // The question is asked only when there is a gross or a description to lose. The absolute value
  // lets a negative amount count too.
  if (std::fabs(GetFloat(kGross)) > 0 || !GetFieldString(kDescription).empty()) {
    const int16_t answer = SimpleAlert("Are you sure you want to change the transaction type?",
                                       "Currently entered data for this transaction will be discarded", 3, nullptr,
                                       "Yes", "No");
    if (answer != 1) {
      // The type tool shows the type the window keeps.
      ColourForType();
      return;
    }
  }
  // The order matters: the selection is cleared, the new default type set and the reserved number
  // given back before the window is set up afresh. Doing the last step first would leave the old
  // type's number reserved while the window moves on.
  if (selection) selection->ClearSelection();
  CTransaction::defaultNewType = target;
  GiveBackReference();
  if (CTransaction* trans = Trans()) {
    // The currency is cleared for whichever type comes next, so it is not carried over from the
    // old one. Their reference is cleared only when the target is a payment or receipt.
    const unsigned char empty[1] = {0};
    if (target == kCP || target == kCR) trans->WTheirRef(empty);
    trans->WCurrency(empty);
  }
  Before(nullptr);
}

void CTrnForm::GetInfo() {
  CTransaction* trans = Trans();
  if (!trans || !selection) return;
  // The dialog shares this static with the window: it is loaded from the transaction before the
  // dialog opens and written back to the flags afterwards. Cancelling returns before the write, so
  // the transaction keeps its setting.
  CGetInfo::notOnStatement = (trans->RFlags() & fTrans_NotOnStatement) != 0;
  if (!ModalForm(new CGetInfo, CGetInfo::kForm, selection, this)) return;
  fieldTouched[12] = true;
  const int32_t flags = trans->RFlags();
  trans->WFlags(CGetInfo::notOnStatement ? (flags | fTrans_NotOnStatement) : (flags & ~fTrans_NotOnStatement));
}

void CTrnForm::ShowTheAttachment() {
  CTransaction* trans = Trans();
  auto* picture = dynamic_cast<CQTPicture*>(GetPane(kAttachment));
  Handle image = nullptr;
  // An attachment changed in this window is not stored yet, so it comes from the pane; otherwise
  // the stored image is loaded by sequence number. A transaction without a number has no stored
  // image to load.
  if (attachmentChanged)
    image = picture ? picture->GetNativeData() : nullptr;
  else if (seqNum > 0)
    image = LoadTransactionImageForSeq(seqNum);
  if (image) {
    // The handle is disposed of right after the hook returns, so the hook must copy the image if
    // it needs it longer.
    if (gPictureHooks.dumpImageToPreview) gPictureHooks.dumpImageToPreview(image);
    DisposeHandle(image);
    return;
  }
  SimpleAlert("Transaction image is missing", "Transaction Pictures folder may have been modified or moved");
  // With no image to show, the scan flag is cleared and the window marked as changed, so the
  // correction is kept by the next save.
  if (trans) trans->WFlags(trans->RFlags() & ~fTrans_HasScan);
  ShowAttachment(false);
  attachmentChanged = true;
  changed = 1;
}

void CTrnForm::DeleteAttachment() {
  if (SimpleAlert("Delete scanned document?",
                  "Are you sure you want to delete the scanned document file associated with this transaction?", 3,
                  nullptr, "Delete", "Don't Delete") != 1)
    return;
  attachmentChanged = true;
  changed = 1;
  auto* picture = dynamic_cast<CDraggablePicture*>(GetPane(kAttachment));
  if (CTransaction* trans = Trans()) trans->WFlags(trans->RFlags() & ~fTrans_HasScan);
  ShowAttachment(false);
  // The stored file goes when the transaction is saved.
  if (picture) ++picture->generation;
}

void CTrnForm::FooterClicked() {
  // A click in row 2 means tax whatever the column; in other rows the column decides. With no grid
  // the field is 0, and then only a payment of invoices has anything to do.
  const int16_t field = gFooterRowClicked == 2 ? CDetail::kTax : grid ? grid->ColumnToField(gFooterColumnClicked) : 0;
  if (payingInvoices || field == CDetail::kGross || field == CDetail::kDebit) {
    const double before = GetFloat(kGross);
    // The columns are summed first, as the gross is then taken from those sums.
    SumColumns();
    SetFloat(kGross, payingInvoices ? paymentTotal : sums[3]);
    ItemHit(kGross);
    const double after = GetFloat(kGross);
    // Due dates are worked out again only when the gross crosses the half-cent line. From 0 to 110
    // it rises and from 110 to -20 it falls, but from 110 to 150 nothing is redone. A payment of
    // invoices never counts as rising.
    const bool rose = before <= kCmdHalfCent && after > kCmdHalfCent && !payingInvoices;
    const bool fell = before > kCmdHalfCent && after <= kCmdHalfCent;
    if (rose || fell) SetDueDates(false, true);
    return;
  }
  if (field == CDetail::kTax) OverrideTax();
}

// The tax footer: the lines' tax per code goes to the override window; accepted, the lines
// lose their own tax and one override line per code carries the amount the user gave.
void CTrnForm::OverrideTax() {
  if (!gTrnEntryHooks.overrideTax) {
    CmdBeep();
    return;
  }
  CTransaction* trans = Trans();
  const bool overridesTax = gCountryCode == kCountryUSA || gCountryCode == kCountryCanada || gCountryCode == 17;
  // Overriding is limited to unposted purchases, purchase orders and payments in the countries
  // above. Elsewhere the click does nothing.
  if (!trans || !details || !grid || trans->IsPosted() || !overridesTax ||
      (transType != kCI && transType != kPO && transType != kCP))
    return;
  // Adds up the lines' tax per code before the window opens, so the user starts from the current
  // figures.
  AccumulateGST(*trans, *details);
  if (details->GetNumItems() == 0) return;
  const TrnTaxOverride answer = gTrnEntryHooks.overrideTax(this, *trans);
  // Nothing has been altered yet, so cancelling leaves the lines and their tax as they were.
  if (answer == TrnTaxOverride::kCancelled) return;
  // The earlier override lines go for both remaining answers; otherwise a second override would be
  // added on top of the first. The grid's row count must follow before the grid is used again.
  RemoveTaxOverrideLines(*details);
  grid->rows = details->GetNumItems();
  grid->ChangedListSize();
  if (answer == TrnTaxOverride::kAccepted) {
    // Every line's tax is taken off (the code "*" wherever its account is taxed); the
    // override lines carry it all.
    auto* untaxed = new CName;
    // A name that exists only in memory, with no selection behind it, made to carry the tax code
    // into the lookup. It is disposed of once the lines have been updated.
    untaxed->IRecord(nullptr);
    Str255 star;
    StdToP("*", star);
    untaxed->WTaxCode(star);
    grid->RelookupTaxCodes(untaxed, false, nullptr, false);
    untaxed->Dispose();
    // Read after the old override lines are gone, so the account and job come from an ordinary
    // line. If none is left, both stay empty.
    CDetail* first = CmdLine(details, 1);
    Str255 account = {0}, job = {0};
    if (first) {
      first->RConcatKey(account);
      first->RJobCode(job);
    }
    for (int32_t n = 1; gTaxTab && n <= gTaxTab->GetNumItems(); ++n) {
      CTaxRate* rate = gTaxTab->NthRate(n);
      // The amounts for the override lines are taken from each rate's scratchpad, so nothing may
      // accumulate tax again between the window and this loop. Rates with practically no amount
      // get no line.
      const double amount = rate ? rate->scratchpad : 0;
      if (std::fabs(amount) < 0.0001) continue;
      auto* line = static_cast<CDetail*>(details->MakeSubRecord());
      line->SetFlags(kTaxOverrideLine, kTaxOverrideLine);
      line->WAccount(account);
      line->WJobCode(job);
      // The line adds tax and nothing else: for an amount of 12.50 the net is 0 and both tax and
      // gross are 12.50.
      line->WNet(0, kCP);
      line->WTax(amount);
      line->WGross(amount);
      Str255 code;
      line->WTaxRate(rate->RCode(code));
      // In the item layout a line with an account must have an item code, or FinalValidityCheck
      // refuses the save. The override therefore gets one, made sure to exist first, with a
      // quantity of -1 or 1 to match the sign of the amount.
      if (itemLayout) {
        Str255 item;
        StdToP("~TAX", item);
        Str255 plain;
        first ? first->RAccount(plain) : void(plain[0] = 0);
        posting::EnsureJobMiscExists(nullptr, plain, item);
        line->WStockCode(item);
        line->WStockQty(amount < 0 ? -1 : 1);
        line->WDiscount(100);
        line->WCostPrice(amount);
      }
      details->InsertAt(line, details->GetNumItems() + 1);
    }
  } else {
    // The overrides are gone: the lines' own codes come back, the name's where it has one.
    grid->RelookupTaxCodes(NameRecord(), false, nullptr, false);
  }
  // The lines have changed again since the last count, so the grid is told once more before it is
  // redrawn and the totals are summed.
  grid->rows = details->GetNumItems();
  grid->ChangedListSize();
  grid->Refresh();
  changed = 1;
  SumColumns();
  ValidityCheck();
}

void CTrnForm::UpdateMenus() {
  CRForm::UpdateMenus();
  if (!gBartender) return;
  CTransaction* trans = Trans();
  const bool posted = trans && trans->IsPosted();
  // An order has no post icon; its process menu takes that place, and item 0 leaves the command
  // off.
  const int16_t postItem = isOrder ? processModeItem : int16_t(kPost);
  if (CmdShownAndEnabled(*this, postItem)) gBartender->EnableCmd(kCmdPostToggle);
  if (CmdShownAndEnabled(*this, kPrint)) gBartender->EnableCmd(kCmdPrintToggle);
  // The grid knows the journal kind the user is working with, so it is preferred to the one in the
  // transaction.
  const int16_t kind = grid ? grid->journalKind : trans ? int16_t(trans->RJournalType()) : 0;
  const bool stockJournal = transType == kJN && kind != 0;
  if (!posted && !payingInvoices && !stockJournal && !readOnly && !isOrder) gBartender->EnableCmd(kCmdReverse);
  if (gEditText && (gEditText == GetPane(kName) || gEditText == GetPane(kDescription)))
    gBartender->EnableCmd(kCmdOpenFocused);
  if (mode == kExistingMode) gBartender->EnableCmd(kCmdGetInfo);
  if (!payingInvoices) {
    // Enabled only when a rule search is installed, as without it no split could be found.
    if (!isOrder && !itemLayout && gTrnEntryHooks.findSplit) gBartender->EnableCmd(kCmdHotSplit);
    if ((transType == kCI || transType == kPO || transType == kCP) && !posted)
      gBartender->EnableCmd(kCmdForceRounding);
  }
  if (!posted && !payingInvoices && !readOnly && detailEdList && detailEdList->IsVisible() &&
      detailEdList->IsEnabled() && grid) {
    // The grid names the Edit menu's record commands for detail lines.
    grid->UpdateMenus();
  }
  for (int32_t command : kCmdAlwaysEnabled) gBartender->EnableCmd(command);
}

// ---- amounts ----

void CTrnForm::Reverse() {
  // Moves the focus off any amount before the signs change, so no field is being edited while its
  // value is flipped.
  GoToField(kOurRef);
  if (transType != kJN) SetFloat(kGross, -GetFloat(kGross));
  SetWindowTitle();
  for (int32_t n = details ? details->GetNumItems() : 0; n >= 1; --n)
    if (CDetail* line = CmdLine(details, n)) line->Reverse(transType);
  if (grid) grid->Refresh();
  changed = 1;
  lastHitItem = 0;
  const double gross = GetFloat(kGross);
  const bool noDiscount = std::fabs(promptDiscountPct) < kCmdTiny;
  // The discount is set again when the reversal changes whether it applies. With no discount,
  // going from -100 to 100 sets it; with 5 percent, going from 100 to -100 does too, but going
  // from -100 to 100 does not.
  const bool setDiscount = (noDiscount && gross > kCmdHalfCent) || (!noDiscount && gross < kCmdHalfCent);
  SetDueDates(false, setDiscount);
  ValidityCheck();
}

void CTrnForm::ApplyHotSplit() {
  if (payingInvoices) return;
  if (std::fabs(GetFloat(kGross)) < kCmdTiny) {
    DisplayCoachTip(GetPane(kGross), "Auto-Allocation\r\rEnter a transaction amount first.");
    return;
  }
  TrnSplitMatch match;
  if (gTrnEntryHooks.findSplit) {
    TrnSplitQuery query;
    query.type = transType;
    query.description = GetFieldString(kDescription);
    query.toFrom = GetFieldString(kToFrom);
    query.reference = GetFieldString(kOurRef);
    const int16_t chosen = SelectedMenuItem(kBank);
    // The bank is added to the query only for a valid menu choice; otherwise the rule is sought
    // without one.
    if (bankList && chosen >= 1 && chosen <= bankList->Count()) {
      Str255 code;
      bankList->GetString(chosen, code);
      query.bank = CmdText(code);
    }
    query.amount = GetFloat(kGross);
    match = gTrnEntryHooks.findSplit(query);
  }
  if (!match.found) {
    DisplayCoachTip(GetPane(kGross), "No matching auto-allocation rule was found.");
    return;
  }
  // A rule that was found but may not be applied gives a beep, unlike the tip for no rule at all.
  if (match.refused) {
    CmdBeep();
    return;
  }
  ApplySplit(match.parts);
}

void CTrnForm::ForceGSTRounding(CSubFile* lines) {
  if (transType != kJN && lines) {
    const int32_t count = lines->GetNumItems();
    double linesGross = 0;
    for (int32_t n = 1; n <= count; ++n)
      if (CDetail* line = CmdLine(lines, n)) linesGross += line->RGross();
    // Whole cents only: a total typed with more places could never be reached.
    int64_t remaining = std::llround((linesGross - GetFloat(kGross)) * 100);
    // The difference, in cents, is positive when the lines come to more than the total. More than
    // one cent a line is no rounding difference and is refused untouched: three lines that are 5
    // cents out give 5 against 3.
    if (double(std::llabs(remaining)) > count) {
      CmdBeep();
      return;
    }
    const tDate date = tDate(GetDate(trnitem::kDate));
    auto step = [&](CDetail* line) {
      // Each step moves tax and gross together by one cent, so the net stays put, and brings the
      // difference one nearer to zero. With 2 cents too many, one step takes a cent off the line
      // and leaves 1.
      const int64_t cents = remaining > 0 ? -1 : 1;
      line->WTax(line->RTax() + double(cents) / 100);
      line->WGross(line->RGross() + double(cents) / 100);
      remaining += cents;
    };
    // First the lines whose exact tax sat on a half cent: their rounding was a toss-up.
    for (int32_t n = 1; n <= count && remaining != 0; ++n) {
      CDetail* line = CmdLine(lines, n);
      // Lines without tax are passed over in this first round, having no tax that was rounded.
      if (!line || std::fabs(line->RTax()) < kCmdTiny) continue;
      Str255 code;
      line->RTaxRate(code);
      const double exact = line->RNet(transType) * (gTaxTab ? gTaxTab->GetTaxRate(code, date) : 0);
      // A net of 2.50 at a rate of 0.05 gives exactly 0.125, which is half a cent from the rounded
      // figure either way. The small tolerance allows for binary fractions that are not exact.
      if (std::fabs(std::fabs(exact - DollarRound(exact)) - kCmdHalfCent) <= kCmdTiny) step(line);
    }
    constexpr int kMostPasses = 6;
    // What is left is spread one cent a line from the top. As the difference is at most one cent a
    // line, one pass is enough when each record is a detail line; the limit on passes guarantees
    // an end when some are not.
    for (int pass = 1; pass < kMostPasses && remaining != 0; ++pass)
      for (int32_t n = 1; n <= count && remaining != 0; ++n)
        if (CDetail* line = CmdLine(lines, n)) step(line);
    if (remaining != 0) CmdBeep();
  }
  if (grid) grid->Refresh();
  lastHitItem = 0;
  SumColumns();
  ValidityCheck();
  ItemHit(kCmdTotalsHit);
}

// ---- serial numbers ----

bool CTrnForm::CheckSerialsOnAllLines() {
  CTransaction* trans = Trans();
  bool changesStock;
  if (isOrder) {
    const int16_t item = processModeItem ? SelectedMenuItem(processModeItem) : 0;
    const int16_t processMode = item > 0 ? GetProcessModeFromMenuItem(transType, item) : 0;
    // An order moves stock from process mode 2 up, except that mode 3 of a sales or purchase order
    // does not, and neither does an order already complete.
    changesStock = processMode >= 2 && !(trans && trans->IsComplete()) &&
                   !(processMode == 3 && (transType == kSO || transType == kPO));
  } else {
    // Other types move stock only when this save will post them for the first time.
    changesStock = CmdIconState(*this, kPost) != 0 && !(trans && trans->IsPosted());
  }
  return changesStock ? CheckSerialsSupplied() : true;
}

bool CTrnForm::CheckSerialsSupplied() {
  // Passes at once when tracking is off, for a quote, or when there are no lines.
  if (!TransOption(tTransSettingId::kSerialTracking) || transType == kQU || !details) return true;
  const int32_t count = details->GetNumItems();
  auto refuse = [&](int32_t n, const char* text, int16_t field) {
    SimpleAlert(text, "");
    if (grid) {
      // The column is negative when the layout does not show the field. The user then gets the
      // message without being moved.
      const int16_t column = grid->FieldToColumn(field);
      if (column >= 0) grid->GoToCell(LongPoint{n - 1, column});
    }
    return false;
  };
  for (int32_t n = count; n >= 1; --n) {
    CDetail* line = CmdLine(details, n);
    if (!line) continue;
    Str255 serial, code;
    line->RSerial(serial);
    line->RStockCode(code);
    const double quantity = line->RStockQty();
    // A line with zero quantity moves no stock and needs no number. An item tracked by batch is
    // held to this test but not to the one that follows.
    if (line->TestMoreFlags(kCmdSerialNumbered | kCmdBatchTracked) && serial[0] == 0 && quantity != 0)
      return refuse(n, "Item requires a serial/batch number", CDetail::kSerialNumber);
    if (line->TestMoreFlags(kCmdSerialNumbered)) {
      // Adds the quantity of the same item and serial over the whole transaction. A net of 0, 1 or
      // -1 passes, so one line taking the unit out and another bringing it back is allowed, while
      // a line of 2, or two lines of 1 with the same serial, is refused.
      double total = 0;
      for (int32_t m = 1; m <= count; ++m) {
        CDetail* other = CmdLine(details, m);
        if (!other) continue;
        Str255 otherSerial, otherCode;
        other->RSerial(otherSerial);
        other->RStockCode(otherCode);
        if (CmdText(otherCode) == CmdText(code) && CmdText(otherSerial) == CmdText(serial)) total += other->RStockQty();
      }
      if (std::fabs(total) > kCmdTiny && std::fabs(std::fabs(total) - 1) > kCmdTiny)
        return refuse(n, "Items must be listed singly on separate lines with unique serial numbers",
                      CDetail::kSerialNumber);
    }
    if (line->TestMoreFlags(kCmdHasExpiry) && line->RDate() == 0 && quantity != 0)
      return refuse(n, "Item requires an expiry date", CDetail::kDate);
  }
  return true;
}

// ---- stock journals ----

void CTrnForm::AddStockJournalLine(int16_t kind) {
  CTransaction* trans = Trans();
  if (kind == 0 || !details || !trans) return;
  // The totals are taken before the new line is added, so they hold just the lines it has to
  // balance.
  SumColumns();
  double debits = 0, credits = 0;
  JournalTotals(&debits, &credits);
  auto* line = dynamic_cast<CDetail*>(details->MakeSubRecord());
  if (!line) return;
  // Added to the list first because the description below is stored under the line's number.
  details->Append(line);
  const auto n = int16_t(details->GetNumItems());
  line->SetFlags(fDetail_stock_jn_line, fDetail_stock_jn_line);
  Str255 text;
  if (kind == 1 || kind == 2) {
    StdToP(GetFieldString(kJournalProduct).substr(0, 31), text);
    line->WStockCode(text);
    // Loads the product into the form's shared record. If the code is empty or unknown, the line
    // gets an empty account and unit and an average value of 0.
    const bool known = text[0] && productSel && product &&
                       productSel->LoadRecordByCode(text, nullptr, 0, CProduct::kCode, product);
    Str255 account = {0}, unit = {0};
    std::string description;
    const double average = known ? product->RAverageValue() : 0;
    if (known) {
      product->RStockAcct(account);
      product->RSellUnit(unit);
      description = product->RLongFieldString(CProduct::kDescription);
    }
    line->WAccount(account);
    journalStockQty = GetFloat(kJournalQuantity);
    // Kind 2 takes the product out of stock and kind 1 brings it in. Taking out 4 at an average of
    // 2.50 gives a quantity of -4 and a credit of 10.00.
    const double quantity = kind == 2 ? -journalStockQty : journalStockQty;
    line->WStockQty(quantity);
    StoreDetailDescription(*trans, *details, n, description.data(), int32_t(description.size()));
    line->WStockUnit(unit);
    if (kind == 1)
      line->WDebit(credits);
    else
      line->WCredit(journalStockQty * average);
    line->WGross(std::max(debits, credits));
    // Kind 1 spreads the cost of the other lines over the quantity made: credits of 120 over 4
    // units give a price of 30. A zero quantity gives 0 instead of a division by zero. Kind 2 uses
    // the average value.
    const double price = kind == 1 ? (std::fabs(quantity) > 0 ? line->RGross() / quantity : 0) : average;
    line->WStockPrice(price);
    line->WCostPrice(price);
    return;
  }
  StdToP(GetFieldString(kJournalAccount).substr(0, 15), text);
  line->WAccount(text);
  if (kind == 6) {
    // Kind 6 balances only the difference, on whichever side is short: debits of 100 and credits
    // of 130 give a debit of 30. The other kinds here mirror one whole side.
    const double difference = debits - credits;
    if (difference >= 0)
      line->WCredit(difference);
    else
      line->WDebit(-difference);
  } else if (std::fabs(credits) < kCmdTiny) {
    line->WCredit(debits);
  } else {
    line->WDebit(credits);
  }
  line->WGross(debits);
}

// ---- order lines ----

bool CTrnForm::SplitOrderLine(int32_t row, double quantity) { return SplitOrderLineStatus(row, quantity) == 0; }

bool CTrnForm::MergeOrderLines(int32_t row) { return MergeOrderLinesStatus(row) == 0; }

// Gives 0 on success, otherwise 2 for a missing line, 3 for a posted transaction, 4 for no item
// code, 5 for a quantity that is not smaller than the line's, and 6 when the cell being edited
// will not let go. The lines are not split until those tests pass. The row counts from 0.
int32_t CTrnForm::SplitOrderLineStatus(int32_t row, double quantity) {
  CTransaction* trans = Trans();
  CDetail* line = row >= 0 ? CmdLine(details, row + 1) : nullptr;
  if (!line || !trans) return 2;
  if (trans->IsPosted()) return 3;
  Str255 code;
  line->RStockCode(code);
  if (code[0] == 0) return 4;
  const double had = isOrder ? line->ROrderQty() : line->RStockQty();
  // Written as a negation so that an equal quantity is refused, and so is one that is not a
  // number.
  if (!(quantity < had)) return 5;
  if (!CmdCellLetsGo(grid)) return 6;

  // Copied before the original is changed, so the new line starts from the full figures.
  auto* added = static_cast<CDetail*>(line->Copy());
  const double oldStock = line->RStockQty();
  line->WStockQty(quantity);
  if (isOrder) {
    const double rest = line->ROrderQty() - quantity;
    added->WOrderQty(rest - line->RPrevShipQty());
    added->WPrevShipQty(0);
    added->SetDouble(CDetail::kNonInvRcvdNotInvoicedQty, 0);
    added->WStockQty(added->ROrderQty());
    added->WBOQty(added->ROrderQty() - added->RStockQty() - added->RPrevShipQty());
    added->WDate(0);
    line->WOrderQty(line->RPrevShipQty() + quantity);
    line->WBOQty(line->ROrderQty() - line->RStockQty() - line->RPrevShipQty());
  } else {
    added->WStockQty(oldStock - quantity);
  }
  const unsigned char none[1] = {0};
  // A serial number stands for one line, so it stays with the original and the new line needs its
  // own.
  added->WSerial(none);
  const tDate date = tDate(GetDate(trnitem::kDate));
  // The extension must come first, as the tax is worked out from the net it produces.
  for (CDetail* each : {line, added}) {
    each->CalcExtension(transType);
    each->CalcTaxFromNet(transType, date, trans, promptDiscountPct);
  }
  // The new line's description is its own: a string space keyed by line number makes room.
  std::string description(kLongFieldMaxText + 1, '\0');
  // Read under the original's number before the insertion moves the later lines, then stored under
  // the new one once room has been made.
  const int32_t length =
      RetrieveDetailDescription(*trans, *details, int16_t(row + 1), description.data(), kLongFieldMaxText);
  details->InsertAt(added, row + 2);
  if (CStringSpace* space = trans->StringSpace()) space->InsertLine(kDetailFile, int16_t(row + 2));
  StoreDetailDescription(*trans, *details, int16_t(row + 2), description.data(), length);

  if (grid) {
    grid->rows = details->GetNumItems();
    grid->ChangedListSize();
    grid->lineAdded = 1;
    grid->RefreshField(row, CDetail::kDebit);
    grid->RefreshField(row + 1, CDetail::kDebit);
    const bool needsSerial = added->TestMoreFlags(kCmdSerialNumbered | kCmdBatchTracked) != 0;
    // The user is taken to the serial column when the new line needs a number and the layout shows
    // that column, otherwise to the first column.
    const int16_t serialColumn = needsSerial ? grid->FieldToColumn(CDetail::kSerialNumber) : int16_t(-1);
    grid->GoToCell(LongPoint{row + 1, serialColumn >= 0 ? serialColumn : int16_t(0)});
  }
  SumColumns();
  return 0;
}

// Folds the following line into this one. It uses the same codes as the split, with 7 for two
// different items; the last row has no follower and gives 2.
int32_t CTrnForm::MergeOrderLinesStatus(int32_t row) {
  CTransaction* trans = Trans();
  CDetail* line = row >= 0 ? CmdLine(details, row + 1) : nullptr;
  CDetail* next = row >= 0 ? CmdLine(details, row + 2) : nullptr;
  if (!line || !next || !trans) return 2;
  if (trans->IsPosted()) return 3;
  Str255 code, nextCode;
  line->RStockCode(code);
  if (code[0] == 0) return 4;
  if (!CmdCellLetsGo(grid)) return 6;
  next->RStockCode(nextCode);
  if (CmdText(code) != CmdText(nextCode)) return 7;

  // The original's date is kept, and the follower's is taken only when there is none.
  if (line->RDate() == 0) line->WDate(next->RDate());
  // Order, stock, back-order and shipped quantities are all added, so an order split into 7 and 3
  // comes back to 10.
  line->WOrderQty(line->ROrderQty() + next->ROrderQty());
  line->WStockQty(line->RStockQty() + next->RStockQty());
  line->WBOQty(line->RBOQty() + next->RBOQty());
  line->WPrevShipQty(line->RPrevShipQty() + next->RPrevShipQty());
  const unsigned char none[1] = {0};
  // One number cannot stand for both lines' quantities, so the merged line has none and a tracked
  // item must be given one again.
  line->WSerial(none);
  line->CalcExtension(transType);
  line->CalcTaxFromNet(transType, tDate(GetDate(trnitem::kDate)), trans, promptDiscountPct);
  // Taken out of the list before it is disposed of, so the list never holds a dead record. Nothing
  // after this may use it.
  details->Remove(next);
  next->Dispose();
  // Later lines keep their own descriptions in a string space keyed by line number.
  if (CStringSpace* space = trans->StringSpace()) space->RemoveLine(kDetailFile, int16_t(row + 2));

  if (grid) {
    grid->rows = details->GetNumItems();
    grid->ChangedListSize();
    grid->RefreshField(row, CDetail::kDebit);
    // The cursor moves to the merged line only when no cell or field of this window is being
    // edited, so typing is not interrupted.
    if (!grid->CurrentEditor() && !(gEditText && gEditText->WorksUnder(this))) grid->GoToCell(LongPoint{row, 0});
  }
  SumColumns();
  return 0;
}
