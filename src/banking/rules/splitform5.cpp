// The auto-allocation rule window.
#include "banking/rules/splitform5.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/fielddialog.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "receivables/splitwindows.h"
#include "schema/schema.h"

namespace {

constexpr double kWholeShare = 100;
// Shares within this distance of 100 count as the whole: 99.99995 does, 99.99 does not.
constexpr double kShareTolerance = 0.0001;
constexpr uint8_t kAccountChars = 13;
constexpr uint8_t kNameCodeChars = 11;
constexpr int16_t kHighestPriority = 9;
constexpr tFilterID kRuleAccountFilter = 13;
constexpr tFilterID kRuleNameFilter = 0;
constexpr char kTooLong[] = "The rule's condition is longer than 255 characters: shorten its texts.";
constexpr char kAmountUnread[] = "The amount to compare with must be a plain number, such as 120.50.";

// The terms' layer (their check boxes, pop-ups and texts, the bank account term's too) and
// the formula's.
constexpr int16_t kTermsLayer[] = {
    CSplitForm5::kNameOrMemoCheck, CSplitForm5::kMemoCheck,     CSplitForm5::kNameCheck,
    CSplitForm5::kAmountCheck,     CSplitForm5::kRefCheck,      CSplitForm5::kNameOrMemoRelation,
    CSplitForm5::kNameOrMemoText,  CSplitForm5::kMemoText,      CSplitForm5::kMemoRelation,
    CSplitForm5::kNameText,        CSplitForm5::kNameRelation,  CSplitForm5::kRefText,
    CSplitForm5::kRefRelation,     CSplitForm5::kAmountText,    CSplitForm5::kAmountRelation,
    CSplitForm5::kContraText,      CSplitForm5::kContraRelation, CSplitForm5::kContraCheck,
    0};
// Like the terms' list, this one carries no length and ends with 0; new items go before it.
constexpr int16_t kFormulaLayer[] = {CSplitForm5::kFormulaEditorItem, CSplitForm5::kFormulaItem, 0};

// Pairs an account's edit field with the item that shows the account's full name.
struct tAccountRow {
  int16_t field, name;
};
// Entry n belongs to the rule's account n + 1, since the record counts its accounts from 1.
constexpr tAccountRow kAccountRows[CSplit::kAccountCount] = {{CSplitForm5::kAccount1Item, CSplitForm5::kAccount1Name},
                                                             {CSplitForm5::kAccount2Item, CSplitForm5::kAccount2Name},
                                                             {CSplitForm5::kAccount3Item, CSplitForm5::kAccount3Name},
                                                             {CSplitForm5::kAccount4Item, CSplitForm5::kAccount4Name}};

// The rule a statement line prepared, waiting for the next rule window.
std::unique_ptr<CSplit, void (*)(CSplit*)>& HandedOverRule() {
  // The pointer frees its rule through Dispose, so resetting it also disposes of a rule nobody
  // took.
  static std::unique_ptr<CSplit, void (*)(CSplit*)> rule(nullptr, [](CSplit* r) { r->Dispose(); });
  return rule;
}

void CopyRuleFields(const CSplit& from, CSplit& to) {
  // Copies by field number, which needs the numbers from kMatchFunction to kPriority to be
  // contiguous. A rule field numbered outside that range would not travel with a handed-over rule.
  for (int16_t field = CSplit::kMatchFunction; field <= CSplit::kPriority; ++field) {
    unsigned char bytes[256];
    // Reads through the non-const GetField into a buffer of 256 bytes, which each field's value
    // must fit.
    const_cast<CSplit&>(from).GetField(field, bytes);
    to.SetField(field, bytes);
  }
}

// Gives null when the form has no such item or the item is no edit text, so callers test the
// result before using it.
CXEditText* EditField(CForm& form, int16_t item) {
  return dynamic_cast<CXEditText*>(form.GetPane(item, kItemEditText));
}

void LimitField(CForm& form, int16_t item, size_t bytes) {
  if (CXEditText* field = EditField(form, item)) field->SetLengthLimit(int32_t(bytes));
}

}  // namespace

// Keeps a copy of its own, so the caller still owns and disposes of `prepared`. A second hand-over
// replaces a rule still waiting.
void CSplitForm5::HandOverRule(const CSplit& prepared) {
  auto* copy = new CSplit;
  copy->IRecord(nullptr);
  CopyRuleFields(prepared, *copy);
  HandedOverRule().reset(copy);
}

void CSplitForm5::ForgetHandedOverRule() { HandedOverRule().reset(); }

// The cast is unchecked: `record` must be one made for the auto-split file, as IForm and the New
// Rule command make it.
CSplit* CSplitForm5::Rule() const { return static_cast<CSplit*>(record); }

bool CSplitForm5::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  // A caller that has set the selection and record beforehand, as New Rule does, keeps them;
  // otherwise the window makes its own pair here.
  if (!selection) {
    selection = CSelection::New(kAutoSplitFile, "");
    record = MakeNativeRecord(kAutoSplitFile);
    record->IRecord(selection);
  }
  previousItem = kPreviousItem;
  nextItem = kNextItem;
  okItem = kOKItem;
  return CRForm::IForm(formNumber, data, caller);
}

// Puts a waiting rule's fields over the record just loaded. The waiting rule is used up by this,
// so the next record loaded shows its own values, and the record is marked changed although the
// user has typed nothing yet.
void CSplitForm5::LoadRec() {
  CRForm::LoadRec();
  auto& prepared = HandedOverRule();
  if (!prepared || !record) return;
  CopyRuleFields(*prepared, *Rule());
  prepared.reset();
  changed = 1;
}

// ---- showing a rule ----

void CSplitForm5::ShowCondition(const tRuleCondition& condition) {
  // Fills in the values only. Which layer is visible and which fields are enabled follows later
  // from ShowMode and ShowTerm, which read these items back.
  SelectMenuItem(kModeItem, condition.mode);
  SetFieldString(kFormulaItem, condition.formula);
  for (int term = 0; term < kTermCount; ++term) {
    const tRuleTerm& shown = condition.terms[size_t(term)];
    SetCheck(kTermChecks[term], shown.on);
    SelectMenuItem(kTermRelations[term], shown.relation);
    SetFieldString(kTermTexts[term], shown.text);
  }
  SetCheck(kContraCheck, condition.contra.on);
  SelectMenuItem(kContraRelation, condition.contra.relation);
  SetFieldString(kContraText, condition.contra.text);
}

tRuleCondition CSplitForm5::ShownCondition() {
  tRuleCondition condition;
  // Keeps the mode within 1 to 4, so a pop-up reporting no selection (0) reads as the "all terms"
  // mode.
  condition.mode = std::clamp<int16_t>(SelectedMenuItem(kModeItem), kAllTermsMode, kAutoMatchMode);
  condition.formula = GetFieldString(kFormulaItem);
  for (int term = 0; term < kTermCount; ++term) {
    tRuleTerm& shown = condition.terms[size_t(term)];
    // Texts and relations are read for unticked terms too; `on` alone tells whether a term counts.
    shown.on = IsSet(kTermChecks[term]);
    shown.relation = SelectedMenuItem(kTermRelations[term]);
    shown.text = GetFieldString(kTermTexts[term]);
  }
  condition.contra = {IsSet(kContraCheck), SelectedMenuItem(kContraRelation), GetFieldString(kContraText)};
  return condition;
}

void CSplitForm5::Before(CObject* data) {
  // Loading comes first, as it may replace the record's fields with those of a prepared rule, and
  // everything below is filled from the record.
  LoadRec();
  CSplit* rule = Rule();
  for (int16_t text : kTermTexts) LimitField(*this, text, kTermTextBytes);
  LimitField(*this, kFormulaItem, kConditionBytes);
  LimitField(*this, kContraText, kAccountChars);
  for (const tAccountRow& row : kAccountRows) LimitField(*this, row.field, kAccountChars);
  LimitField(*this, kNameCodeItem, kNameCodeChars);

  Str255 text;
  rule->RSplitMatch(text);
  // The text alone does not settle what to show: the flags also tell a plain text, an expression
  // and an auto-match apart.
  ShowCondition(ReadCondition(PToStd(text), rule->RFlags()));
  SetCheck(kInactiveCheck, rule->TestFlags(CSplit::kInactive));
  // Priorities run from 0 to 9 and menu entries from 1 to 10, so priority 3 selects entry 4. After
  // takes the 1 off again.
  SelectMenuItem(kPriorityItem, int16_t(std::clamp<int16_t>(rule->RPriority(), 0, kHighestPriority) + 1));

  // The flags say what the rule leaves out: "not receipts" shows as payments, "not payments" as
  // receipts, and neither as both.
  SetRadio(rule->TestFlags(CSplit::kNotReceipts)   ? kPaymentsRadio
           : rule->TestFlags(CSplit::kNotPayments) ? kReceiptsRadio
                                                   : kBothRadio);
  SetFloat(kAmount1Item, rule->RSplitPercent());
  SetFloat(kAmount2Item, rule->RSplitAmt2());
  SetFloat(kAmount3Item, rule->RSplitAmt3());
  for (int n = 0; n < CSplit::kAccountCount; ++n) {
    rule->RSplitAcct(n + 1, text);
    // The first byte is the length, so lowering it cuts the code to what the field accepts.
    if (text[0] > kAccountChars) text[0] = kAccountChars;
    SetTextString(kAccountRows[n].field, text);
    ShowAccountName(kAccountRows[n].field, kAccountRows[n].name);
  }
  rule->RNameCode(text);
  if (text[0] > kNameCodeChars) text[0] = kNameCodeChars;
  SetTextString(kNameCodeItem, text);
  // A rule that allocates to a name shows no fourth account, whatever the record holds. After
  // stores what the field shows.
  if (rule->TestFlags(CSplit::kReceiveFromName)) {
    SetFieldString(kAccount4Item, "");
    SetFieldString(kAccount4Name, "");
  }
  ShowNameName();
  // Skip is tested first, so a rule with both flags shows as skipped.
  SetRadio(rule->TestFlags(CSplit::kSkip)               ? kSkipRadio
           : rule->TestFlags(CSplit::kReceiveFromName) ? kAllocateRadio
                                                       : kSplitRadio);
  // The second part's tick is worked out from the first: a fixed first amount, or a share such as
  // 60 percent, leaves a rest for it, while 100 percent does not.
  SetCheck(kSecondCheck, rule->TestFlags(CSplit::kFixedFirst) ||
                             std::fabs(rule->RSplitPercent() - kWholeShare) > kShareTolerance);
  SetCheck(kThirdCheck, rule->TestFlags(CSplit::kExtraLineA));
  SetCheck(kFourthCheck, rule->TestFlags(CSplit::kExtraLineB));
  // The flags mean a fixed amount and the boxes mean a percentage, hence the negation here and
  // again in After.
  SetCheck(kPercent1Check, !rule->TestFlags(CSplit::kFixedFirst));
  SetCheck(kPercent2Check, !rule->TestFlags(CSplit::kFixedSecond));
  SetCheck(kPercent3Check, !rule->TestFlags(CSplit::kFixedThird));

  // Must follow the radio buttons and ticks above, because ShowMode goes on to ShowParts, which
  // enables the split's fields from them.
  ShowMode();
  for (int16_t check : kTermChecks) ShowTerm(check);
  ShowTerm(kContraCheck);
  refusal.clear();
  // Forgetting the last message told lets the same one appear again for the rule now shown.
  toldRefusal.clear();
  CRForm::Before(data);
  ValidityCheck();
}

void CSplitForm5::ShowMode() {
  const int16_t mode = SelectedMenuItem(kModeItem);
  // The formula and the terms are shown in turn, and the auto-match mode hides both layers.
  SetLayerVisibility(kFormulaLayer, mode == kFormulaMode);
  SetLayerVisibility(kTermsLayer, mode == kAllTermsMode || mode == kAnyTermMode);
  SetItemVisibility(kTrueLabel, mode != kAutoMatchMode);
  SetTextCString(kTrueLabel, mode == kFormulaMode ? "is true" : "are true");
  ShowParts();
}

void CSplitForm5::ShowTerm(int16_t check) {
  const bool on = IsSet(check);
  // Finds the term whose check box was hit. The bank account term is not in these arrays and is
  // handled after the loop.
  for (int term = 0; term < kTermCount; ++term) {
    if (kTermChecks[term] != check) continue;
    SetItemEnable(kTermRelations[term], on);
    SetItemEnable(kTermTexts[term], on);
    return;
  }
  if (check == kContraCheck) {
    SetItemEnable(kContraRelation, on);
    SetItemEnable(kContraText, on);
  }
}

void CSplitForm5::ShowFirstShare() {
  const bool whole = std::fabs(GetFloat(kAmount1Item) - kWholeShare) <= kShareTolerance;
  // The second part is needed when the first is a fixed amount, is a share other than 100, or when
  // a third part exists. With 100 percent and no third part the tick goes.
  SetCheck(kSecondCheck, !IsSet(kPercent1Check) || !whole || IsSet(kThirdCheck));
}

void CSplitForm5::ShowParts() {
  // Outside the split action all parts are dimmed, but their ticks and values stay, so returning
  // to split brings them back.
  const bool split = IsSet(kSplitRadio);
  const bool second = split && IsSet(kSecondCheck);
  const bool third = split && IsSet(kThirdCheck);
  const bool fourth = split && IsSet(kFourthCheck);
  DisableItem(kSecondCheck);  // worked out from the first share
  for (int16_t item : {kAmount1Item, kPercent1Check, kAccount1Item, kThirdCheck, kFourthCheck})
    SetItemEnable(item, split);
  for (int16_t item : {kAmount2Item, kPercent2Check, kAccount2Item}) SetItemEnable(item, second);
  for (int16_t item : {kAmount3Item, kPercent3Check, kAccount3Item}) SetItemEnable(item, third);
  SetItemEnable(kAccount4Item, fourth);
}

void CSplitForm5::ShowAction() {
  const bool allocate = IsSet(kAllocateRadio);
  SetItemEnable(kNameCodeItem, allocate);
  SetItemEnable(kNameNameItem, allocate);
  ShowParts();
}

void CSplitForm5::ShowAccountName(int16_t field, int16_t nameItem) {
  Str255 code, name;
  // Starts as an empty name, so clearing the code also clears the name beside it.
  name[0] = 0;
  GetTextString(field, code, kAccountChars);
  if (code[0] != 0) FullAccountName(code, name);
  SetTextString(nameItem, name);
}

void CSplitForm5::ShowNameName() {
  Str255 code, name = {0};
  GetTextString(kNameCodeItem, code, kNameCodeChars);
  // The callback fills `name` from the record found; if it is not called, the name stays empty.
  if (code[0] != 0) Records().ReadName(code, [&](CName& found) { found.RName(name); });
  SetTextString(kNameNameItem, name);
}

// Only a payments-only rule looks among suppliers; receipts and "both" use customers. The autofill
// filter and the check on leaving the name field both depend on this.
bool CSplitForm5::Customers() { return !IsSet(kPaymentsRadio); }

// ---- the user's changes ----

void CSplitForm5::EditFormula() {
  Str255 text;
  StdToP(GetFieldString(kFormulaItem), text);
  FieldDialogParams block;
  block.mode = CFieldDialog::kConditionMode;
  block.provider = &names;
  // The dialog works in this buffer, so it has to outlive the modal call. When the dialog is
  // cancelled, the formula field keeps its text.
  block.text = text;
  block.textSize = int16_t(sizeof text);
  if (!ModalForm(new CFieldDialog, CFieldDialog::kForm, &block, this)) return;
  SetFieldString(kFormulaItem, PToStd(text));
  GoToField(kFormulaItem);
  if (CXEditText* field = EditField(*this, kFormulaItem)) field->SetSelect(0, int32_t(field->GetTextLength()));
}

void CSplitForm5::ItemHit(int16_t item) {
  // OK and the two record buttons are no edits; a hit on another item marks the record changed.
  if (item != kOKItem && item != kPreviousItem && item != kNextItem) changed = 1;
  switch (item) {
    // These three return at once, skipping the validity check and the base class's handling below.
    case kOKItem: OKRecord(); return;
    case kPreviousItem: PreviousRecord(); return;
    case kNextItem: NextRecord(); return;
    case kFormulaEditorItem: EditFormula(); break;
    case kModeItem: ShowMode(); break;
    case kNameOrMemoCheck:
    case kMemoCheck:
    case kNameCheck:
    case kAmountCheck:
    case kRefCheck:
    case kContraCheck: ShowTerm(item); break;
    case kAmount1Item:
    case kPercent1Check:
      ShowFirstShare();
      ShowParts();
      break;
    case kSplitRadio:
    case kAllocateRadio:
    case kSkipRadio: ShowAction(); break;
    case kAccount1Item:
    case kAccount2Item:
    case kAccount3Item:
    case kAccount4Item:
      // Completes the code only after the field's text has changed, not on a mere click into it.
      if (CXEditText* field = EditField(*this, item); field && field->IsChanged()) AutoFillAcctOrAccDept(field, 1);
      break;
    case kNameCodeItem:
      if (CXEditText* field = EditField(*this, item); field && field->IsChanged() && gNames)
        AutoFill(field, gNames, 4, Customers() ? "C=Y" : "S=Y");
      break;
    case kThirdCheck:
      // The parts build on one another: a fourth needs a third, and a third needs a second.
      // Removing the third removes the fourth too, and the second's tick is then worked out again
      // from the first share.
      if (IsSet(kThirdCheck)) SetCheck(kSecondCheck, true);
      if (!IsSet(kThirdCheck)) {
        SetCheck(kFourthCheck, false);
        ShowFirstShare();
      }
      ShowParts();
      break;
    case kFourthCheck:
      if (IsSet(kFourthCheck)) {
        SetCheck(kThirdCheck, true);
        SetCheck(kSecondCheck, true);
      }
      ShowParts();
      break;
    default: break;
  }
  ValidityCheck();
  CRForm::ItemHit(item);
}

// Checks account and name codes as the user leaves their fields; returning false refuses the exit.
// Other fields go straight to the base class.
bool CSplitForm5::ExitTextField(int16_t item) {
  const tAccountRow* row = nullptr;
  for (const tAccountRow& r : kAccountRows)
    if (r.field == item) row = &r;
  if (!row && item != kNameCodeItem) return CRForm::ExitTextField(item);
  CXEditText* field = EditField(*this, item);
  const bool empty = GetFieldString(item).empty();
  // An unchanged field passes, unless the user tabbed out of it empty to choose from the list.
  if (!field || (!field->IsChanged() && !(gTabbed && empty))) return CRForm::ExitTextField(item);
  Str255 name = {0};
  if (row) {
    // An emptied field passes unchecked when left without the Tab key, so a code can be removed;
    // tabbing out of it empty runs the check.
    if (!empty || gTabbed) {
      if (!CheckTypeAccount(field, kAnyOrBankAccountType, name, 0, kRuleAccountFilter, nullptr, nullptr)) {
        SetTextString(row->name, name);
        return false;
      }
    }
    ShowAccountName(row->field, row->name);
  } else {
    if (!empty || gTabbed) {
      const bool customers = Customers();
      // The two numbers ask for customers (1, 0) or suppliers (0, 1).
      if (!CheckName(field, name, customers ? 1 : 0, customers ? 0 : 1, 0, nullptr, 0, kRuleNameFilter, nullptr))
        return false;
    }
    ShowNameName();
  }
  ValidityCheck();
  return CRForm::ExitTextField(item);
}

void CSplitForm5::ValidityCheck() {
  const tRuleCondition condition = ShownCondition();
  // Starts afresh on each call, so a message lasts only while its cause does.
  refusal.clear();
  bool ok = true;
  switch (condition.mode) {
    case kAllTermsMode:
    case kAnyTermMode: {
      bool any = false;
      for (int term = 0; term < kTermCount; ++term) {
        const tRuleTerm& shown = condition.terms[size_t(term)];
        if (!shown.on) continue;
        any = true;
        // The amount has its own test below. Both kinds of failure block storing, but a message is
        // given only for an amount that was typed and cannot be read.
        if (term != kAmountTerm && shown.text.empty()) ok = false;
        if (term == kAmountTerm && !AmountTextReads(shown.text)) {
          ok = false;
          if (!shown.text.empty()) refusal = kAmountUnread;
        }
      }
      // The bank account term narrows the others: ticked alone it does not set `any`, so the rule
      // stays invalid.
      if (condition.contra.on && condition.contra.text.empty()) ok = false;
      ok = ok && any;
      break;
    }
    case kFormulaMode: ok = !condition.formula.empty(); break;
    default: break;
  }
  // An inactive rule may be stored unfinished, without terms or a formula. The length test comes
  // after this on purpose of order: it holds for inactive rules as well.
  if (IsSet(kInactiveCheck)) {
    ok = true;
    refusal.clear();
  }
  // Stored cut, a condition would say something else or nothing: it is not stored at all.
  if (WriteCondition(condition).text.size() > kConditionBytes) {
    ok = false;
    refusal = kTooLong;
  }
  valid = ok;
  // Runs after many kinds of hit, so the tip appears only when the message differs from the last
  // one told. Once the cause is gone the remembered message is empty, and the same mistake is
  // reported anew.
  if (!refusal.empty() && refusal != toldRefusal && gFormHooks.displayCoachTip)
    gFormHooks.displayCoachTip(GetPane(kOKItem), refusal);
  toldRefusal = refusal;
  ButtonHighlighting(kPreviousItem, kNextItem, kOKItem);
}

// ---- storing a rule ----

void CSplitForm5::After() {
  // Nothing is written for a read-only document or user, but the base class's After still runs, as
  // it does on the other ways out.
  if (DocIsReadOnly() || UserIsReadOnly()) {
    ReadOnlyCoachTip();
    CForm::After();
    return;
  }
  CSplit* rule = Rule();
  const tStoredCondition stored = WriteCondition(ShownCondition());
  if (stored.text.size() > kConditionBytes) {  // the validity check keeps OK dim for it
    CForm::After();
    return;
  }
  Str255 text;
  StdToP(stored.text, text);
  rule->WSplitMatch(text);
  // The mask names the bits the condition decides, so one that no longer applies is cleared and
  // the rule's other bits stay.
  rule->SetFlags(stored.mask, stored.flags);
  const auto bit = [&](int32_t flag, bool on) { rule->SetFlags(flag, on ? flag : 0); };
  bit(CSplit::kInactive, IsSet(kInactiveCheck));
  // Receipts only is stored as "not payments" and payments only as "not receipts"; for "both" the
  // two bits are cleared.
  bit(CSplit::kNotPayments, IsSet(kReceiptsRadio));
  bit(CSplit::kNotReceipts, IsSet(kPaymentsRadio));
  bit(CSplit::kReceiveFromName, IsSet(kAllocateRadio));
  bit(CSplit::kSkip, IsSet(kSkipRadio));
  bit(CSplit::kFixedFirst, !IsSet(kPercent1Check));
  bit(CSplit::kFixedSecond, !IsSet(kPercent2Check));
  bit(CSplit::kFixedThird, !IsSet(kPercent3Check));
  // Before does not read this bit back: it works out the second part's tick from the first share.
  bit(CSplit::kAlwaysSecond, IsSet(kSecondCheck));
  bit(CSplit::kExtraLineA, IsSet(kThirdCheck));
  bit(CSplit::kExtraLineB, IsSet(kFourthCheck));
  // Entry 4 is stored as priority 3; with no entry selected the clamp gives priority 0.
  rule->WPriority(int16_t(std::clamp<int16_t>(SelectedMenuItem(kPriorityItem), 1, kHighestPriority + 1) - 1));
  rule->WSplitPercent(GetFloat(kAmount1Item));
  rule->WSplitAmt2(GetFloat(kAmount2Item));
  rule->WSplitAmt3(GetFloat(kAmount3Item));
  for (int n = 0; n < CSplit::kAccountCount; ++n) {
    GetTextString(kAccountRows[n].field, text, kAccountChars);
    rule->WSplitAcct(n + 1, text);
  }
  GetTextString(kNameCodeItem, text, kNameCodeChars);
  rule->WNameCode(text);
  // Asked before writing, since it chooses the kind of transaction and is needed again afterwards
  // for the notification.
  const bool added = record->IsNew();
  {
    // The block bounds the transaction: it ends before the form's After runs and before an added
    // record is announced.
    StSessionTransaction operation(added ? kTransAddRecord : kTransModifyRecord);
    rule->Write();
  }
  CForm::After();
  if (added) NotifyRecordAdded(selection->RecordNumber(), record);
}

// ---- joining the program ----

void InstallRuleWindow() {
  // Lets the window factory create the form by its class number; the next line then tells the
  // program which form and class serve as the rule window.
  RegisterClassMaker(CSplitForm5::kClass, [] { return static_cast<CObject*>(new CSplitForm5); });
  gRuleWindow = {CSplitForm5::kForm, CSplitForm5::kClass};
}
