// The chart chooser. The country and province are the document's own while the window is
// up (the preview and the importer read the locale from them); whatever the window only
// browsed, or was cancelled over, is put back as it closes.
#include "setup/assistant/chooser.h"

#include <algorithm>
#include <vector>

#include "app/document/docpreferences.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xpopup.h"
#include "lists/listreport.h"
#include "platform/memory.h"
#include "setup/assistant/chartpreview.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "setup/tax/taxreturn.h"

// Drives a modal window where country and province decide which chart templates the menu holds and
// the chosen one is loaded into a preview list. The handlers form a chain: a province choice ends
// in the country's handler, which refills the chart menu and ends in the chart's, which loads the
// preview. They write through one settings pointer, aimed at the document's settings or at a
// private copy, so setting up and browsing share the code. Before has to save the old state ahead
// of the first handler. After imports the text the preview holds, while browsing and cancelling go
// through Restore.
std::string CAccountsSetup::lastChart = "General@";

namespace {

constexpr int16_t kCountryEntries = 11;
constexpr int16_t kFirstTemplateEntry = 3;

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Only the first two characters are compared, so a longer text that begins with the code matches
// too: "QC" gives true, "ON" and an empty province give false.
bool TwoTierProvince(const std::string& province) {
  const std::string two = province.substr(0, 2);
  return two == "BC" || two == "MB" || two == "QC" || two == "SK";
}

}  // namespace

bool TemplateServesLocale(const std::string& text, char locale) {
  // The first character never counts. The size test also keeps substr(1) from throwing on an empty
  // text.
  if (text.size() < 2) return false;
  return text.substr(1, 13).find(locale) != std::string::npos;
}

void RemoveNonLocaleCOATs(CPopup* menu, char locale) {
  // Deleting an entry moves the next one into its number, so the index advances only past entries
  // that stay; the count is read again on each pass because it shrinks.
  for (int16_t entry = kFirstTemplateEntry; entry <= menu->PCountMItems();) {
    Str255 name;
    menu->PGetItem(entry, name);
    Handle text = ChartTemplateText(PToStd(name));
    const bool serves = text && TemplateServesLocale(
        std::string(reinterpret_cast<const char*>(*text), size_t(std::min<Size>(GetHandleSize(text), 16))), locale);
    DisposeHandle(text);
    if (serves)
      ++entry;
    else
      menu->PDelMenuItem(entry);
  }
}

CPopup* CAccountsSetup::Popup(int16_t item) { return dynamic_cast<CPopup*>(GetPane(item)); }

std::string CAccountsSetup::ChartName() { return TrimmedRight(SelectedMenuItemStr(kChart)); }

void CAccountsSetup::Setup(CObject* data) {
  CForm::Setup(data);
  preview = new CAccSetupPreviewList;
  preview->IPreviewList(GetScrollPane(kPreview), this, kPreview);
  InstallNewListPane(kPreview, preview);
}

void CAccountsSetup::Before(CObject* data) {
  const bool documentOpen = DocumentIsOpen() && gDocCountrySettings != nullptr;
  settingUp = documentOpen && !gGlobals.Accepted();
  countryBefore = gCountryCode;
  // The pointer is saved before it may be aimed at the copy below; Restore needs it to leave the
  // document's settings in place again.
  documentSettings = gDocCountrySettings;
  if (documentOpen) before = *gDocCountrySettings;
  // Without a document, or over one already set up, the window works on a copy.
  if (!settingUp) {
    // The copy is a member of the form, so the global pointer to it is good only while the form
    // lives. Restore has to run before the form goes.
    browsing = documentOpen ? *gDocCountrySettings : tCountrySettings{};
    if (!documentOpen) browsing.letter = CountryCodefromNumber(gCountryCode);
    gDocCountrySettings = &browsing;
  }
  settings = gDocCountrySettings;
  CForm::Before(data);

  CPopup* country = Popup(kCountry);
  if (country) {
    // A program of the United States or Canada offers only its own countries.
    const char app = CountryCodefromNumber(countryBefore);
    // For 'U' only the 'U' entries stay enabled; for 'C' those of 'U', 'C' and 'c' do. The last
    // entry is disabled in both cases, whatever its letter.
    if (app == 'U' || app == 'C') {
      for (int16_t entry = 1; entry <= kCountryEntries; ++entry) {
        const char letter = Menu_To_Locale(entry);
        const bool allowed = letter == 'U' || (app == 'C' && (letter == 'C' || letter == 'c'));
        if (!allowed || entry == kCountryEntries) country->PDisableItem(entry);
      }
    }
    country->PSetDfltItem(Locale_To_Menu(settings->letter));
    country->SyncNative();
  }
  if (CPopup* province = Popup(kProvince)) {
    // A stored province that the menu does not have, or an empty one, selects ON.
    const int16_t at = province->FindItem(settings->subLocale);
    province->PSetDfltItem(at > 0 ? at : province->FindItem(reinterpret_cast<ConstStringPtr>("\x02ON")));
  }
  // This reads the country and province menus, so both are set first. It also rebuilds the chart
  // menu, so the last chart can only be selected after it, and ChartChosen then loads the preview
  // again for that selection.
  CountryChosen();
  if (CPopup* chart = Popup(kChart)) {
    Str255 pattern;
    StdToP(lastChart, pattern);
    const int16_t at = chart->FindItem(pattern);
    chart->PSetDfltItem(at > 0 ? at : 1);
    chart->SyncNative();
  }
  ChartChosen();
  // Printing needs the report engine.
  SetItemEnable(kPrint, ListPrintingAvailable());
  if (!settingUp) {
    for (int16_t item : {kReplaceNote, kCountry, kProvince, kCancel}) HideItem(item);
    SetTextString(kOK, reinterpret_cast<ConstStringPtr>("\x04" "Done"));
    ShowItem(kBrowseNote);
  } else {
    HideItem(kBrowseNote);
  }
}

void CAccountsSetup::CountryChosen() {
  // The chart's name is noted before the menu is emptied, so that the same chart can be selected
  // again if the new locale still offers it; otherwise the first entry is taken.
  std::string noted = ChartName();
  if (!noted.empty()) noted += "@";
  settings->letter = Menu_To_Locale(SelectedMenuItem(kCountry));
  // Only 'C' and 'c' keep a province. Coming from another country the field is empty, and the
  // province menu's current choice fills it before the templates are filtered by it.
  if (settings->letter != 'C' && settings->letter != 'c')
    settings->subLocale[0] = 0;
  else if (settings->subLocale[0] == 0)
    StdToP(SelectedMenuItemStr(kProvince), settings->subLocale);
  if (CPopup* chart = Popup(kChart)) {
    chart->PDelAllItems();
    chart->PAppendMenu("Minimal;(-");
    for (const std::string& name : ChartTemplateNames()) chart->PAppendMenu(name.c_str());
    RemoveNonLocaleCOATs(chart, GetProvincialCOATLocale(settings->letter, PToStd(settings->subLocale)));
    Str255 pattern;
    StdToP(noted, pattern);
    const int16_t at = noted.empty() ? 0 : chart->FindItem(pattern);
    chart->PSetDfltItem(at > 0 ? at : 1);
    chart->SyncNative();
  }
  Localise();
  ChartChosen();
  SetItemVisibility(kProvince, settingUp && settings->letter == 'C');
}

void CAccountsSetup::ProvinceChosen() {
  StdToP(SelectedMenuItemStr(kProvince), settings->subLocale);
  // The templates offered follow the province's locale too.
  CountryChosen();
}

void CAccountsSetup::ChartChosen() {
  if (!preview) return;
  const int16_t entry = SelectedMenuItem(kChart);
  const std::string name = ChartName();
  // Entries below the third have no template of their own and load the built-in minimal chart,
  // which is picked by gCountryCode and not by the menu's text.
  Handle text = entry >= kFirstTemplateEntry ? ChartTemplateText(name) : GetDCOAHandle(MinimalChartKey(gCountryCode));
  if (!text) {
    ConsoleOutput("[ERROR] no chart of accounts named %s", name.c_str());
    SimpleAlert("That chart of accounts is missing", "The program may be damaged: please reinstall it.", 0);
    // An empty handle takes the place of the missing text, so the preview does not go on showing
    // the chart chosen before.
    text = NewHandle(0);
  }
  preview->chartName = name;
  preview->SetText(text);
}

void CAccountsSetup::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kCountry:
      CountryChosen();
      break;
    case kProvince:
      ProvinceChosen();
      break;
    case kChart:
      ChartChosen();
      break;
    case kPrint:
      if (preview) preview->DoCommand(9);
      break;
    default:
      break;
  }
}

void CAccountsSetup::Restore() {
  gDocCountrySettings = documentSettings;
  // The values are written back only when the document's own settings were edited. While browsing
  // the edits went to the copy, and putting the pointer back is enough.
  if (settingUp && documentSettings) *documentSettings = before;
  gCountryCode = countryBefore;
  Localise();
}

void CAccountsSetup::CancelForm() {
  Restore();
  CForm::CancelForm();
}

void CAccountsSetup::After() {
  lastChart = ChartName();
  if (!settingUp) {
    Restore();
    CForm::After();
    return;
  }
  // The whole chart goes, deletions and import together, or none of it.
  std::vector<tACDImportError> errors;
  // The text imported is the one the preview holds; the second argument tells a template from the
  // minimal chart. On a failure the function returns without Restore, so the chosen locale stays
  // for another attempt, and a later cancel can still put the old one back.
  if (!preview || !ReplaceChartOfAccounts(preview->Text(), SelectedMenuItem(kChart) >= kFirstTemplateEntry, &errors)) {
    // The importer's text names the line.
    const std::string line = errors.empty() ? std::string() : errors.front().text;
    ConsoleOutput("[ERROR] the chart %s was not imported: %s", lastChart.c_str(), line.c_str());
    SetAlertParams(lastChart, line);
    SimpleAlert("The chart of accounts \"^0\" could not be set up", "Nothing was changed. ^1", 2);
    valid = 0;
    return;
  }
  // CountryChosen keeps a province for 'c' as well, but the accepted document keeps one for 'C'
  // alone.
  if (settings->letter != 'C') settings->subLocale[0] = 0;
  settings->twoTierTax = settings->letter == 'C' && TwoTierProvince(PToStd(settings->subLocale));
  if (settings->twoTierTax) {
    // The cycle is read first and only its months changed, so its other fields are written back as
    // they were.
    tGSTCycle cycle = ReadGSTCycle();
    cycle.months = 1;
    WriteGSTCycle(cycle);
  }
  gGlobals.ModelToSections();
  CForm::After();
}

bool RunAccountsSetup() { return ModalForm(new CAccountsSetup, CAccountsSetup::kForm, nullptr, nullptr); }
