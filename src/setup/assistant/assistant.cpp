// The set-up assistant and the hooks through which the new-document road reaches it.
#include "setup/assistant/assistant.h"

#include "app/document/createdocument.h"
#include "app/document/docpreferences.h"
#include "app/document/globals.h"
#include "app/shell/commandstrings.h"
#include "app/windows/windowfactory.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "lists/panes/xiconpane.h"
#include "setup/assistant/chooser.h"
#include "setup/assistant/openingbal.h"
#include "setup/newdoc/companyform.h"
#include "setup/newdoc/yearsetup.h"

namespace {

// Runs the set-up steps from one modal form and installs the hooks that let other code start it.
// ItemHit runs the step behind a button or its icon, records success in a flag that is not cleared
// again, and updates the icon; Done follows the year flag alone. The tax check box is the inverse
// of gstProcessingSuppressed in the model, which is written at each change of the box and again in
// After.
constexpr int16_t kTaxPanel = 5;

bool TaxSuppressed() { return gGlobals.Model().gstProcessingSuppressed; }

void SetTaxSuppressed(bool on) {
  gGlobals.Model().gstProcessingSuppressed = on;
  gGlobals.ModelToSections();
}

}  // namespace

void CSetupForm::SetIcon(int16_t item, int16_t icon) {
  if (auto* pane = dynamic_cast<CXIconPane*>(GetPane(item))) pane->ChangeIcon(icon, false);
}

void CSetupForm::TaxLabels() {
  Str255 text;
  psprintf(text, "I need to account for %#s", gTaxName);
  SetTextString(kAccountForTax, text);
  psprintf(text, "%#s Setup...", gTaxName);
  SetTextString(kTaxSetup, text);
}

void CSetupForm::TaxBoxChanged() {
  const bool on = IsSet(kAccountForTax);
  SetItemEnable(kTaxSetup, on);
  SetItemEnable(kTaxIcon, on);
  SetTaxSuppressed(!on);
}

void CSetupForm::Before(CObject* data) {
  CForm::Before(data);
  // The step icons are pictures beside their buttons, without labels of their own.
  for (int16_t item : {kYearIcon, kChartIcon, kCompanyIcon, kTaxIcon})
    if (auto* icon = dynamic_cast<CXIconPane*>(GetPane(item))) {
      icon->name[0] = 0;
      icon->SetEnable(true);
    }
  SetCheck(kAccountForTax, !TaxSuppressed());
  TaxLabels();
  // Brings the tax button and icon in line with the box just set; the write to the model it also
  // makes repeats the value just read.
  TaxBoxChanged();
  DisableItem(kDone);
}

void CSetupForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kYear:
    case kYearIcon:
      // Cancelling a second run leaves yearDone set, so a step finished once keeps its done icon.
      if (RunYearSetup()) yearDone = true;
      if (yearDone) SetIcon(kYearIcon, kDoneIcon);
      break;
    case kChart:
    case kChartIcon:
      if (RunAccountsSetup()) {
        chartDone = true;
        // The tax codes follow the new chart: worth a look again.
        SetIcon(kTaxIcon, kLookAgainIcon);
      }
      if (chartDone) SetIcon(kChartIcon, kDoneIcon);
      TaxLabels();
      break;
    case kCompany:
    case kCompanyIcon: {
      auto* company = dynamic_cast<CForm*>(new_by_form(CCompanyForm::kForm));
      if (company && ModalForm(company, CCompanyForm::kForm, nullptr, this)) {
        Str255 name;
        gGlobals.Text(7, gtext::kName, name);
        // Accepting the form is not enough: the step counts as done only when the name read back
        // from the globals is not empty.
        if (name[0] != 0) companyDone = true;
      }
      if (companyDone) SetIcon(kCompanyIcon, kDoneIcon);
      break;
    }
    case kAccountForTax:
      TaxBoxChanged();
      break;
    case kTaxSetup:
    case kTaxIcon: {
      const int16_t panel = kTaxPanel;
      if (OpenDocumentPreferences(&panel)) {
        SetIcon(kTaxIcon, kDoneIcon);
        // The preferences may have switched the tax setting, so the box is read again from the
        // model before TaxBoxChanged, which would otherwise write the old box state back over it.
        SetCheck(kAccountForTax, !TaxSuppressed());
        TaxLabels();
        TaxBoxChanged();
      }
      break;
    }
    default:
      break;
  }
  // Set again after every item, so Done opens on the very hit that completes the year.
  SetItemEnable(kDone, yearDone);
}

void CSetupForm::After() {
  SetTaxSuppressed(!IsSet(kAccountForTax));
  CForm::After();
}

bool RunSetupAssistant(const std::string& name) {
  SetAlertParams(name);
  return ModalForm(new CSetupForm, CSetupForm::kForm, nullptr, nullptr);
}

void InstallSetupAssistant() {
  gCreateDocumentHooks.runSetup = RunSetupAssistant;
  gCreateDocumentHooks.runOpeningBalances = RunOpeningBalances;
  gNavHooks.accountsSetup = [] { RunAccountsSetup(); };
  RegisterFormMaker(CAccountsSetup::kForm, [] { return static_cast<CObject*>(new CAccountsSetup); });
}
