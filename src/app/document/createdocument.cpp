// The New command's document: made complete and opened through the shell's own road, then
// set up with the user. Only an accepted set-up is kept: declined, the document and its
// journal go.
#include "app/document/createdocument.h"

#include <filesystem>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/startup.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "framework/forms/form.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"

CreateDocumentHooks gCreateDocumentHooks;

namespace {

constexpr uint32_t kSetUpDoneOffset = 0;  // section 4

bool AnyAccountMatches(const char* pattern) {
  CSelection* accounts = CSelection::New(kAccountFile, "");
  Str255 text;
  StdToP(pattern, text);
  accounts->Search(kSearchNew | kSearchScanFlag, CAccount::kCode, kRelEqual, text);
  bool found = accounts->RecordsInSelection() > 0;
  accounts->Dispose();
  return found;
}

bool NoAccounts() {
  CSelection* accounts = TableSelection(kAccountFile);
  accounts->AllRecords();
  return accounts->RecordsInSelection() == 0;
}

// The set-up may have changed the country and the chart, deleting the control accounts the
// codes made with the empty document named: the codes are made again for what it chose.
void MakeTaxCodesAfresh() {
  if (gTaxTab == nullptr) return;
  gTaxTab->DisposeItems();
  gTaxTab->CreateDefaults();
  gTaxTab->WriteTaxRates();
}

}  // namespace

bool CanCreateDocumentInteractively() {
  return static_cast<bool>(gCreateDocumentHooks.runSetup);
}

int OpenPeriodsUpToToday(tDate today) {
  tDate end = gPeriods.REndDate(gPeriods.CurrentPeriod());
  int months = (MonthOf(today) - MonthOf(end)) + 12 * (YearOf(today) - YearOf(end));
  int limit = gPeriods.NumPeriods() == 12 ? 24 : 12;
  if (months == 0 || months >= limit) return 0;
  int opened = 0;
  while (OpenPeriod(kOpenQuietly)) {
    ++opened;
    if (gPeriods.REndDate(gPeriods.CurrentPeriod()) >= today || opened >= months) break;
  }
  return opened;
}

OSErr CreateDocumentInteractively(const std::string& path) {
  if (!CanCreateDocumentInteractively()) return kNoSetupWindowErr;
  // The set-up may choose another country, which localises the program; declined, the
  // program speaks as it did before.
  const tCountryLocalisation countryBefore = gCountryCode;
  if (OSErr error = CreateDocumentFile(path)) return error;
  gGlobals.SetByte(4, kSetUpDoneOffset, 0);
  // The set-up may change the country and chart; the codes are made for them afterwards,
  // and until then a chart's tax codes are taken as they come.
  if (gTaxTab != nullptr) gTaxTab->DisposeItems();
  std::string name = std::filesystem::path(path).filename().string();
  if (!gCreateDocumentHooks.runSetup(name)) {
    ConsoleOutput("the set-up of %s was not accepted: the document is not kept", name.c_str());
    DiscardOpenDocument();
    gCountryCode = countryBefore;
    Localise();
    if (gCreateDocumentHooks.showWelcome) gCreateDocumentHooks.showWelcome();
    return kSetupDeclinedErr;
  }
  {
    StSessionTransaction operation(kTransChangePreferences);
    if (NoAccounts() && gNewDocumentHooks.createDefaultAccounts) gNewDocumentHooks.createDefaultAccounts();
    if (AnyAccountMatches("SETUP@") && gCreateDocumentHooks.runOpeningBalances)
      gCreateDocumentHooks.runOpeningBalances(gPeriods.REndDate(gPeriods.FirstOpen()));
    gGlobals.SetLong(1, 8, kMarkerOpen);
    Localise();
    MakeTaxCodesAfresh();
    OpenPeriodsUpToToday(CurrentDate());
    // The year names the set-up gave are otherwise written only when a period opens.
    gPeriods.WriteYearNames();
    gGlobals.SetByte(4, kSetUpDoneOffset, 1);
    CSession::WriteGlobals(kDocGlobalsArea);
  }
  if (gCreateDocumentHooks.makeNavigator) gCreateDocumentHooks.makeNavigator();
  if (gStartupHooks.appVersionCheck) gStartupHooks.appVersionCheck();
  const OSErr saved = SaveOpenDocument();
  if (saved == noErr && !CountryHasTaxTable(gCountryCode) && gFormHooks.displayCoachTipAsync) {
    Str255 tip;
    psprintf(tip, "You need to set up the tax rates for %#s.\r\rChoose \"Tax Rates\" from the \"Show\" menu to do this.",
             GetLocaleFriendlyName(gCountryCode));
    gFormHooks.displayCoachTipAsync(PToStd(tip), 0);
  }
  return saved;
}
