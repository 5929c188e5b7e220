// The Save a Copy dialog under GTK over a real document: it opens with Copy chosen and the
// clone's first day dimmed but preset to the end of the period before the financial year;
// choosing Clone enables the day, and OK hands back the way and the day.
#include <gtk/gtk.h>

#include "app/app_fixture.h"
#include "app/document/copies.h"
#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/files/filespec.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "framework/forms/xwindow.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "model/ledgers/periods.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

struct DialogRun {
  bool copyChosen = false;
  bool dayDimmedAtFirst = false;
  bool captionDimmedAtFirst = false;
  int32_t presetDay = 0;
  bool dayEnabledForClone = false;
  bool captionEnabledForClone = false;
  bool dayDimmedAgain = false;
  bool reachedOK = false;
  bool verbatimSet = false;
  bool firstClickTook = false;
  bool cloneSet = true;
};
DialogRun* gRun = nullptr;

class GtkSaveACopy : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    gSessionShell = SessionShellHooks();
    InstallSessionHooks();
    // A document begun on 1 April 2021 with its periods up to today, open in place.
    const std::string path = folder.Path("Books.quillstack");
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), CurrentDate()), noErr);
    OpenDocumentInPlace(path);
  }
  void TearDown() override {
    gRun = nullptr;
    DisposeSelections();
    DisposeFileSystem();
    gSessionShell = SessionShellHooks();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  TempFolder folder{"saveacopy"};
};

TEST_F(GtkSaveACopy, TheCloneDayIsPresetAndEnabledOnlyForAClone) {
  DialogRun run;
  gRun = &run;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    gw::PumpFor(100);
    gRun->copyChosen = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ItemWidget(form, 3)));
    gRun->dayDimmedAtFirst = !gtk_widget_is_sensitive(ItemWidget(form, 16));
    // The caption is drawn by the framework, grey while its item is disabled.
    gRun->captionDimmedAtFirst = !form->GetPane(15, 0)->IsEnabled();
    gRun->presetDay = form->GetDate(16);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("saveacopy_copy.png"));
    qs_gui::ClickCentre(ItemWidget(form, 13));
    gRun->dayEnabledForClone = gw::PumpUntil([&] { return gtk_widget_is_sensitive(ItemWidget(form, 16)) != 0; });
    gRun->captionEnabledForClone = form->GetPane(15, 0)->IsEnabled();
    gw::PumpFor(50);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("saveacopy_clone.png"));
    qs_gui::ClickCentre(ItemWidget(form, 6));
    // Nothing of the form lies over the buttons: one click chooses.
    gRun->firstClickTook = gw::PumpUntil([&] { return form->IsSet(6); });
    gRun->dayDimmedAgain = gw::PumpUntil([&] { return !gtk_widget_is_sensitive(ItemWidget(form, 16)); });
    gRun->verbatimSet = form->IsSet(6);
    gRun->cloneSet = form->IsSet(13);
    qs_gui::ClickCentre(ItemWidget(form, 13));
    gw::PumpUntil([&] { return gtk_widget_is_sensitive(ItemWidget(form, 16)) != 0; });
    gRun->reachedOK = true;
    qs_gui::ClickCentre(ItemWidget(form, 1));
  });
  SaveACopyChoice choice;
  {
    DialogSafety safety;
    EXPECT_TRUE(AskSaveACopy(choice));
  }
  EXPECT_TRUE(run.reachedOK);
  EXPECT_TRUE(run.copyChosen);
  EXPECT_TRUE(run.dayDimmedAtFirst);
  EXPECT_TRUE(run.captionDimmedAtFirst);
  // The period before the first of the financial year ends on the year's first day less one.
  EXPECT_EQ(tDate(run.presetDay), DefaultCloneStartDate());
  EXPECT_NE(run.presetDay, 0);
  EXPECT_TRUE(run.dayEnabledForClone);
  EXPECT_TRUE(run.captionEnabledForClone);
  EXPECT_TRUE(run.dayDimmedAgain);
  EXPECT_TRUE(run.verbatimSet);
  EXPECT_TRUE(run.firstClickTook);
  EXPECT_FALSE(run.cloneSet);
  EXPECT_EQ(choice.kind, CopyKind::kClone);
  EXPECT_EQ(choice.cloneStart, DefaultCloneStartDate());
  EXPECT_EQ(stateTOS, 0);
}

}  // namespace
}  // namespace qs_test
