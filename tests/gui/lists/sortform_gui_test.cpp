// The sort dialog under GTK over a generated book's transactions, driven as a user drives
// it: a field chosen by typing its name into the field list, Add, a second field, Descending,
// Sort. The transactions come back in the order of the two keys, the built dialog passes
// the layout check, and a picture of it is left to look at.
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "lists/fieldlist.h"
#include "lists/listpane.h"
#include "lists/sortbook_fixture.h"
#include "lists/sortform.h"
#include "platform/clock.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

struct SortDialogRun {
  std::vector<std::string> keys;  // the key list's names as the steps left it
  std::vector<std::string> layoutFaults;
  bool layoutChecked = false;
  bool descendingShown = false;
};
SortDialogRun* gSortRun = nullptr;

class GtkSortForm : public GtkDialogTest {
 protected:
  void SetUp() override {
    GtkDialogTest::SetUp();
    platform::SetClock(nullptr);  // the typing pause passes in real time here
    InstallListPaneHooks();
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Books.qsd"), 60);
    // Chores the tests before left queued run now, not from the idle passes inside the dialog.
    for (int pass = 0; pass < 3; ++pass) gApplication->Idle(nullptr);
  }
  void TearDown() override {
    gSortRun = nullptr;
    if (DocumentIsOpenHere()) CloseOpenDocument();
    GtkDialogTest::TearDown();
  }
  TempFolder folder{"sortgui"};
};

// Types the name into the focused field list and waits for the typing pause to select it.
void ChooseField(CSortForm* form, platform::NativeWindow& window, const std::string& name) {
  CStringListPane* fields = form->FieldsPane();
  // A click on the list (at its top, before it scrolls) gives it the keys; buttons leave them there.
  if (CBureaucrat::GetGopher() != fields) qs_gui::Click(gw::WidgetOf(*fields->nativeView), 20, fields->LineHeight() / 2.0);
  // Typed before the list has the keys, a letter would be a button's shortcut.
  ASSERT_TRUE(gw::PumpUntil([&] { return CBureaucrat::GetGopher() == fields; })) << "the field list took no keys";
  // Typing starts anew only after a pause of 77 ticks, in the keys' own event times.
  gw::NextTime(2000);
  for (char c : name) qs_gui::PressKey(window, gdk_unicode_to_keyval(guint32(c)));
  // The test's modal loop runs no idle pass, where the program's looks the typing up.
  gw::PumpUntil([&] {
    gApplication->Idle(nullptr);
    const int32_t row = fields->GetSelect(1);
    return row >= 0 && fields->CellText(row, 0) == name;
  });
}

TEST_F(GtkSortForm, TwoKeysOneDescendingOrderTheTransactions) {
  SortDialogRun run;
  gSortRun = &run;
  WhenDialogShown([](CForm* shown, platform::NativeWindow& window) {
    auto* form = dynamic_cast<CSortForm*>(shown);
    if (!form) return;
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CSortForm::kForm);
    FormTemplate formTemplate{};
    if (entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) {
      gSortRun->layoutFaults = CheckFormLayout(BuiltFormLayout(*form, formTemplate));
      gSortRun->layoutChecked = true;
    }
    ChooseField(form, window, "Type");
    qs_gui::ClickCentre(ItemWidget(form, CSortForm::kAddItem));
    ChooseField(form, window, "OurRef");
    qs_gui::ClickCentre(ItemWidget(form, CSortForm::kAddItem));
    qs_gui::ClickCentre(ItemWidget(form, CSortForm::kDescendingItem));
    gw::PumpFor(200);
    gSortRun->descendingShown = form->IsSet(CSortForm::kDescendingItem);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("sortform-3734.png"));
    auto* keys = static_cast<CFieldList*>(form->KeysPane()->List());
    for (int32_t n = 1; n <= keys->Count(); ++n) {
      std::string text = keys->Text(n);
      if (!text.empty()) text.pop_back();
      gSortRun->keys.push_back(text);
    }
    qs_gui::ClickCentre(ItemWidget(form, CSortForm::kSortItem));
  });
  DialogSafety safety;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  RecordingDirector* caller = NewDirector();
  EXPECT_TRUE(RunSortForm(selection, caller));
  EXPECT_EQ(stateTOS, 0);
  EXPECT_TRUE(run.layoutChecked);
  EXPECT_EQ(run.layoutFaults, std::vector<std::string>{});
  EXPECT_EQ(run.keys, (std::vector<std::string>{"Type", "OurRef"}));
  EXPECT_TRUE(run.descendingShown);
  EXPECT_EQ(caller->commands, std::vector<int32_t>{CSortForm::kShowUnsortedCommand});

  // Type ascending; within a type the references descending.
  const auto rows = SortBookTypesAndRefs(selection);
  selection->Dispose();
  EXPECT_EQ(rows.size(), 60u);
  ExpectTypeThenRefDescending(rows);
}

}  // namespace
}  // namespace qs_test
