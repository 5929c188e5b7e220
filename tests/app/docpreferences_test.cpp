// The document's Preferences window on a real document: every control kind loaded from the
// document globals and read back to them, cancelling that leaves them byte for byte, fixed
// panels, and an accepted change that a killed session's journal brings back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "app/app_fixture.h"
#include "app/app_journal.h"
#include "app/docpreferences.h"
#include "app/shell_fixture.h"
#include "database/session.h"
#include "foundation/pstring.h"
#include "platform/alert.h"

using namespace qs_test;

namespace {

// Item n belongs to letter n - 1 of the string, so 'N' is item 1 and 'F' item 11. Item 10 is 'M'
// as well as the fallback: an unknown letter is shown as item 10 and would be read back as 'M'.
// Lower-case 'a' falls there too, so the match depends on case.
TEST(CountryMenu, LettersMapToTheirItemsAndEverythingElseToTen) {
  const char letters[] = "NAGEUCXSVMF";
  for (int16_t n = 1; n <= 11; ++n) {
    EXPECT_EQ(Locale_To_Menu(letters[n - 1]), n);
    EXPECT_EQ(Menu_To_Locale(n), letters[n - 1]);
  }
  for (char other : {'B', 'Z', 'a', '@', char(0), 'W'}) EXPECT_EQ(Locale_To_Menu(other), 10) << int(other);
  // Cycles of 1, 3 and 6 months have radios of their own. Four months falls to radio 120, whose
  // count goes in field 121, as the round trip below shows.
  EXPECT_EQ(TaxCycleRadio(1), 116);
  EXPECT_EQ(TaxCycleRadio(3), 126);
  EXPECT_EQ(TaxCycleRadio(6), 118);
  EXPECT_EQ(TaxCycleRadio(4), 120);
}

// Each test gets a new document opened over a working copy, with a session begun. The form must go
// before the document, because the window works on globals that closing the document takes away.
class DocumentPreferences : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    path = folder.Path("Books.qsd");
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021)), noErr);
    document = std::make_unique<AppJournalDocument>(path);
    ASSERT_TRUE(document->Open());
    ASSERT_TRUE(gSession->SessionBegin());
  }
  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    document.reset();
    AppTest::TearDown();
  }
  // With a panel the window is held to it; without one it starts at the document's last panel. The
  // form is kept only once IForm has succeeded, so TearDown has nothing to dispose of after a
  // failure.
  CXPreferences* Open(const int16_t* panel = nullptr) {
    auto* made = new CXPreferences;
    DocPrefsPanelRecord record;
    if (panel) record.panel = *panel;
    if (!made->IForm(CXPreferences::kForm, panel ? &record : nullptr, nullptr)) return nullptr;
    form = made;
    return made;
  }
  // HitDefault tells its result through gAccepted, which is cleared first so that an earlier
  // acceptance cannot count. A refused window stays in form, and the test can correct it and try
  // again.
  bool Accept() {
    gAccepted = false;
    form->HitDefault();
    if (gAccepted) form = nullptr;
    return gAccepted;
  }
  // The model is written into the sections first; otherwise a change held only in the model would
  // escape the comparison.
  std::vector<unsigned char> Sections() {
    gGlobals.ModelToSections();
    return std::vector<unsigned char>(gGlobals.Stored(), gGlobals.Stored() + kGlobalsAreaBytes);
  }
  TempFolder folder;
  std::string path;
  std::unique_ptr<AppJournalDocument> document;
  CXPreferences* form = nullptr;
};

// Odd boxes start at 1 and even ones at 0, and each is then switched over. An inverse box with
// byte 1 shows as off, is switched on and stores 0, so the expected byte is the opposite of the
// first for both kinds.
TEST_F(DocumentPreferences, CheckBoxesLoadTheirBytesAndReadBackTheOpposite) {
  // Every other box set, inverse ones included.
  for (size_t n = 0; n < kDocPrefsChecks.size(); ++n) gGlobals.SetByte(4, kDocPrefsChecks[n].offset, n % 2);
  gGlobals.SetByte(4, 81, 0);  // extended job costing would ask for an account
  gGlobals.SectionsToModel();
  ASSERT_TRUE(Open());
  for (size_t n = 0; n < kDocPrefsChecks.size(); ++n) {
    const DocPrefsCheck& check = kDocPrefsChecks[n];
    // Offset 81 was cleared by hand, so the odd and even rule does not hold for it.
    if (check.offset != 81) {
      EXPECT_EQ(form->IsSet(check.item), (n % 2 == 1) != check.inverse) << check.item;
    }
    form->SetCheck(check.item, !form->IsSet(check.item));
  }
  // The loop has just switched this box on, and without an account the window would then refuse to
  // be accepted.
  form->SetCheck(156, false);
  ASSERT_TRUE(Accept());
  for (size_t n = 0; n < kDocPrefsChecks.size(); ++n) {
    const DocPrefsCheck& check = kDocPrefsChecks[n];
    if (check.item == 156) continue;
    EXPECT_EQ(gGlobals.Byte(4, check.offset), n % 2 == 1 ? 0 : 1) << check.item;
  }
}

TEST_F(DocumentPreferences, PaddingMenusTextsRadiosAndMenusRoundTrip) {
  gGlobals.SetByte(5, 2, 0);  // invoices not padded
  // The sign chooses the radio and the field shows the size: -30 gives radio 85 with 30, while
  // radio 86 with 45 stores 45.
  gGlobals.SetShort(2, 6, -30);
  gGlobals.SetByte(5, 0, 4);  // a four-month tax cycle
  gGlobals.SetByte(5, 27, 'A');
  // Accepting writes 5 although the test never touches menu 99, so the raised value is stored and
  // not just shown.
  gGlobals.SetByte(5, 28, 3);  // below 5: shown as 5
  gGlobals.SetByte(5, 34, 1);
  gGlobals.SetText(6, gtext::kSeqDI, "INV12");
  gGlobals.SectionsToModel();
  ASSERT_TRUE(Open());
  EXPECT_EQ(form->SelectedMenuItem(60), 1);
  EXPECT_TRUE(form->IsSet(85));
  EXPECT_EQ(form->GetLong(90), 30);
  EXPECT_TRUE(form->IsSet(120));
  EXPECT_EQ(form->GetLong(121), 4);
  EXPECT_EQ(form->SelectedMenuItem(169), 2);
  EXPECT_EQ(form->SelectedMenuItem(99), 1);
  EXPECT_TRUE(form->IsSet(130));
  EXPECT_EQ(form->GetFieldString(59), "INV12");
  // Item 5 pads to five digits and stores 3.
  form->SelectMenuItem(60, 5);
  // ItemHit runs the window's response to a choice, here filling the digits while the prefix
  // stays. Menu 169 and radio 131 are changed without it and are still read on accepting.
  form->ItemHit(60);
  EXPECT_EQ(form->GetFieldString(59), "INV00012");
  form->SetRadio(86);
  form->ItemHit(86);
  form->SetLong(90, 45);
  form->SetRadio(117);
  form->ItemHit(117);
  form->SelectMenuItem(169, 6);
  form->SetRadio(131);
  ASSERT_TRUE(Accept());
  EXPECT_EQ(gGlobals.Byte(5, 2), 3);
  Str255 text;
  gGlobals.Text(6, gtext::kSeqDI, text);
  EXPECT_EQ(PToStd(text), "INV00012");
  EXPECT_EQ(gGlobals.Short(2, 6), 45);
  EXPECT_EQ(gGlobals.Byte(5, 0), 2);
  EXPECT_EQ(gGlobals.Byte(5, 27), 'C');
  EXPECT_EQ(gGlobals.Byte(5, 28), 5);
  EXPECT_EQ(gGlobals.Byte(5, 34), 2);
}

// Names lie ten bytes apart in each table and their fields two items apart, so field 141 with the
// second table is 2042 + 20. "Late" is typed before the table changes and must still be stored at
// 428.
TEST_F(DocumentPreferences, ColourNamesFollowTheChosenTableAndAreStoredForEach) {
  gGlobals.SetText(6, tGlobalText{428, 10}, "Urgent");
  gGlobals.SetText(6, tGlobalText{2042 + 10, 10}, "VIP");
  gGlobals.SectionsToModel();
  ASSERT_TRUE(Open());
  EXPECT_EQ(form->GetFieldString(137), "Urgent");
  form->SetFieldString(137, "Late");
  form->SelectMenuItem(184, 3);  // names
  form->ItemHit(184);
  EXPECT_EQ(form->GetFieldString(139), "VIP");
  form->SetFieldString(141, "Slow");
  ASSERT_TRUE(Accept());
  Str255 text;
  gGlobals.Text(6, tGlobalText{428, 10}, text);
  EXPECT_EQ(PToStd(text), "Late");
  gGlobals.Text(6, tGlobalText{2042 + 20, 10}, text);
  EXPECT_EQ(PToStd(text), "Slow");
}

TEST_F(DocumentPreferences, CancellingAfterChangesLeavesSectionsOneToSixByteForByte) {
  std::vector<unsigned char> before = Sections();
  ASSERT_TRUE(Open());
  for (const DocPrefsCheck& check : kDocPrefsChecks) form->SetCheck(check.item, !form->IsSet(check.item));
  form->SetFieldString(59, "999");
  form->SelectMenuItem(169, 3);
  // Changing the panel counts as a change too, since accepting would store the panel number.
  form->SelectTab(1, 4);
  form->ItemHit(1);
  form->HitCancel();
  form = nullptr;
  EXPECT_EQ(Sections(), before);
}

TEST_F(DocumentPreferences, AFixedPanelStaysWithAlert221AndTheLastPanelIsStoredOnAccept) {
  int16_t panel = 3;
  ASSERT_TRUE(Open(&panel));
  EXPECT_EQ(form->SelectedTab(1), 3);
  form->SelectTab(1, 5);
  form->ItemHit(1);
  EXPECT_EQ(form->SelectedTab(1), 3);
  ASSERT_FALSE(Alerts().empty());
  EXPECT_NE(Alerts().back().informativeText.find("I can only give you access"), std::string::npos);
  ASSERT_TRUE(Accept());
  EXPECT_EQ(gGlobals.Short(2, 30), 3);
  // Not fixed: the document's last panel, within 1 to 9.
  gGlobals.SetShort(2, 30, 12);
  ASSERT_TRUE(Open());
  // The stored 12 is beyond the last panel and is brought down to 9.
  EXPECT_EQ(form->CurrentPanel(), 9);
}

TEST_F(DocumentPreferences, ExtendedJobCostingWithoutAnAccountCannotBeAccepted) {
  ASSERT_TRUE(Open());
  form->SetCheck(156, true);
  form->SetFieldString(165, "");
  EXPECT_FALSE(Accept());
  EXPECT_NE(form, nullptr);
  form->SetCheck(156, false);
  EXPECT_TRUE(Accept());
}

TEST_F(DocumentPreferences, AnAcceptedChangeSurvivesAKilledSessionThroughTheJournal) {
  // The child opens the document with its journal as the shell does, accepts, and is killed.
  document.reset();
  // The document is closed before the fork, so parent and child each open the path afresh and
  // share no open file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AppJournalDocument crashing(path);
    // Each step has its own exit code, which the parent prints when the child was not killed.
    // _exit also keeps the child from running the parent's teardown.
    if (!crashing.Open() || !gSession->SessionBegin()) _exit(4);
    auto* made = new CXPreferences;
    if (!made->IForm(CXPreferences::kForm, nullptr, nullptr)) _exit(1);
    made->SetFieldString(59, "INV777");
    gAccepted = false;
    made->HitDefault();
    if (!gAccepted) {
      fprintf(stderr, "not accepted: valid %d alerts %zu %s\n", made->valid, Alerts().size(),
              Alerts().empty() ? "" : Alerts().back().informativeText.c_str());
      _exit(2);
    }
    // SIGKILL cannot be caught, so no destructor runs and the session is never ended. The journal
    // stays as the accepted change left it.
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  AppJournalDocument after(path);
  // Open copies the document over the working copy again, so whatever the child wrote there is
  // gone and the journal alone can bring INV777 back.
  ASSERT_TRUE(after.Open());
  Str255 before;
  gGlobals.Text(6, gtext::kSeqDI, before);
  EXPECT_NE(PToStd(before), "INV777");  // nothing reached the document itself
  ASSERT_EQ(gSession->DoServerAutoRestore(), kRestoreReplayed);
  Str255 text;
  gGlobals.Text(6, gtext::kSeqDI, text);
  EXPECT_EQ(PToStd(text), "INV777");
}

}  // namespace
