// What the shell gives the framework at start-up: saved window positions kept in the open
// document, else in the preference store, and tips that follow the store's settings. Run
// over the real store on disk and a real document, across a relaunch and a reopen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/document/apprecords.h"
#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/progress.h"
#include "framework/forms/smalldialogs.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "framework/views/windowpos.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class ShellHooks : public AppTest {
 protected:
  void SetUp() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack", ignored);
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gFormTemplateTable = kBuiltInFormTemplates;
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    AppTest::TearDown();
  }
  // The program quits and starts again: the store is written, then read afresh.
  static void Relaunch() {
    CloseApplicationRecords();
    OpenApplicationRecords();
  }
  // The page prompt (it opens where it was last put) moved to the place, its position
  // saved as a closing window saves its own.
  static void PlacePagePrompt(int32_t left, int32_t top) {
    GotoPageRecord record;
    auto* form = new CGotoPage;
    ASSERT_TRUE(form->IForm(CGotoPage::kForm, &record, nullptr));
    form->window->Move(left, top);
    form->SaveWindowPos(WindowPositionStorage());
    form->Dispose();
  }
  // Left and top of its content.
  static std::pair<int32_t, int32_t> PagePromptOpensAt() {
    GotoPageRecord record;
    auto* form = new CGotoPage;
    if (!form->IForm(CGotoPage::kForm, &record, nullptr)) return {-1, -1};
    LongRect interior, global;
    form->window->GetInterior(interior);
    form->window->FrameToGlobalR(interior, global);
    form->Dispose();
    return {global.left, global.top};
  }
  TempFolder folder{"shellhooks"};
};

TEST_F(ShellHooks, TipsFollowThePreferenceStoreAcrossALaunch) {
  ASSERT_NE(gTipHooks.showToolTips, nullptr);
  ASSERT_NE(gTipHooks.silent, nullptr);
  EXPECT_TRUE(gTipHooks.showToolTips());  // the launch defaults
  EXPECT_FALSE(gTipHooks.silent());
  // The user turns tips off and sounds off; the next launch reads them from the store.
  gGlobals.app.showToolTips = false;
  gGlobals.app.silent = true;
  Relaunch();
  EXPECT_FALSE(gTipHooks.showToolTips());
  EXPECT_TRUE(gTipHooks.silent());
  gGlobals.app.showToolTips = true;  // as the preferences window sets it
  EXPECT_TRUE(gTipHooks.showToolTips());
}

TEST_F(ShellHooks, WindowPositionsAreKeptInTheOpenDocumentElseInThePreferences) {
  ASSERT_NE(gWindowPositionHooks.storage, nullptr);
  EXPECT_EQ(WindowPositionStorage(), gGlobalPrefs);
  PlacePagePrompt(300, 200);
  Relaunch();
  const std::pair<int32_t, int32_t> kPrefsPlace{300, 200}, kDocumentPlace{500, 400};
  EXPECT_EQ(PagePromptOpensAt(), kPrefsPlace);

  const std::string path = folder.Path("Books.qsd");
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  EXPECT_EQ(WindowPositionStorage(), gDataFile);
  EXPECT_NE(PagePromptOpensAt(), kPrefsPlace) << "the document has no place yet";
  PlacePagePrompt(500, 400);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(PagePromptOpensAt(), kPrefsPlace) << "the preferences' place";
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  EXPECT_EQ(PagePromptOpensAt(), kDocumentPlace) << "the document's place";
}

TEST_F(ShellHooks, PlainReturnBreaksLinesOnlyWhenThePreferenceLetsIt) {
  ASSERT_NE(gEditTextHooks.returnKeySetting, nullptr);
  // Return typed in the middle of a field that takes line breaks: the field's text after.
  auto typeReturn = [] {
    MemoRecord record;
    auto* memo = new CGetMemo;
    if (!memo->IForm(CGetMemo::kForm, &record, nullptr)) return std::string("<no memo>");
    DetectDisposal(memo);
    memo->GoToField(2);
    auto* field = dynamic_cast<CXEditText*>(memo->GetPane(2, 0));
    if (!field || gEditText != field) return std::string("<no field>");
    field->SetMode(field->GetMode() | kEditReturns);
    field->SetTextPtr("ab", 2);
    field->SetSelect(1, 1);
    field->DoKeyDown(kReturnChar, nullptr);
    std::string text = Disposed(memo) ? std::string("<closed>") : field->GetString();
    if (!Disposed(memo)) memo->Dispose();
    ForgetDisposal(memo);
    return text;
  };
  EXPECT_TRUE(gGlobals.app.needOptionKeyforNewline);  // the launch default
  EXPECT_EQ(gEditTextHooks.returnKeySetting(), 1);
  EXPECT_EQ(typeReturn(), "ab") << "plain Return went to the window";
  gGlobals.app.needOptionKeyforNewline = false;  // as the preferences window sets it
  EXPECT_EQ(gEditTextHooks.returnKeySetting(), 0);
  EXPECT_EQ(typeReturn(), "a\rb");
  // The next launch reads the choice from the store.
  Relaunch();
  EXPECT_EQ(gEditTextHooks.returnKeySetting(), 0);
  gGlobals.app.needOptionKeyforNewline = true;
}

TEST_F(ShellHooks, TheProgressWindowOpensWhereItWasLastPut) {
  auto opensAt = [] {
    CProgress* progress = ProgressOpen(1, 10, true);
    if (!progress || !progress->window) return std::pair<int32_t, int32_t>{-1, -1};
    LongRect interior, global;
    progress->window->GetInterior(interior);
    progress->window->FrameToGlobalR(interior, global);
    return std::pair<int32_t, int32_t>{global.left, global.top};
  };
  const std::pair<int32_t, int32_t> kPlace{340, 260};
  EXPECT_NE(opensAt(), kPlace);
  CurrentProgress()->window->Move(kPlace.first, kPlace.second);
  ProgressClose();
  Relaunch();
  EXPECT_EQ(opensAt(), kPlace);
  ProgressClose();
}

}  // namespace
}  // namespace qs_test
