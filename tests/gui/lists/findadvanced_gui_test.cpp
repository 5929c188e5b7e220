// The formula find dialog under GTK over a small document on disk, run modally as the
// find command runs it: the simple dialog's switch opens it on the search the simple
// dialog built, it fits its form, keeps a bad formula with its tip beside it, searches on
// a click of Find, and hands its text back on a click of Simple Find. The windows are
// left as PNGs to look at.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/document/globals.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "lists/fielddialog.h"
#include "lists/search/dosearch.h"
#include "lists/search/findadvanced.h"
#include "lists/search/finddialogs.h"
#include "lists/search/findform.h"
#include "lists/search/formula_fixture.h"
#include "platform/clock.h"

namespace qs_test {
namespace {

// Drives modal dialogs from timer callbacks, because the test body is blocked inside the call that
// runs the dialog. A test queues its steps first and then makes the modal call; the steps fill in
// and click the live form while that call's event loop runs. The switch test needs two sets of
// steps, the first queuing the second before it opens the next dialog. Findings are stored outside
// the callbacks and checked once the modal call has returned.
struct FormulaDialogRun {
  bool simpleShown = false;
  std::string shown;
  std::vector<std::string> layoutFaults;
  bool layoutChecked = false;
  bool stayedOpen = false;
  std::string tip;
  bool tipShown = false;
};
// Points at a local of the running test, so it must be set before the steps run and is cleared in
// TearDown, before it could dangle.
FormulaDialogRun* gFormulaRun = nullptr;

class GtkFindAdvanced : public GtkDialogTest {
 protected:
  void SetUp() override {
    GtkDialogTest::SetUp();
    platform::SetClock(nullptr);
    document = std::make_unique<QueryDocument>();
    ASSERT_TRUE(document->ready);
    FormulaAddFourTransactions(*document);
    // Both flags are globals that a search can change: the switch test ends with
    // preferFindByFormula true. They are reset before and after each test so that Find starts at
    // the simple dialog.
    gSwitchFind = false;
    gGlobals.app.preferFindByFormula = false;
  }
  void TearDown() override {
    gFormulaRun = nullptr;
    // A Pascal string keeps its length in byte 0, so this empties the remembered search.
    previous_search[0] = 0;
    gSwitchFind = false;
    gGlobals.app.preferFindByFormula = false;
    document.reset();
    GtkDialogTest::TearDown();
  }
  std::unique_ptr<QueryDocument> document;
};

// The steps run once the formula dialog is the top modal form and shown, within the test.
void WhenFormulaDialogShown(DialogSteps steps) {
  // The timer callback captures nothing, so the steps wait in a static. There is one slot: a
  // second call before the first has fired replaces its steps.
  static DialogSteps pending;
  pending = std::move(steps);
  qs_gui::AddTestTimeout(100, [](gpointer) -> gboolean {
    // While the simple dialog is still on top the cast gives null, and the timer simply tries
    // again.
    auto* form = dynamic_cast<CFindAdvanced*>(ModalStackForm(stateTOS - 1));
    if (!form || !form->xwindow || !form->xwindow->nativeWindow) return G_SOURCE_CONTINUE;
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(window)) return G_SOURCE_CONTINUE;
    // The slot is emptied before the steps run, so they start from a moved-out copy and could
    // queue others.
    std::exchange(pending, nullptr)(form, window);
    return G_SOURCE_REMOVE;
  });
}

// The form may already be disposed of when this returns, since the click can close it; callers
// check before touching it again.
void FormulaTypeAndClick(CForm* form, const std::string& formula, int16_t button) {
  form->SetFieldString(CFieldDialog::kExpressionItem, formula);
  qs_gui::ClickCentre(ItemWidget(form, button));
  gw::PumpFor(300);
}

// The formula dialog as the switch opened it: looked at, a bad formula, then a good one.
void FormulaDialogSteps(CForm* form, platform::NativeWindow& window) {
  // Read before any typing, so it holds what the switch carried over.
  gFormulaRun->shown = form->GetFieldString(CFieldDialog::kExpressionItem);
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CFieldDialog::kForm);
  FormTemplate formTemplate{};
  if (entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) {
    gFormulaRun->layoutFaults = CheckFormLayout(BuiltFormLayout(*form, formTemplate));
    // Tells a clean layout from one never checked, as both leave the fault list empty.
    gFormulaRun->layoutChecked = true;
  }
  gw::PumpFor(200);
  platform::gtk::WriteWindowPNG(window, gw::OutputPath("findadvanced-search.png"));

  // Registered before the click, so that Disposed can answer afterwards even if the form is gone.
  DetectDisposal(form);
  FormulaTypeAndClick(form, "[Nowhere:Code = \"A\"]", CFieldDialog::kOKItem);
  gFormulaRun->stayedOpen = !Disposed(form);
  gFormulaRun->tip = gToolTipText;
  if (gCoachTipDir && gCoachTipDir->window && gCoachTipDir->window->nativeWindow) {
    gFormulaRun->tipShown = true;
    platform::gtk::WriteWindowPNG(*gCoachTipDir->window->nativeWindow, gw::OutputPath("findadvanced-error-tip.png"));
  }
  platform::gtk::WriteWindowPNG(window, gw::OutputPath("findadvanced-error.png"));
  // Skipped if the bad formula closed the dialog, as form would then be a dead pointer. The good
  // formula ends the modal call.
  if (gFormulaRun->stayedOpen) FormulaTypeAndClick(form, "NameCode = \"SMITH\"", CFieldDialog::kOKItem);
}

TEST_F(GtkFindAdvanced, TheSwitchShowsTheSearchABadFormulaKeepsItsTipAndFindSearches) {
  FormulaDialogRun run;
  gFormulaRun = &run;
  // The simple dialog: transactions whose name code contains "mit", then the switch.
  WhenDialogShown([](CForm* shown, platform::NativeWindow& window) {
    auto* simple = dynamic_cast<CFindForm*>(shown);
    if (!simple) return;
    gFormulaRun->simpleShown = true;
    CPopup* fields = simple->Popup(CFindForm::kFieldItem);
    Str255 name;
    StdToP("NameCode", name);
    fields->PSetDfltItem(fields->FindItem(name));
    // The field is chosen and reported through ItemHit before the relation and the value are set.
    simple->ItemHit(CFindForm::kFieldItem);
    simple->Popup(CFindForm::kTextRelationItem)->PSetDfltItem(CFindForm::kContains);
    simple->SetFieldString(CFindForm::kTextValueItem, "mit");
    gw::PumpFor(200);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("findadvanced-simple.png"));
    // Queued before the click, so the steps are ready when the formula dialog comes up.
    WhenFormulaDialogShown(FormulaDialogSteps);
    qs_gui::ClickCentre(ItemWidget(simple, CFindForm::kFormulaItem));
  });
  DialogSafety safety;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  EXPECT_TRUE(Find(selection, nullptr));
  EXPECT_EQ(stateTOS, 0);
  EXPECT_TRUE(run.simpleShown);
  // "Contains mit" becomes the pattern @mit@, with a wildcard on either side.
  EXPECT_EQ(run.shown, "NameCode = \"@mit@\"");
  EXPECT_TRUE(gGlobals.app.preferFindByFormula);  // the formula dialog comes first next time
  EXPECT_TRUE(run.layoutChecked);
  EXPECT_EQ(run.layoutFaults, std::vector<std::string>{});
  EXPECT_TRUE(run.stayedOpen);
  EXPECT_EQ(run.tip, "Error in search expression");
  EXPECT_TRUE(run.tipShown);
  // Find narrows the selection it was given: four transactions go in, and only INV100 matches
  // SMITH.
  EXPECT_EQ(FormulaRefs(selection), (FormulaRefSet{"INV100"}));
  EXPECT_EQ(PToStd(previous_search), "NameCode = \"SMITH\"");
  selection->Dispose();
}

TEST_F(GtkFindAdvanced, SimpleFindHandsTheFormulaBack) {
  WhenDialogShown([](CForm* form, platform::NativeWindow&) {
    FormulaTypeAndClick(form, "Period = 203", CFieldDialog::kSwitchFindItem);
  });
  DialogSafety safety;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  EXPECT_FALSE(RunFindAdvanced(selection, nullptr, false));
  // The false result alone would look like a cancel; this flag records that the user asked for the
  // other dialog.
  EXPECT_TRUE(gSwitchFind);
  EXPECT_EQ(PToStd(previous_search), "Period = 203");
  // Switching runs no search, so all four transactions remain although the formula names a period.
  EXPECT_EQ(selection->RecordsInSelection(), 4);
  selection->Dispose();
}

TEST_F(GtkFindAdvanced, TheReplaceModeFitsWithItsFieldPopUp) {
  // Static storage lets the steps use these without a capture.
  static std::vector<std::string> faults;
  static bool checked = false;
  static std::string chosen;
  faults.clear();
  checked = false;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CFieldDialog::kForm);
    FormTemplate formTemplate{};
    if (entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) {
      faults = CheckFormLayout(BuiltFormLayout(*form, formTemplate));
      checked = true;
    }
    Str255 title;
    // If the pane is not a pop-up, chosen is not filled in here.
    if (auto* popup = dynamic_cast<CPopup*>(form->GetPane(CFieldDialog::kReplaceFieldItem, 0))) {
      popup->PGetDfItemStr(title);
      chosen = PToStd(title);
    }
    gw::PumpFor(200);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("findadvanced-replace.png"));
    // Cancelling ends the modal call, which is why RunReplaceByFormula returns false below.
    form->HitCancel();
  });
  DialogSafety safety;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  EXPECT_FALSE(RunReplaceByFormula(selection));
  EXPECT_TRUE(checked);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_FALSE(chosen.empty());
  selection->Dispose();
}

}  // namespace
}  // namespace qs_test
