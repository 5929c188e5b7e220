// The finalise dialog of the tax return. It only asks: the finalise itself is the tax
// return's, which reads the holding accounts from the settings this dialog stores.
#include "setup/tax/finalisedlg.h"

#include "app/document/globals.h"
#include "app/document/plugins.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/objects.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/modal.h"
#include "framework/forms/smallwidgets.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/taxtable.h"
#include "schema/schema.h"
#include "setup/tax/taxreturn.h"
#include "transactions/list/transsettings.h"

namespace {

// Asks whether to finalise a tax cycle and with which holding accounts. RunFinaliseGSTDialog wraps
// the caller's answer in a data object, Before takes the pointer out and fills the fields from the
// document's settings, and After writes the choices back to both. In between, clicks and leaving a
// field pass through ItemHit, which sets what is enabled and ends in ValidityCheck, the gate on
// the go button. The journal box drives most of this, because the holding accounts matter only
// when it is ticked.
constexpr tGlobalText kHoldingSetting{268, 14};        // section 6
constexpr tGlobalText kSecondHoldingSetting{1358, 14};  // section 6
constexpr tFilterID kAccountChoiceFilter = 15;

// Carries the caller's answer through the form's CObject parameter. The pointer is borrowed:
// disposing this object leaves the answer alone.
struct FinaliseAnswerData : CObject {
  tFinaliseAnswer* answer = nullptr;
};

std::string SettingText(tGlobalText at) {
  Str255 code;
  gGlobals.Text(6, at, code);
  return PToStd(code);
}

// Text is cut to one less than the setting's width, which leaves room for the Pascal length byte:
// a width of 14 keeps at most 13 characters.
void StoreSetting(tGlobalText at, const std::string& text) {
  Str255 code;
  StdToP(text.substr(0, at.width - 1), code);
  gGlobals.SetText(6, at, code);
}

std::string FullName(const std::string& code) {
  if (code.empty()) return {};
  Str255 p, name;
  StdToP(code, p);
  FullAccountName(p, name);
  return PToStd(name);
}

// The guide's report document is in the standard reports folder.
bool GuideAvailable() {
  Str255 name;
  if (!GuideFormName(name)) return false;
  CXDataFile* file = FindReportDocument(PToStd(name), false, true);
  if (!file) return false;
  file->Dispose();
  return true;
}

}  // namespace

// Ledger keys contain a dash, so a plain account gets one appended: "2100" is searched as "2100-",
// while "2100-10" is used as typed. An empty code is refused before any search. The result is read
// before the selection is disposed.
bool HoldingAccountExists(const std::string& code) {
  if (code.empty()) return false;
  std::string key = code;
  if (key.find('-') == std::string::npos) key += '-';
  Str255 p;
  StdToP(key, p);
  CSelection* ledgers = CSelection::New(kLedgerFile, "holding account");
  ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, p);
  const bool found = ledgers->RecordsInSelection() > 0;
  ledgers->Dispose();
  return found;
}

void CFinaliseGSTForm::Before(CObject* data) {
  if (window) {
    Str255 title;
    window->GetTitle(title);
    // The parameter has to be set before InsertParams puts it into the title.
    ParamText(gTaxName, nullptr, nullptr, nullptr);
    InsertParams(title);
    window->SetTitle(title);
  }
  auto* given = dynamic_cast<FinaliseAnswerData*>(data);
  // With data of another type the answer stays null, and After then stores nothing.
  answer = given ? given->answer : nullptr;
  CForm::Before(data);
  SetRadio(kDontFinalise);
  SetFieldString(kHolding, SettingText(kHoldingSetting));
  SetFieldString(kSecond, SettingText(kSecondHoldingSetting));
  SetFieldString(kHoldingName, FullName(SettingText(kHoldingSetting)));
  // Filled in, not typed: leaving them untouched asks nothing.
  for (int16_t item : {kHolding, kSecond})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetChanged(false);
  usingWET = gTaxTab && gTaxTab->UsingWET();
  // Acting as if the radio button had been clicked brings the button title and the disabled items
  // into line with the choice set above.
  ItemHit(kDontFinalise);
  quebec = gDocCountrySettings && PToStd(gDocCountrySettings->subLocale) == "QC";
  if (HasSecondHolding()) {
    HideItem(kJournalNote);
    // Outside Quebec a second holding account is asked for only because of WET, so the label can
    // name it outright.
    if (!quebec) SetFieldString(kSecondLabel, "and WET holding account:");
    for (int16_t item : {kSecondLabel, kSecond, kSecondName}) ShowItem(item);
    SetFieldString(kSecondName, FullName(SettingText(kSecondHoldingSetting)));
  } else {
    for (int16_t item : {kSecondLabel, kSecond, kSecondName}) HideItem(item);
  }
  if (!GuideAvailable()) {
    HideItem(kPrintGuide);
    HideItem(kPrintGuideLabel);
  }
  ValidityCheck();
  AsynchronousFormActivate(this);
}

// Reads the journal box, so callers must set the box first. The second account needs more than
// being shown: the journal must be ticked, and the document must use WET or have a two-tier tax.
void CFinaliseGSTForm::JournalRule() {
  const bool journal = IsSet(kJournal);
  SetItemEnable(kHolding, journal);
  SetItemEnable(kJournalNote, journal);
  const bool second = HasSecondHolding() && journal &&
                      (usingWET || (gDocCountrySettings && gDocCountrySettings->twoTierTax));
  for (int16_t item : {kSecondLabel, kSecond, kSecondName}) SetItemEnable(item, second);
}

void CFinaliseGSTForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  Str255 title;
  switch (item) {
    case kFinalise:
      // The remembered choice is restored before JournalRule runs, since that rule reads this box.
      SetCheck(kJournal, TransOption(tTransSettingId::kTaxFinaliseJournal));
      for (int16_t each : {kJournal, kPrintGuide, kPrintGuideLabel, kHoldingName}) EnableItem(each);
      JournalRule();
      // The go button takes the title of the chosen radio button, so it names what it will do.
      GetTextString(kFinalise, title, 255);
      SetTextString(kGo, title);
      break;
    case kDontFinalise:
      SetCheck(kJournal, false);
      for (int16_t each : {kJournal, kPrintGuide, kPrintGuideLabel, kHoldingName}) DisableItem(each);
      JournalRule();
      GetTextString(kDontFinalise, title, 255);
      SetTextString(kGo, title);
      for (int16_t each : {kSecondLabel, kSecond, kSecondName}) DisableItem(each);
      break;
    case kJournal:
      JournalRule();
      break;
    case kHolding:
    case kSecond:
      // Completes the account being typed. ExitTextField also comes through here when the field is
      // left.
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) AutoFillAcctOrAccDept(field, 1);
      break;
    default:
      break;
  }
  ValidityCheck();
}

bool CFinaliseGSTForm::ExitTextField(int16_t item) {
  if (item != kHolding && item != kSecond) return CForm::ExitTextField(item);
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  if (!field) return true;
  const bool empty = GetFieldString(item).empty();
  // An unchanged field is accepted without a check, except when it is empty and was left by
  // tabbing. So an untouched "2100" passes, while tabbing out of an untouched empty field goes on
  // to CheckTypeAccount.
  if (!field->IsChanged() && (!gTabbed || !empty)) {
    ItemHit(item);
    return true;
  }
  // Starts empty, so the name item goes blank if the check supplies no name.
  Str255 fullName = {0};
  const bool checked = CheckTypeAccount(field, kAnyAccountType, fullName, 1, kAccountChoiceFilter, nullptr, nullptr);
  SetFieldString(item == kHolding ? kHoldingName : kSecondName, PToStd(fullName));
  ItemHit(item);
  return checked;
}

// Without a journal there is nothing to verify and the button is enabled. With one, the first
// account must have a ledger, and so must the second where one is asked for.
void CFinaliseGSTForm::ValidityCheck() {
  bool ok = true;
  if (IsSet(kJournal)) {
    ok = HoldingAccountExists(GetFieldString(kHolding));
    if (ok && HasSecondHolding()) ok = HoldingAccountExists(GetFieldString(kSecond));
  }
  valid = ok;
  SetItemEnable(kGo, ok);
}

void CFinaliseGSTForm::After() {
  if (answer) {
    answer->finalise = IsSet(kFinalise);
    // The journal and guide answers are tied to finalising, so a box left ticked cannot count by
    // itself. A hidden guide box counts as unticked.
    answer->journal = answer->finalise && IsSet(kJournal);
    answer->printGuide = answer->finalise && IsSet(kPrintGuide) && GetPane(kPrintGuide)->IsVisible();
  }
  // Choosing not to finalise leaves the remembered settings untouched. Finalising without a
  // journal stores that choice but keeps the earlier holding accounts.
  if (answer && answer->finalise) {
    SetTransOption(tTransSettingId::kTaxFinaliseJournal, answer->journal);
    if (answer->journal) {
      StoreSetting(kHoldingSetting, GetFieldString(kHolding));
      if (HasSecondHolding()) StoreSetting(kSecondHoldingSetting, GetFieldString(kSecond));
    }
  }
  CForm::After();
}

bool RunFinaliseGSTDialog(tFinaliseAnswer& answer) {
  // Cleared first, so a cancelled dialog leaves no values from an earlier run.
  answer = tFinaliseAnswer{};
  auto* data = new FinaliseAnswerData;
  AutoDispose dataGuard(&data);
  data->answer = &answer;
  return ModalForm(new CFinaliseGSTForm, CFinaliseGSTForm::kForm, data, nullptr);
}

void InstallFinaliseGSTDialog() { gTaxReturnHooks.finaliseDialog = RunFinaliseGSTDialog; }
