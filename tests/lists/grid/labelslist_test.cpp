// The Preferences' label lists: which rows each list has, where each label is kept in the
// document globals and how the typed labels go back, on a copy of the globals.
#include "lists/grid/labelslist.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/document/docpreferences.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "lists/recform/empty_document_fixture.h"
#include "structure_check.h"

#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"

namespace labelslist_test {

// Checks the label lists at three levels. The first tests call LabelRows and StoreLabels on a
// private CGlobal and read the raw places back through this helper. The window tests open the
// Preferences on a real document, type through the grids and finish with OK or Cancel, then look
// at the document globals. The last one does this in a forked child that is killed after OK, and
// the parent replays the session to see whether the labels survived.
std::string Text(const CGlobal& g, tGlobalText place) {
  Str255 text;
  g.Text(6, place, text);
  return PToStd(text);
}

class LabelRowsTest : public testing::Test {
 protected:
  // The schema must be set up first, since the expected field names are built from gSchema8's
  // transaction table.
  void SetUp() override { ischema(gSchema8); }
  CGlobal globals;
};

TEST_F(LabelRowsTest, ElevenTransactionFieldsWithTheirLengthsInStoredOrder) {
  globals.SetText(6, gtext::kProductDeptName, "Rep");
  // The user labels do not lie in one run: User1 is at 348, User4 at 1802 and User8 at 1866, four
  // steps of 16 bytes after User4.
  globals.SetText(6, tGlobalText{348, 16}, "Region");     // user1Name
  globals.SetText(6, tGlobalText{1866, 16}, "Eighth");    // user8Name
  globals.SetText(6, tGlobalText{396, 16}, "Cost centre"); // analysisName
  globals.SetText(6, tGlobalText{412, 16}, "Marker");     // flagName
  auto rows = LabelRows(kFieldLabels, globals);
  ASSERT_EQ(rows.size(), size_t(kFieldLabelRows));
  const char* names[] = {"Salesperson", "User1", "User2", "User3", "User4", "User5",
                         "User6",       "User7", "User8", "Flag",  "Analysis"};
  const std::string table = PToStd(gSchema8.tables[kTransactionFile].name);
  for (int n = 0; n < kFieldLabelRows; ++n) {
    EXPECT_EQ(rows[n].name, table + "." + names[n]);
    // A 16-byte place holds a length byte and 15 characters; the Salesperson label has a longer
    // place, with room for 19.
    EXPECT_EQ(rows[n].length, n == 0 ? 19 : 15);
    EXPECT_TRUE(rows[n].editable);
  }
  EXPECT_EQ(rows[0].label, "Rep");
  EXPECT_EQ(rows[1].label, "Region");
  EXPECT_EQ(rows[8].label, "Eighth");
  // Flag is listed before Analysis although its place, 412, comes after 396, so the two labels
  // would show up here if swapped.
  EXPECT_EQ(rows[9].label, "Marker");
  EXPECT_EQ(rows[10].label, "Cost centre");

  std::vector<std::string> typed;
  for (const tLabelRow& row : rows) typed.push_back(row.label);
  // Row 4 is User4, which the check below looks for at 1802.
  typed[4] = "Fourth";
  typed[0] = std::string(25, 's');  // longer than the field allows
  StoreLabels(kFieldLabels, typed, globals);
  EXPECT_EQ(Text(globals, tGlobalText{1802, 16}), "Fourth");
  EXPECT_EQ(Text(globals, gtext::kProductDeptName), std::string(19, 's'));
  EXPECT_EQ(Text(globals, tGlobalText{396, 16}), "Cost centre");
}

TEST_F(LabelRowsTest, NinePaymentMethodsTheFirstFourFixed) {
  globals.SetText(6, gtext::kPayMethod5, "Voucher");
  auto rows = LabelRows(kPaymentMethodLabels, globals);
  ASSERT_EQ(rows.size(), size_t(kPaymentMethodRows));
  EXPECT_EQ(rows[0].label, "Cash");
  EXPECT_EQ(rows[1].label, PToStd(gCheque));
  EXPECT_EQ(rows[3].name, "Credit Card");
  EXPECT_EQ(rows[4].name, "Method 5");
  EXPECT_EQ(rows[8].name, "Method 9");
  EXPECT_EQ(rows[4].label, "Voucher");
  for (int n = 0; n < kPaymentMethodRows; ++n) {
    EXPECT_EQ(rows[n].editable, n >= 4);
    EXPECT_EQ(rows[n].length, 11);
  }
  // The first four texts try to change fixed rows and must be ignored. The others are stored 12
  // bytes apart, 11 characters and a length byte each: row 7 at 996, row 8 at 1008.
  std::vector<std::string> typed = {"Changed", "x", "x", "x", "Voucher", "", "", "Barter", "Crypto"};
  StoreLabels(kPaymentMethodLabels, typed, globals);
  EXPECT_EQ(Text(globals, gtext::kPayMethod5), "Voucher");
  EXPECT_EQ(Text(globals, tGlobalText{1008, 12}), "Crypto");  // method 9
  EXPECT_EQ(Text(globals, tGlobalText{996, 12}), "Barter");
  EXPECT_EQ(LabelRows(kPaymentMethodLabels, globals)[0].label, "Cash");  // fixed rows stay
}

TEST_F(LabelRowsTest, SixteenNumberedRolesStoredJoinedWithoutTheirSeparator) {
  globals.SetText(6, gtext::kContactRoles, "Payables;Receivables;CEO");
  auto rows = LabelRows(kNumberedLabels, globals);
  ASSERT_EQ(rows.size(), size_t(kRoleRows));
  EXPECT_EQ(rows[0].name, "1");
  EXPECT_EQ(rows[15].name, "16");
  EXPECT_EQ(rows[2].label, "CEO");
  // The stored text holds only three roles; the rows after them still exist and read as empty.
  EXPECT_EQ(rows[3].label, "");
  EXPECT_EQ(rows[0].length, 15);

  std::vector<std::string> typed;
  for (const tLabelRow& row : rows) typed.push_back(row.label);
  typed[1] = "Rec;eivables";   // a ";" would split the role in two
  typed[3] = "Tab\there";      // a control byte would void the list when the document opens
  typed[15] = "Sixteenth role name";
  StoreLabels(kNumberedLabels, typed, globals);
  // The semicolon and the tab each became a space. Empty roles keep their separators, so the
  // sixteenth name comes back in row 15 and not in row 4. It is cut to 15 characters, which leaves
  // its trailing space.
  EXPECT_EQ(Text(globals, gtext::kContactRoles), "Payables;Rec eivables;CEO;Tab here;;;;;;;;;;;;Sixteenth role ");
  auto again = LabelRows(kNumberedLabels, globals);
  EXPECT_EQ(again[1].label, "Rec eivables");
  EXPECT_EQ(again[15].label, "Sixteenth role ");

  // Sixteen full names fit the stored field.
  std::vector<std::string> full(kRoleRows, std::string(20, 'r'));
  // Each name is cut from 20 to 15 characters: 16 * 15 plus 15 separators makes 255, exactly the
  // longest text a Pascal string can hold.
  StoreLabels(kNumberedLabels, full, globals);
  for (const tLabelRow& row : LabelRows(kNumberedLabels, globals)) EXPECT_EQ(row.label, std::string(15, 'r'));
}

TEST_F(LabelRowsTest, PreferencesItemsNameTheirKinds) {
  EXPECT_EQ(LabelKindOfItem(152), kFieldLabels);
  EXPECT_EQ(LabelKindOfItem(154), kPaymentMethodLabels);
  EXPECT_EQ(LabelKindOfItem(183), kNumberedLabels);
  // An item that is not a label list gives -1.
  EXPECT_EQ(LabelKindOfItem(153), -1);
}

// The Preferences window on a real document, its label lists made by the lists.
class LabelListsWindowTest : public qs_test::EmptyDocumentTest {
 protected:
  void SetUp() override {
    EmptyDocumentTest::SetUp();
    // Must run before Open, since the form gets its label lists through these hooks while it is
    // being built.
    InstallLabelLists();
  }
  void TearDown() override {
    // Disposes of a form left open by a failed test. Tests that end the form with OK or Cancel set
    // the pointer to null, so it is not disposed of twice.
    if (form) form->Dispose();
    form = nullptr;
    gDocPrefsLabelHooks = {};
    EmptyDocumentTest::TearDown();
  }
  CXPreferences* Open() {
    auto* made = new CXPreferences;
    // On failure the member stays null, so TearDown has nothing to dispose of.
    if (!made->IForm(CXPreferences::kForm, nullptr, nullptr)) return nullptr;
    form = made;
    return made;
  }
  // Null when the item's pane is not a label list, which the tests use to tell that the list was
  // really made.
  CLabelsList* Grid(int16_t item) { return dynamic_cast<CLabelsList*>(form->GetPane(item, 0)); }
  std::vector<unsigned char> Sections() {
    // The model is written into the sections first; otherwise the stored bytes could miss a change
    // held only in the model.
    gGlobals.ModelToSections();
    return std::vector<unsigned char>(gGlobals.Stored(), gGlobals.Stored() + kGlobalsAreaBytes);
  }

  CXPreferences* form = nullptr;
};

TEST_F(LabelListsWindowTest, TheNamesPanelShowsThreeListsThatOKStores) {
  ASSERT_TRUE(Open());
  for (int16_t item : kDocPrefsLabelListItems) ASSERT_TRUE(Grid(item)) << item;
  EXPECT_EQ(Grid(152)->rows, kFieldLabelRows);
  EXPECT_EQ(Grid(154)->rows, kPaymentMethodRows);
  EXPECT_EQ(Grid(183)->rows, kRoleRows);
  // Only on the Names panel.
  form->SelectTab(1, 7);
  // Selecting the tab is followed by the item hit that makes the form act on it, here and for
  // panel 2 below.
  form->ItemHit(1);
  EXPECT_TRUE(form->LabelList(152)->IsVisible());
  EXPECT_TRUE(Grid(152)->IsVisible());
  form->window->Update();
  EXPECT_TRUE(form->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/labelslists-names.png"));
  EXPECT_TRUE(form->GetPane(151, 0)->IsVisible());
  form->SelectTab(1, 2);
  form->ItemHit(1);
  EXPECT_FALSE(form->LabelList(183)->IsVisible());
  EXPECT_FALSE(Grid(183)->IsVisible());
  EXPECT_FALSE(form->GetPane(182, 0)->IsVisible());

  EXPECT_EQ(Grid(183)->GetString(0, 1), "Payables");  // the document's default roles
  EXPECT_FALSE(Grid(154)->IsEditable(LongPoint{2, 1}));
  EXPECT_TRUE(Grid(154)->IsEditable(LongPoint{5, 1}));
  EXPECT_FALSE(Grid(152)->IsEditable(LongPoint{0, 0}));
  EXPECT_EQ(Grid(152)->Length_(LongPoint{0, 1}), 19);
  Grid(152)->SetText(1, 1, "Region of the sale");  // cut to 15
  Grid(154)->SetText(5, 1, "Barter");
  Grid(154)->SetText(0, 1, "Coins");  // fixed
  Grid(183)->SetText(2, 1, "Chief;Executive");
  // Cleared so that a true left from before cannot pass for this form's acceptance.
  gAccepted = false;
  form->HitDefault();
  ASSERT_TRUE(gAccepted);
  form = nullptr;
  EXPECT_EQ(Text(gGlobals, tGlobalText{348, 16}), "Region of the s");
  EXPECT_EQ(Text(gGlobals, tGlobalText{972, 12}), "Barter");
  // Index 0 is method 5, so index 1 is grid row 5. This checks the values in use, beside the
  // stored text above.
  EXPECT_EQ(PToStd(gDocGlobals->payMethodNames[1]), "Barter");
  const std::string roles = Text(gGlobals, gtext::kContactRoles);
  // 9 + 12 + 16 = 37 characters cover the first three roles with their separators; the typed
  // semicolon has become a space.
  EXPECT_EQ(roles.substr(0, 37), "Payables;Receivables;Chief Executive;");
  EXPECT_EQ(PToStd(DocSettings().roleNames[2]), "Chief Executive");
}

TEST_F(LabelListsWindowTest, CancelChangesNothing) {
  // Taken before the form opens, so a change made merely by opening it would show as well.
  const std::vector<unsigned char> before = Sections();
  ASSERT_TRUE(Open());
  Grid(152)->SetText(0, 1, "Rep");
  Grid(183)->SetText(0, 1, "Bills");
  form->HitCancel();
  form = nullptr;
  EXPECT_EQ(Sections(), before);
}

TEST_F(LabelListsWindowTest, ASessionKilledAfterOKKeepsTheChangedLabels) {
  // The parent lets go of the document before forking, so that the child opens the file afresh and
  // inherits no open one.
  document.reset();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qs_test::AppJournalDocument crashing(path);
    // The child leaves by _exit, so the test framework's cleanup does not run a second time, and
    // each code tells which step failed.
    if (!crashing.Open() || !gSession->SessionBegin()) _exit(4);
    auto* made = new CXPreferences;
    if (!made->IForm(CXPreferences::kForm, nullptr, nullptr)) _exit(1);
    auto* roles = dynamic_cast<CLabelsList*>(made->GetPane(183, 0));
    auto* methods = dynamic_cast<CLabelsList*>(made->GetPane(154, 0));
    if (!roles || !methods) _exit(2);
    roles->SetText(0, 1, "Bills");
    methods->SetText(4, 1, "Voucher");
    gAccepted = false;
    made->HitDefault();
    if (!gAccepted) _exit(5);
    // SIGKILL cannot be caught, so nothing is closed or flushed on the way out. Exit code 3 is
    // reached only if the signal could not be sent.
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  qs_test::AppJournalDocument after(path);
  ASSERT_TRUE(after.Open());
  // The restore must report a replay, which shows that the session had something to bring back
  // before the labels are compared.
  ASSERT_EQ(gSession->DoServerAutoRestore(), kRestoreReplayed);
  EXPECT_EQ(Text(gGlobals, gtext::kContactRoles).substr(0, 6), "Bills;");
  EXPECT_EQ(Text(gGlobals, gtext::kPayMethod5), "Voucher");
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

}  // namespace labelslist_test
