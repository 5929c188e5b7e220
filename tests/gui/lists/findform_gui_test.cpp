// The find dialog under GTK over a generated book, run through Find as a list's Find
// command runs it: a Name "contains" search typed into the dialog finds exactly the names
// holding the text. The replace mode of the dialog over three highlighted transactions; a
// replacement through a record list's Replace command, confirmed in the alert the program
// puts up, that changes exactly the highlighted records of the document; and the sum window
// kept with Option beside a new one. The built dialogs pass the layout check with their
// pop-ups as wide as their items, and pictures are left to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/panorama.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "gui/support/messagedialog.h"
#include "platform/alert.h"
#include "lists/columns.h"
#include "lists/listpane.h"
#include "lists/recordlist.h"
#include "lists/search/dosearch.h"
#include "lists/search/finddialogs.h"
#include "lists/search/findform.h"
#include "lists/search/replace.h"
#include "lists/search/sumwindow.h"
#include "lists/sortbook_fixture.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

struct FindDialogRun {
  std::vector<std::string> layoutFaults;
  bool layoutChecked = false;
};
FindDialogRun* gFindRun = nullptr;

// The field's text of each record of the selection, in its order.
std::vector<std::string> FindGuiTexts(CSelection* sel, int16_t field) {
  std::vector<std::string> texts;
  CRecord* record = MakeNativeRecord(sel->FileNum());
  record->IRecord(sel);
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    Str255 text = {0};
    if (record->ReadAtIndex(i)) record->Fetch(field, text);
    texts.push_back(PToStd(text));
  }
  record->Dispose();
  return texts;
}

std::vector<std::string> FindGuiNames(CSelection* sel) {
  Str255 name;
  StdToP("Name", name);
  return FindGuiTexts(sel, FindFieldNum(kNameFile, name));
}

void FindGuiCheckLayout(CForm* form, int16_t number) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
  FormTemplate formTemplate{};
  if (entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) {
    gFindRun->layoutFaults = CheckFormLayout(BuiltFormLayout(*form, formTemplate));
    gFindRun->layoutChecked = true;
  }
}

class GtkFindForm : public GtkDialogTest {
 protected:
  void SetUp() override {
    GtkDialogTest::SetUp();
    InstallListPaneHooks();
    InstallSearchEngine();
    InstallFindAndReplace();
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Books.qsd"), 40);
    previous_search[0] = 0;
  }
  void TearDown() override {
    gFindRun = nullptr;
    if (DocumentIsOpenHere()) CloseOpenDocument();
    GtkDialogTest::TearDown();
  }
  TempFolder folder{"findgui"};
};

TEST_F(GtkFindForm, ANameContainsSearchFindsTheNamesHoldingTheText) {
  CSelection* names = CSelection::New(kNameFile, "");
  names->AllRecords();
  const std::vector<std::string> all = FindGuiNames(names);
  ASSERT_FALSE(all.empty());
  // A letter some names hold and others do not.
  std::string letter;
  for (char c : std::string("aeiouDC0123456789")) {
    int holding = 0;
    for (const std::string& name : all) holding += name.find(c) != std::string::npos;
    if (holding > 0 && holding < int(all.size())) {
      letter = std::string(1, c);
      break;
    }
  }
  ASSERT_FALSE(letter.empty());
  FindDialogRun run;
  gFindRun = &run;
  WhenDialogShown([letter](CForm* shown, platform::NativeWindow& window) {
    auto* form = dynamic_cast<CFindForm*>(shown);
    if (!form) return;
    FindGuiCheckLayout(form, CFindForm::kForm);
    form->SelectMenuItemStr(CFindForm::kFieldItem, "Name");
    form->ItemHit(CFindForm::kFieldItem);
    form->SelectMenuItem(CFindForm::kTextRelationItem, CFindForm::kContains);
    form->SetFieldString(CFindForm::kTextValueItem, letter);
    gw::PumpFor(200);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("findform-15520.png"));
    qs_gui::ClickCentre(ItemWidget(form, CFindForm::kDefaultItem));
  });
  DialogSafety safety;
  EXPECT_TRUE(Find(names, nullptr));
  EXPECT_EQ(stateTOS, 0);
  EXPECT_TRUE(run.layoutChecked);
  EXPECT_EQ(run.layoutFaults, std::vector<std::string>{});
  std::vector<std::string> expected;
  for (const std::string& name : all) {
    std::string lower = name, key = letter;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    for (char& c : key) c = char(std::tolower(uint8_t(c)));
    if (lower.find(key) != std::string::npos) expected.push_back(name);
  }
  std::vector<std::string> found = FindGuiNames(names);
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  EXPECT_EQ(PToStd(previous_search), "Name = \"@" + letter + "@\"");
  names->Dispose();
}

TEST_F(GtkFindForm, TheReplaceModeShowsTheReplaceableFieldsAndTo) {
  CSelection* transactions = CSelection::New(kTransactionFile, "");
  transactions->AllRecords();
  FindDialogRun run;
  gFindRun = &run;
  bool replaceTitle = false;
  WhenDialogShown([&replaceTitle](CForm* shown, platform::NativeWindow& window) {
    auto* form = dynamic_cast<CFindForm*>(shown);
    if (!form) return;
    FindGuiCheckLayout(form, CFindForm::kForm);
    form->SelectMenuItemStr(CFindForm::kFieldItem, "TheirRef");
    form->ItemHit(CFindForm::kFieldItem);
    form->SetFieldString(CFindForm::kTextValueItem, "checked \"ok\"");
    Str255 title;
    form->GetTextString(CFindForm::kDefaultItem, title, 255);
    replaceTitle = PToStd(title) == "Replace" && !form->GetPane(CFindForm::kWithinItem)->IsVisible();
    gw::PumpFor(200);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("findform-15520-replace.png"));
    form->HitCancel();
  });
  DialogSafety safety;
  SetAlertParams("Replace a field in selected records...");
  EXPECT_FALSE(ModalForm(new CFindForm, CFindForm::kForm, transactions, CFindForm::ReplaceMarker()));
  EXPECT_TRUE(replaceTitle);
  EXPECT_TRUE(run.layoutChecked);
  EXPECT_EQ(run.layoutFaults, std::vector<std::string>{});
  transactions->Dispose();
}

// What the confirmation said, and its picture.
struct FindGuiAlert {
  std::string text;
  bool shot = false;
};
FindGuiAlert* gFindGuiAlert = nullptr;

// Answers the next message dialog GTK shows with its first button, once it is on the screen;
// gives up when the test ends, so that it answers no later test's alert.
void AnswerNextAlertWithFirstButton() {
  qs_gui::AddTestTimeout(100, [](gpointer) -> gboolean {
    GtkWidget* up = qs_gui::MessageDialogUp();
    if (!up) return G_SOURCE_CONTINUE;
    if (gFindGuiAlert) {
      gchar* text = nullptr;
      gchar* secondary = nullptr;
      g_object_get(up, "text", &text, "secondary-text", &secondary, nullptr);
      gFindGuiAlert->text = std::string(text ? text : "") + " / " + (secondary ? secondary : "");
      g_free(text);
      g_free(secondary);
      gFindGuiAlert->shot = qs_gui::SaveScreenOf(up, gw::OutputPath("findform-replace-confirm.png"));
    }
    gtk_dialog_response(GTK_DIALOG(up), 0);
    return G_SOURCE_REMOVE;
  });
}

TEST_F(GtkFindForm, AReplaceOnHighlightedRowsConfirmedChangesThoseRecords) {
  CSelection* transactions = CSelection::New(kTransactionFile, "");
  transactions->AllRecords();
  const std::vector<std::string> before = FindGuiTexts(transactions, kTransTheirRef);
  ASSERT_GE(before.size(), 6u);

  // A record list of the transactions in a window, rows 1, 2 and 4 highlighted.
  constexpr int kWidth = 420, kHeight = 240;
  SnappingWindow* window = NewWindow(kWidth, kHeight);
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, DirectorOf(window), kWidth, kHeight, 0, 0, sizeELASTIC, sizeELASTIC, false, true,
                      false);
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(transactions);
  ColumnSet columns(2);
  columns[0] = {120, kTransOurRef, 'L', "Reference", std::nullopt};
  columns[1] = {260, kTransTheirRef, 'L', "Their reference", std::nullopt};
  auto* list = new CRecordList;
  list->IRecordList(scroll, DirectorOf(window), nullptr, std::move(columns), 2, -1, 0,
                    transactions->RecordsInSelection(), 7, record);
  window->Show();
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  for (int32_t row : {1, 2, 4}) list->Highlight().Select(row);
  list->Refresh();

  FindDialogRun run;
  gFindRun = &run;
  FindGuiAlert alert;
  gFindGuiAlert = &alert;
  WhenDialogShown([](CForm* shown, platform::NativeWindow& dialog) {
    auto* form = dynamic_cast<CFindForm*>(shown);
    if (!form) return;
    form->SelectMenuItemStr(CFindForm::kFieldItem, "TheirRef");
    form->ItemHit(CFindForm::kFieldItem);
    form->SetFieldString(CFindForm::kTextValueItem, "checked \"ok\"");
    FindGuiCheckLayout(form, CFindForm::kForm);
    gw::PumpFor(200);
    platform::gtk::WriteWindowPNG(dialog, gw::OutputPath("findform-replace-chosen.png"));
    // The confirmation comes up while the replacement runs, as a message dialog.
    AnswerNextAlertWithFirstButton();
    qs_gui::ClickCentre(ItemWidget(form, CFindForm::kDefaultItem));
  });
  {
    DialogSafety safety;
    list->DoCommand(3034);  // Edit > Replace...
  }
  gFindGuiAlert = nullptr;
  EXPECT_EQ(stateTOS, 0);
  EXPECT_EQ(qs_gui::MessageDialogUp(), nullptr);
  EXPECT_TRUE(run.layoutChecked);
  EXPECT_EQ(run.layoutFaults, std::vector<std::string>{});
  EXPECT_EQ(alert.text, " / Are you really sure you want to replace the TheirRef field for the 3 selected records?");
  EXPECT_TRUE(alert.shot);

  // Exactly the highlighted records hold the value, the quotes in it as typed, read back
  // through a selection of their own.
  std::vector<std::string> expected = before;
  for (int32_t row : {1, 2, 4}) expected[size_t(row)] = "checked \"ok\"";
  CSelection* reread = CSelection::New(kTransactionFile, "");
  reread->AllRecords();
  EXPECT_EQ(FindGuiTexts(reread, kTransTheirRef), expected);
  reread->Dispose();
  gw::PumpFor(300);
  platform::gtk::WriteWindowPNG(*window->nativeWindow, gw::OutputPath("findform-replace-list.png"));
  DirectorOf(window)->Close(false);
  transactions->Dispose();
}

TEST_F(GtkFindForm, TheSumWindowKeptWithOptionStandsBesideTheNextOne) {
  CSumResultForm* first = ShowSumResultForm(true);
  ASSERT_NE(first, nullptr);
  DetectDisposal(first);
  Str255 title, label;
  StdToP("Transactions", title);
  StdToP("Gross", label);
  first->SetRecordCount(title, 40);
  first->SetSum(0, label, 1234.5, 0);
  EXPECT_EQ(first->GetFieldString(CSumResultForm::kFirstValueItem), "1,234.50");
  first->FollowOptionKey(true);
  ASSERT_TRUE(first->xwindow && first->xwindow->nativeWindow);
  ASSERT_TRUE(gw::ShowAndWait(*first->xwindow->nativeWindow));
  gw::PumpFor(300);
  // Before the next window covers it.
  platform::gtk::WriteWindowPNG(*first->xwindow->nativeWindow, gw::OutputPath("sumresult-16810-keep.png"));
  first->Press(true);
  ASSERT_FALSE(Disposed(first));
  CSumResultForm* second = ShowSumResultForm(false);
  ASSERT_NE(second, first);
  DetectDisposal(second);
  second->SetRecordCount(title, 3);
  gw::PumpFor(300);
  ASSERT_TRUE(gw::ShowAndWait(*second->xwindow->nativeWindow));
  platform::gtk::WriteWindowPNG(*second->xwindow->nativeWindow, gw::OutputPath("sumresult-16810-next.png"));
  LongPoint a{0, 0}, b{0, 0};
  first->xwindow->LocalToGlobal(a);
  second->xwindow->LocalToGlobal(b);
  EXPECT_EQ(b.h - a.h, 20);
  EXPECT_EQ(b.v - a.v, 20);
  second->Close(false);
  first->Close(false);
  ForgetDisposal(first);
  ForgetDisposal(second);
}

}  // namespace
}  // namespace qs_test
