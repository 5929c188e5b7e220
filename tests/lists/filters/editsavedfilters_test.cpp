// The Filter Functions window headless, on its built-in form over a real document file:
// the filters of the view it lists, New, Duplicate and Edit through the expression editor's
// filter mode with its scopes, a name the pop-up cannot carry refused, and a record it could
// not lock (or a read-only document) left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/filesys.h"
#include "database/recordset.h"
#include "database/fsselection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xpopup.h"
#include "framework/view_fixture.h"
#include "framework/views/window.h"
#include "lists/fielddialog.h"
#include "lists/filters/editsavedfilters.h"
#include "lists/filters/filters_fixture.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/toolbar.h"
#include "platform/alert.h"
#include "platform/application.h"

namespace qs_test {
namespace {

// Drives the Filter Functions window without a user: a test queues steps on a scripted run loop,
// then Run opens the window and the modal loops take the steps in turn. A step that opens the
// filter dialog therefore stays on the stack while the next one fills and accepts it. Results are
// checked in the stored records, the pop-up's menu string, the alerts and the coach tips. The tips
// gather in this global because the hook is a plain function pointer and can't capture the
// fixture.
std::vector<std::string> gFilterCoachTips;

class EditSavedFiltersTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    document = std::make_unique<FilterDocument>();
    ASSERT_TRUE(document->ready);
    InstallFilterWindows();
    Alerts().Reset();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    gFilterCoachTips.clear();
    // The hook table is global and outlives the test, so the old pointer is kept for TearDown to
    // put back.
    savedTip = gFormHooks.displayCoachTipAsync;
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { gFilterCoachTips.push_back(text); };
  }
  void TearDown() override {
    gFormHooks.displayCoachTipAsync = savedTip;
    // Cleared here as well as in the test body, so that a test which stops early can't leave its
    // lock refusal to the tests after it.
    SetLockGrant(nullptr);
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    Alerts().Reset();
    RemoveFilterWindows();
    document.reset();
    ViewTest::TearDown();
  }
  static platform::HeadlessAlerts& Alerts() { return platform::HeadlessAlerts::Instance(); }
  // Index 0 is the filter window and 1 the dialog above it. The cast gives null if another form,
  // or none, is at that place.
  static CEditSavedFilters* Editor() { return dynamic_cast<CEditSavedFilters*>(ModalStackForm(0)); }
  static CFieldDialog* Dialog() { return dynamic_cast<CFieldDialog*>(ModalStackForm(1)); }
  // Reads the names through a copy of the window's selection, because the record disposes the
  // selection it is given; handing over the window's own would leave the pane with a dead pointer.
  static std::vector<std::string> Rows(CEditSavedFilters* editor) {
    std::vector<std::string> rows;
    auto* sel = static_cast<CSelection*>(editor->pane->selection->Copy());
    CRecord* filter = MakeNativeRecord(kFilterFile);
    filter->IRecord(sel);  // disposed with the record
    for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
      filter->ReadAtIndex(i);
      Str255 name;
      GetFilterDefinition(filter, nullptr, nullptr, nullptr, name, nullptr);
      rows.push_back(PToStd(name));
    }
    filter->Dispose();
    return rows;
  }
  // Pop-up items count from 1, so the loop includes PCountMItems itself. If the pane isn't a
  // pop-up the result is an empty list, which the callers' comparisons then report.
  static std::vector<std::string> Scopes(CFieldDialog* dialog) {
    std::vector<std::string> items;
    auto* popup = dynamic_cast<CPopup*>(dialog->GetPane(CFieldDialog::kScopeItem, 0));
    for (int16_t n = 1; popup && n <= popup->PCountMItems(); ++n) {
      Str255 item;
      popup->PGetItem(n, item);
      items.push_back(PToStd(item));
    }
    return items;
  }
  // Fills the filter dialog and presses OK.
  static void Accept(const std::string& name, const std::string& formula, int16_t scope) {
    CFieldDialog* dialog = Dialog();
    // A failed assertion returns from this helper alone; the step that called it carries on.
    ASSERT_TRUE(dialog);
    dialog->SetFieldString(CFieldDialog::kNameItem, name);
    dialog->SetFieldString(CFieldDialog::kExpressionItem, formula);
    // Zero leaves the scope untouched, for lists where the pop-up is hidden or its preset value is
    // wanted.
    if (scope) dialog->SelectMenuItem(CFieldDialog::kScopeItem, scope);
    dialog->HitDefault();
  }
  // EditSavedFilters returns once the window has closed. A step left over then means that a dialog
  // the test counted on never opened.
  void Run(int16_t table, int16_t tabSet, int16_t tab, bool tabs, bool tabSets) {
    EditSavedFilters(table, tabSet, tab, tabs, tabSets);
    EXPECT_TRUE(loop.steps.empty());
  }

  std::unique_ptr<FilterDocument> document;
  ScriptedRunLoop loop;
  void (*savedTip)(const std::string&, int16_t) = nullptr;
};

TEST_F(EditSavedFiltersTest, ListsTheViewsFiltersAndAddsDuplicatesAndScopesThem) {
  AddFilter(kTransactionFile, kAnyTab, kAnyTab, "Everywhere", "Status = `P`");
  AddFilter(kTransactionFile, 2, 41, "Here", "DueDate <= Today()");
  AddFilter(kTransactionFile, 2, 7, "Other tab", "Status = `U`");
  AddFilter(kNameFile, kAnyTab, kAnyTab, "Other table", "Code = `A@`");
  // Transactions, tab set 2, tab 41; the list has tabs and tab sets.
  loop.steps.push_back([] {
    CEditSavedFilters* editor = Editor();
    ASSERT_TRUE(editor);
    Str255 title;
    editor->window->GetTitle(title);
    EXPECT_EQ(PToStd(title), "Filter Functions");
    // Two of the four filters belong here: "Other tab" is bound to tab 7 and "Other table" to
    // another table, while "Everywhere" matches through kAnyTab.
    EXPECT_EQ(Rows(editor), (std::vector<std::string>{"Everywhere", "Here"}));
    EXPECT_EQ(editor->pane->list->rows, 2);
    editor->ItemHit(CEditSavedFilters::kNewItem);  // runs the next step
    // The new filter stored and highlighted alone, in the list's order (by name).
    EXPECT_EQ(Rows(editor), (std::vector<std::string>{"Every view", "Everywhere", "Here"}));
    // "Every view" sorts ahead of "Everywhere" because a space comes before "w", so the new row is
    // index 0 and the highlight has to follow it there.
    EXPECT_EQ(editor->pane->list->Highlight().PopCount(), 1);
    EXPECT_TRUE(editor->pane->list->Highlight().Test(0));
    // Takes the "Tab set" step queued below; the Duplicate command after it takes the last one.
    // The queue must match the order in which the dialogs open.
    editor->ItemHit(CEditSavedFilters::kNewItem);
    editor->DoCommand(CEditSavedFilters::kDuplicateCommand);  // the last one added, highlighted
    editor->HitDefault();  // Done
  });
  loop.steps.push_back([] {
    CFieldDialog* dialog = Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kNameItem), "My New Filter");
    EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kExpressionItem), "");
    EXPECT_TRUE(dialog->GetPane(CFieldDialog::kScopeItem, 0)->IsVisible());
    EXPECT_EQ(Scopes(dialog), (std::vector<std::string>{"All views", "Current tab", "Current tab set"}));
    // Items count from 1, so 2 is "Current tab", here tab set 2 and tab 41.
    EXPECT_EQ(dialog->SelectedMenuItem(CFieldDialog::kScopeItem), 2);  // a new filter has the tab
    Accept("Every view", "Status = `P`", 1);
  });
  // Scope 3 keeps tab set 2 and widens the tab to kAnyTab, as the row checked at index 5 shows.
  loop.steps.push_back([] { Accept("Tab set", "Status <> ``", 3); });
  loop.steps.push_back([] {
    EXPECT_EQ(Dialog()->GetFieldString(CFieldDialog::kNameItem), "Tab set");
    EXPECT_EQ(Dialog()->SelectedMenuItem(CFieldDialog::kScopeItem), 3);
    Dialog()->HitDefault();
  });
  Run(kTransactionFile, 2, 41, true, true);

  std::vector<FilterRow> rows = StoredFilters();
  // Four filters written beforehand, then "Every view", "Tab set" and its duplicate. Rows come in
  // the order they were written, so the new ones start at index 4.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[4], (FilterRow{kTransactionFile, kAnyTab, kAnyTab, 0, "Every view", "Status = `P`"}));
  EXPECT_EQ(rows[5], (FilterRow{kTransactionFile, 2, kAnyTab, 0, "Tab set", "Status <> ``"}));
  EXPECT_EQ(rows[6], rows[5]);  // the duplicate
  // Each where its scope puts it.
  EXPECT_EQ(Serverside_GetFilterMenuString(kTransactionFile, 2, 41), "Everywhere;Here;Every view;Tab set;Tab set;");
  // On tab 7 "Here" gives way to "Other tab", while the filters for the whole tab set remain.
  EXPECT_EQ(Serverside_GetFilterMenuString(kTransactionFile, 2, 7), "Everywhere;Other tab;Every view;Tab set;Tab set;");
  // The same tab number in tab set 0 is a different view: "Here" is stored for set 2 and tab 41,
  // and both must match.
  EXPECT_EQ(Serverside_GetFilterMenuString(kTransactionFile, 0, 41), "Everywhere;Every view;");
}

TEST_F(EditSavedFiltersTest, AListWithoutViewsHidesTheScopeAndFiltersTheWholeTable) {
  loop.steps.push_back([] { Editor()->DoCommand(CEditSavedFilters::kNewCommand); });
  loop.steps.push_back([] {
    EXPECT_FALSE(Dialog()->GetPane(CFieldDialog::kScopeItem, 0)->IsVisible());
    Accept("Widgets", "Code = `WID@`", 0);
  });
  Run(kProductFile, 0, 0, false, false);
  ASSERT_EQ(StoredFilters().size(), 1u);
  // The view passed in was 0 and 0, yet the filter is stored with kAnyTab twice: without scopes to
  // choose from it covers the whole table.
  EXPECT_EQ(StoredFilters()[0], (FilterRow{kProductFile, kAnyTab, kAnyTab, 0, "Widgets", "Code = `WID@`"}));

  // Only tabs: two scopes, the second the one view there is.
  loop.steps.push_back([] { Editor()->DoCommand(CEditSavedFilters::kNewCommand); });
  loop.steps.push_back([] {
    EXPECT_EQ(Scopes(Dialog()), (std::vector<std::string>{"All views", "Current view only"}));
    Accept("Tab only", "Code = `T@`", 2);
  });
  Run(kProductFile, 0, 3, true, false);
  // With tabs alone, item 2 stores the exact view, tab set 0 and tab 3, where the three-item
  // pop-up has "Current tab".
  EXPECT_EQ(StoredFilters()[1], (FilterRow{kProductFile, 0, 3, 0, "Tab only", "Code = `T@`"}));
}

TEST_F(EditSavedFiltersTest, ItsToolbarCarriesTheRecordTools) {
  // The whole hook table is saved, as TearDown restores just the coach tip and would leave
  // anything InstallToolbar sets.
  const auto before = gFormHooks;
  InstallToolbar();
  loop.steps.push_back([] {
    auto* bar = dynamic_cast<CToolbar*>(Editor()->toolbar);
    ASSERT_NE(bar, nullptr);
    for (int32_t command : {3008, 3009, 3011, 3010, 3099})
      EXPECT_NE(bar->GetToolByCmd(command), nullptr) << command;
    Editor()->ItemHit(CEditSavedFilters::kDoneItem);
  });
  Run(kProductFile, 0, 0, false, false);
  gFormHooks = before;
}

TEST_F(EditSavedFiltersTest, ANameThePopUpCannotCarryIsRefusedAndTheDialogStays) {
  // The first name holds the menu's separator, the second starts with a parenthesis, and the last
  // two equal the pop-up's own items.
  for (const char* name : {"a;b", "(x", "No Filter", "Edit Filters..."}) {
    loop.steps.push_back([] { Editor()->DoCommand(CEditSavedFilters::kNewCommand); });
    loop.steps.push_back([name] {
      CFieldDialog* dialog = Dialog();
      Accept(name, "Code = `A@`", 1);
      // The refusal must leave this same dialog open, because the second Accept below goes to it
      // and no further step is queued to close it.
      EXPECT_FALSE(Disposed(dialog)) << name;
      ASSERT_FALSE(Alerts().Shown().empty());
      EXPECT_EQ(Alerts().Shown().back().messageText, "This name can't be used for a filter");
      Accept("Fine", "Code = `A@`", 1);
    });
    Run(kNameFile, 0, 0, false, false);
  }
  // Four passes each leave one "Fine". A refused name that had been stored would not show here,
  // since the menu string leaves such names out.
  EXPECT_EQ(GetFilterMenuString(kNameFile, 0, 0), "Fine;Fine;Fine;Fine;");
}

TEST_F(EditSavedFiltersTest, ARecordItCouldNotLockIsLeftAsItWas) {
  AddFilter(kNameFile, kAnyTab, kAnyTab, "Locked", "Code = `L@`");
  // Refuses the lock for any record, as if another user held it, while the window can still read
  // the filter.
  SetLockGrant([](const CSelection*, int32_t) { return false; });
  loop.steps.push_back([] {
    CEditSavedFilters* editor = Editor();
    editor->pane->list->SetSelect(0, false, true);
    editor->DoCommand(CEditSavedFilters::kModifyCommand);
  });
  loop.steps.push_back([] {
    EXPECT_EQ(Dialog()->GetFieldString(CFieldDialog::kNameItem), "Locked");  // shown, to view
    Accept("Changed", "Code = `C@`", 1);
  });
  Run(kNameFile, 0, 0, false, false);
  ASSERT_FALSE(Alerts().Shown().empty());
  // The first alert is checked, so the lock message has to come before any other the edit might
  // raise.
  EXPECT_EQ(Alerts().Shown().front().messageText, "Record is locked");
  EXPECT_EQ(gFilterCoachTips, (std::vector<std::string>{"Read only mode: no changes made"}));
  ASSERT_EQ(StoredFilters().size(), 1u);
  EXPECT_EQ(StoredFilters()[0].name, "Locked");
  EXPECT_EQ(StoredFilters()[0].function, "Code = `L@`");

  // With its lock the same edit is written.
  SetLockGrant(nullptr);
  loop.steps.push_back([] {
    Editor()->pane->list->SetSelect(0, false, true);
    Editor()->DoCommand(CEditSavedFilters::kModifyCommand);
  });
  loop.steps.push_back([] { Accept("Changed", "Code = `C@`", 1); });
  Run(kNameFile, 0, 0, false, false);
  EXPECT_EQ(StoredFilters()[0].name, "Changed");
  // Still one record: the edit rewrites the filter in place and doesn't add a second.
  EXPECT_EQ(StoredFilters().size(), 1u);
}

TEST_F(EditSavedFiltersTest, AReadOnlyDocumentGetsNoNewFilter) {
  gIFS->SetReadOnly(true);
  loop.steps.push_back([] { Editor()->DoCommand(CEditSavedFilters::kNewCommand); });
  // The dialog opens even though the document is read-only; the refusal comes after OK, as a coach
  // tip with nothing stored.
  loop.steps.push_back([] { Accept("Mine", "Code = `M@`", 0); });
  Run(kNameFile, 0, 0, false, false);
  gIFS->SetReadOnly(false);
  EXPECT_TRUE(StoredFilters().empty());
  EXPECT_EQ(gFilterCoachTips, (std::vector<std::string>{"Read only mode: no changes made"}));
}

TEST_F(EditSavedFiltersTest, TheEmbeddedListMakesItsRowsByPaneClass) {
  // Removes the maker for the pane's list class, so the window has to fall back on the plain list.
  // InstallSavedFilters at the end puts it back.
  ClearClassMakers();
  loop.steps.push_back([] {
    // No maker for the class: the plain rows, never a crash.
    EXPECT_TRUE(Editor()->pane->list != nullptr);
    Editor()->HitDefault();
  });
  Run(kNameFile, 0, 0, false, false);
  InstallSavedFilters();
}

}  // namespace
}  // namespace qs_test
