// The set-up assistant and the new-document road it completes, on real documents: Done
// waits for the financial year; after the set-up the tax codes are made afresh for the
// country and chart chosen; the year names the set-up gave are kept; a declined set-up
// leaves no file and the program localised as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/scripted_runloop.h"
#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/panes/xiconpane.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "platform/application.h"
#include "setup/assistant/assistant.h"
#include "setup/charts/builtincharts.h"
#include "setup/newdoc/newdoc.h"

namespace qs_test {
namespace {

// An empty code counts as existing, so a tax rate may leave one of its two accounts blank. Any
// other code must match exactly one account record; a code held twice fails just as a missing one
// does.
bool AssistantAccountExists(ConstStringPtr code) {
  if (code[0] == 0) return true;
  CSelection* selection = CSelection::New(kAccountFile, "");
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, code);
  const bool found = selection->RecordsInSelection() == 1;
  selection->Dispose();
  return found;
}

class NewDocumentRoadTest : public AppFixture {
 protected:
  // The base fixture is set up first, then the hooks that the new-document road calls through. The
  // modal forms take their steps from the scripted loop, so a test drives a form by filling
  // loop.steps before the form opens.
  void SetUp() override {
    AppFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::HeadlessAlerts::Instance().Reset();
    InstallFormItemMakers();
    InstallIconPaneHooks();
    InstallChartHooks();
    InstallNewDocumentWindows();
    InstallSetupAssistant();
    gGlobals.app.useSessionFile = true;
    // An earlier test of the program may have left it speaking for another country.
    gCountryCode = 0;
    Localise();
  }
  // This undoes SetUp so that the next test starts clean. A document left open by a test that
  // stopped early is closed first, while the hooks are still in place; the hook tables then go
  // back to default-constructed values.
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gCreateDocumentHooks = CreateDocumentHooks();
    gFormHooks.hitIconButton = nullptr;
    gNewDocumentHooks = NewDocumentHooks();
    gCountryCode = 0;
    Localise();
    platform::HeadlessAlerts::Instance().Reset();
    // The loop is a member of this fixture, so the application must let go of it before the
    // fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    AppFixture::TearDown();
  }
  // The set-up as a user's choices made directly; accepted or not.
  void SetUpAs(std::function<bool()> choices) {
    // The choices are captured by value because the hook runs long after SetUpAs has returned. The
    // hook's string argument is ignored, and what the choices return decides whether the set-up
    // was accepted.
    gCreateDocumentHooks.runSetup = [choices](const std::string&) { return choices(); };
    gCreateDocumentHooks.runOpeningBalances = nullptr;
  }
  // The directory is opened with an error code, so a folder that cannot be opened reads as empty
  // instead of throwing. The program's own temporary folder is left out, which lets an empty list
  // mean that neither a document nor a journal remains.
  static std::vector<std::string> FolderItems(const std::string& folderPath) {
    std::vector<std::string> items;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(folderPath, ignored))
      if (item.path().filename() != ".quillstack-temp") items.push_back(item.path().filename().string());
    return items;
  }

  ScriptedRunLoop loop;
};

TEST_F(NewDocumentRoadTest, TaxCodesAreMadeAfreshForTheCountryChosen) {
  // A document made in New Zealand whose set-up chooses the United Kingdom's chart.
  SetUpAs([] {
    // The letter must change before Localise, because the chart key on the next lines is picked
    // from the country code that Localise sets.
    gDocCountrySettings->letter = 'G';
    Localise();
    Handle chart = GetDCOAHandle(MinimalChartKey(gCountryCode));
    // The result is held until the handle is disposed, since the caller still owns the handle
    // after a replacement. A failed replacement makes the whole set-up count as declined.
    const bool replaced = ReplaceChartOfAccounts(chart, false);
    DisposeHandle(chart);
    return replaced;
  });
  ASSERT_EQ(CreateDocumentInteractively(DocumentPath()), noErr);
  ASSERT_NE(gTaxTab, nullptr);
  ASSERT_GT(gTaxTab->GetNumItems(), 1);
  bool vatCode = false;
  // Rates are numbered from 1, so the last index is the number of items itself.
  for (int32_t i = 1; i <= gTaxTab->GetNumItems(); ++i) {
    CTaxRate* rate = gTaxTab->NthRate(i);
    Str255 code, in, out;
    rate->RCode(code);
    rate->RAccountIn(in);
    rate->RAccountEx(out);
    SCOPED_TRACE(PToStd(code));
    // Both accounts of each rate are looked up in the chart now in the document. A rate still
    // naming an account of the chart that was replaced would fail here.
    EXPECT_TRUE(AssistantAccountExists(in)) << PToStd(in);
    EXPECT_TRUE(AssistantAccountExists(out)) << PToStd(out);
    if (PToStd(code) == "V") vatCode = true;
  }
  EXPECT_TRUE(vatCode);
  // Kept through a save and a reopening.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  Str255 v;
  StdToP("V", v);
  EXPECT_TRUE(gTaxTab->GetTaxRateRec(v) != nullptr);
}

TEST_F(NewDocumentRoadTest, YearNamesTheSetUpGaveSurviveWithNoPeriodOpened) {
  SetUpAs([] {
    Str255 name;
    StdToP("FY-A", name);
    // Only the name of year 1 is given and no period is opened, so the name has to be kept on its
    // own account.
    gPeriods.SetYearName(1, name);
    return true;
  });
  ASSERT_EQ(CreateDocumentInteractively(DocumentPath()), noErr);
  // Closing and reopening makes the name come from the file, not from what is left in memory.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  Str255 name;
  gPeriods.YearName(1, name);
  EXPECT_EQ(PToStd(name), "FY-A");
}

TEST_F(NewDocumentRoadTest, ADeclinedSetUpAfterAnotherCountryLeavesNothingAndTheLanguageAsBefore) {
  Str255 taxBefore;
  // The name is copied because localising for the other country may change gTaxName itself.
  CopyPString(gTaxName, taxBefore);
  SetUpAs([] {
    gDocCountrySettings->letter = 'G';
    Localise();
    return false;
  });
  EXPECT_EQ(CreateDocumentInteractively(DocumentPath()), kSetupDeclinedErr);
  // SetUp left the country code at 0, so that is the value a declined set-up has to bring back
  // after the choices moved it to another country.
  EXPECT_EQ(gCountryCode, 0);
  EXPECT_EQ(PToStd(gTaxName), PToStd(taxBefore));
  EXPECT_TRUE(FolderItems(folder.Root()).empty());  // neither document nor journal
}

TEST_F(NewDocumentRoadTest, TheAssistantOffersDoneOnlyOnceTheYearIsSet) {
  gCreateDocumentHooks.runOpeningBalances = nullptr;
  struct Seen {
    // Each flag starts at the opposite of what the test expects at the end, so a script that never
    // ran would fail rather than pass.
    bool doneAtStart = true, doneAfterChartAndCompany = true, doneAfterYear = false;
    int16_t yearIcon = 0, chartIcon = 0;
  } seen;
  // Index 0 is the bottom of the modal stack, where the assistant sits; acceptTop takes the form
  // at stateTOS - 1, which is whichever form was opened last over it.
  auto form = [] { return dynamic_cast<CSetupForm*>(ModalStackForm(0)); };
  auto acceptTop = [] {
    CForm* top = ModalStackForm(stateTOS - 1);
    ASSERT_NE(top, nullptr);
    top->AcceptForm();
  };
  // This single step runs inside the assistant's own modal loop. Captures by reference are good
  // because CreateDocumentInteractively returns before the locals go.
  loop.steps.push_back([&] {
    CSetupForm* assistant = form();
    ASSERT_NE(assistant, nullptr);
    seen.doneAtStart = assistant->GetPane(CSetupForm::kDone)->IsEnabled();
    EXPECT_TRUE(assistant->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/setup-assistant.png"));
    // The accepting step is queued before ItemHit because ItemHit runs the opened form's modal
    // loop and returns only when that form closes. It goes to the front so that the nested loop
    // takes it next.
    loop.steps.insert(loop.steps.begin(), acceptTop);  // the chooser
    assistant->ItemHit(CSetupForm::kChart);
    loop.steps.insert(loop.steps.begin(), acceptTop);  // the company details
    assistant->ItemHit(CSetupForm::kCompany);
    seen.doneAfterChartAndCompany = assistant->GetPane(CSetupForm::kDone)->IsEnabled();
    loop.steps.insert(loop.steps.begin(), acceptTop);  // the financial year
    assistant->ItemHit(CSetupForm::kYear);
    seen.doneAfterYear = assistant->GetPane(CSetupForm::kDone)->IsEnabled();
    if (auto* icon = dynamic_cast<CXIconPane*>(assistant->GetPane(CSetupForm::kYearIcon))) seen.yearIcon = icon->iconID;
    if (auto* icon = dynamic_cast<CXIconPane*>(assistant->GetPane(CSetupForm::kChartIcon))) seen.chartIcon = icon->iconID;
    EXPECT_TRUE(assistant->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/setup-assistant-done.png"));
    // Done is sent as the command its button would give, which ends the assistant and lets the
    // creation below go on.
    assistant->DoCommand(kItemMessage | CSetupForm::kDone);
  });
  EXPECT_EQ(CreateDocumentInteractively(DocumentPath()), noErr);
  EXPECT_FALSE(seen.doneAtStart);
  EXPECT_FALSE(seen.doneAfterChartAndCompany);
  EXPECT_TRUE(seen.doneAfterYear);
  EXPECT_EQ(seen.yearIcon, CSetupForm::kDoneIcon);
  EXPECT_EQ(seen.chartIcon, CSetupForm::kDoneIcon);
  EXPECT_EQ(gGlobals.Byte(4, 0), 1);
}

}  // namespace
}  // namespace qs_test
