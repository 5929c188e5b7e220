// The validation lists' and notes' windows under GTK over a new document: the Lists window
// with a list chosen, a record's notes beside its window with one hovered, the validation
// editor naming a new list, and the note editor. Each passes the layout check as GTK
// allocates it and is left as a PNG to look at.
#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "framework/views/hierlist.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "lists/filters/filters_fixture.h"
#include "lists/notes/stickynote.h"
#include "lists/panes/xiconpane.h"
#include "lists/toolbar/toolbar.h"
#include "lists/validation/customvalidate.h"
#include "lists/validation/listlist.h"
#include "lists/validation/validation.h"
#include "model/records/sticky.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

// Runs the entry aid windows in process: SetUp builds a fresh document with two validation lists
// and installs the window hooks, and each test opens a form, puts it on screen and drives it
// through ItemHit, pane calls or GTK itself rather than real mouse events. The hooks and the item
// maker table are global, so TearDown has to undo them for the next test. Tests dispose of their
// forms before TearDown drops the document, and pump the GTK loop briefly afterwards so the
// closing is worked off.
class EntryAidsGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    // Copied before the installers below and before the assertion: a fatal failure in SetUp skips
    // the test body but still runs TearDown, which writes this copy back.
    std::copy(std::begin(gFormItemMakers), std::end(gFormItemMakers), std::begin(savedMakers));
    platform::SetClock(nullptr);
    document = std::make_unique<FilterDocument>();
    ASSERT_TRUE(document->ready);
    InstallFilterWindows();
    InstallToolbar();
    InstallIconPaneHooks();
    // The tests below lean on this list: the Lists window expects its three members as three rows,
    // and the validation editor starts from it by name.
    ASSERT_TRUE(CreateList("Regions", {"North", "South", "East"}));
    ASSERT_TRUE(CreateList("Sizes", {"Small", "Medium", "Large"}));
  }
  void TearDown() override {
    gFormHooks = {};
    RemoveFilterWindows();
    document.reset();
    std::copy(std::begin(savedMakers), std::end(savedMakers), std::begin(gFormItemMakers));
    ViewTest::TearDown();
  }
  // Pumps first so that pending drawing reaches the window before its pixels are read. A failed
  // write is only an EXPECT, so the caller still goes on to dispose of its form.
  static void Shot(CForm& form, const char* name) {
    gw::PumpFor(100);
    EXPECT_TRUE(platform::gtk::WriteWindowPNG(*form.xwindow->nativeWindow, gw::OutputPath(name)));
  }
  std::unique_ptr<FilterDocument> document;
  // std::copy checks no bounds, so this needs at least as many entries as gFormItemMakers.
  FormItemMaker savedMakers[kFormItemKinds] = {};
};

TEST_F(EntryAidsGui, TheListsWindowShowsTheChosenListsMembers) {
  CListList* window = OpenListsWindow();
  ASSERT_TRUE(window);
  ShowFormWindow(*window);
  window->sidebar->HighlightLine(window->RowOfList("Regions"));
  // The highlight is set in code, so the hit a click would bring is sent by hand.
  window->ItemHit(CListList::kTreeItem);
  gw::PumpFor(150);
  EXPECT_EQ(window->RowCount(), 3);
  std::vector<std::string> faults = BuiltInFormFaults(*window, CListList::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  Shot(*window, "entryaids_lists.png");
  window->Dispose();
  gw::PumpFor(20);
}

TEST_F(EntryAidsGui, ARecordsNotesStackBesideItsWindowWithTheHoveredOnesButtons) {
  auto* owner = new CForm;
  ASSERT_TRUE(owner->IForm(12888, nullptr, nullptr));
  // Changed only after IForm has built the form from 12888, so the later note check meets a number
  // other than the template's.
  owner->formNumber = 19833;  // the name's own window: its notes may be edited there
  Str255 text;
  StdToP("Call before delivering: the gate code changed in March.", text);
  MakeStickyNote(kNameFile, 42, text, 0);
  StdToP("Prefers invoices by e-mail.", text);
  MakeStickyNote(kNameFile, 42, text, 1);
  StdToP("Credit limit under review", text);
  MakeStickyNote(kNameFile, 42, text, 3);
  CheckForNotes(owner, kNameFile, 42, 0, 0);
  auto* notes = dynamic_cast<CStickyNote*>(owner->stickyNote);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->notes.size(), 3u);
  ShowFormWindow(*notes);
  std::vector<LongRect> blocks = notes->Blocks();
  // The point is given vertical first: 4 below the top and 60 right of the left edge of the second
  // block, hence index 1 in the next check.
  notes->pane->AdjustCursor(LongPoint{blocks[1].top + 4, blocks[1].left + 60});
  EXPECT_EQ(notes->pane->hovered, 1);
  std::vector<std::string> faults = BuiltInFormFaults(*notes, CStickyNote::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  Shot(*notes, "entryaids_notes.png");
  owner->Dispose();
  gw::PumpFor(20);
}

TEST_F(EntryAidsGui, ShowingARecordsNotesLeavesTheKeyboardInItsWindowsFieldAndTheNotesFollowTheWindow) {
  // Has to precede IForm, as the test needs item 2 built as a CXEditText with a native view.
  InstallTextMakers();
  auto* owner = new CForm;
  ASSERT_TRUE(owner->IForm(12888, nullptr, nullptr));
  owner->formNumber = 19833;
  ShowFormWindow(*owner);
  owner->GoToField(2);
  auto* field = dynamic_cast<CXEditText*>(owner->GetPane(2, kItemEditText));
  ASSERT_TRUE(field && field->nativeView);
  GtkWidget* entry = gw::WidgetOf(*field->nativeView);
  GtkWindow* ownerToplevel = GTK_WINDOW(gw::ToplevelWidget(*owner->xwindow->nativeWindow));
  // The field must really hold the focus before the notes appear, or the later focus checks would
  // prove nothing.
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_widget_has_focus(entry) != FALSE; }));

  Str255 text;
  StdToP("Deliveries by the side gate.", text);
  MakeStickyNote(kNameFile, 42, text, 2);
  CheckForNotes(owner, kNameFile, 42, 0, 0);
  auto* notes = dynamic_cast<CStickyNote*>(owner->stickyNote);
  ASSERT_TRUE(notes && notes->window);
  GtkWindow* toplevel = GTK_WINDOW(gw::ToplevelWidget(*notes->window->nativeWindow));
  ASSERT_TRUE(toplevel);
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(toplevel)) != FALSE; }));
  EXPECT_EQ(gtk_window_get_type_hint(toplevel), GDK_WINDOW_TYPE_HINT_UTILITY);
  EXPECT_EQ(gtk_window_get_transient_for(toplevel), ownerToplevel);
  // With focus on map off, GTK asks the window manager not to focus the window as it appears; with
  // accept focus off, the window declines the keyboard afterwards too.
  EXPECT_FALSE(gtk_window_get_focus_on_map(toplevel));
  EXPECT_FALSE(gtk_window_get_accept_focus(toplevel));
  // A stolen focus may arrive late, so the loop runs on for a while before checking that nothing
  // changed.
  gw::PumpFor(200);
  EXPECT_TRUE(gtk_widget_has_focus(entry));
  EXPECT_TRUE(gtk_window_is_active(ownerToplevel));
  EXPECT_FALSE(gtk_window_is_active(toplevel));
  EXPECT_EQ(gEditText, field);

  // The owner moved on the screen, its notes keep their place beside it.
  gint ownerX = 0, ownerY = 0, x = 0, y = 0;
  gtk_window_get_position(ownerToplevel, &ownerX, &ownerY);
  gtk_window_get_position(toplevel, &x, &y);
  gtk_window_move(ownerToplevel, ownerX + 40, ownerY + 30);
  // The window manager moves windows asynchronously, so the position is polled. The notes must
  // shift by exactly the owner's step: from 500,200 they have to reach 540,230.
  EXPECT_TRUE(gw::PumpUntil([&] {
    gint nowX = 0, nowY = 0;
    gtk_window_get_position(toplevel, &nowX, &nowY);
    return nowX == x + 40 && nowY == y + 30;
  })) << "the notes stayed at " << x << "," << y;
  owner->Dispose();
  gw::PumpFor(20);
}

TEST_F(EntryAidsGui, TheValidationEditorNamesANewList) {
  auto* request = new CCustomValidate::tRequest;
  request->spec = "List:Regions";
  request->showOption = true;
  CCustomValidate* editor = OpenValidationEditor(request, false);
  ASSERT_TRUE(editor);
  ShowFormWindow(*editor);
  std::vector<std::string> faults = BuiltInFormFaults(*editor, CCustomValidate::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  Shot(*editor, "entryaids_customvalidate.png");
  editor->ItemHit(CCustomValidate::kNewListButton);
  editor->SetFieldString(CCustomValidate::kNewNameItem, "Colours");
  editor->SetFieldString(CCustomValidate::kNewItemsItem, "Red\rGreen\rBlue");
  // SetFieldString fills the fields from code, so the hit tells the editor about the new items
  // before the picture is taken.
  editor->ItemHit(CCustomValidate::kNewItemsItem);
  Shot(*editor, "entryaids_customvalidate_new.png");
  editor->Dispose();
  // The request goes after the editor that was opened on it.
  request->Dispose();
  gw::PumpFor(20);
}

TEST_F(EntryAidsGui, TheNoteEditorShowsTextColoursAndOptions) {
  auto* edit = new CEditNote::tEdit;
  edit->table = kTransactionFile;  // its options show at once
  edit->text = "Deliver to the back door";
  edit->colour = 2;
  auto* editor = new CEditNote;
  ASSERT_TRUE(editor->IForm(CEditNote::kForm, edit, nullptr));
  ShowFormWindow(*editor);
  EXPECT_TRUE(editor->GetPane(CEditNote::kFirstContextItem, 0)->IsVisible());
  std::vector<std::string> faults = BuiltInFormFaults(*editor, CEditNote::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  Shot(*editor, "entryaids_editnote.png");
  // Folded, the window shortens and OK and Cancel keep to its foot.
  editor->ItemHit(CEditNote::kOptionsItem);
  EXPECT_FALSE(editor->GetPane(CEditNote::kFirstContextItem, 0)->IsVisible());
  LongRect ok, interior;
  CPane* okButton = editor->GetPane(CEditNote::kOKItem, 0);
  okButton->GetFrame(ok);
  // Brings the button's frame into window coordinates, so that its bottom can be compared with the
  // window's interior.
  okButton->FrameToWindR(ok);
  editor->window->GetInterior(interior);
  // The gap under OK must be 18: if the folded interior ends at 200, the button ends at 182.
  EXPECT_EQ(interior.bottom - ok.bottom, 290 - 272);
  Shot(*editor, "entryaids_editnote_folded.png");
  // This flag is global and TearDown does not reset it, so it is left at a known value for
  // whatever test follows.
  gShowStickyNoteOptions = false;
  editor->Dispose();
  edit->Dispose();
  gw::PumpFor(20);
}

}  // namespace
}  // namespace qs_test
