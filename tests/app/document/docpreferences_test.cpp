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
#include "app/document/docpreferences.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/pstring.h"
#include "model/names.h"
#include "schema/schema.h"
#include "support/pstr.h"
#include "platform/alert.h"

using namespace qs_test;

namespace {

TEST(CountryMenu, LettersMapToTheirItemsAndEverythingElseToTen) {
  const char letters[] = "NAGEUCXSVMF";
  for (int16_t n = 1; n <= 11; ++n) {
    EXPECT_EQ(Locale_To_Menu(letters[n - 1]), n);
    EXPECT_EQ(Menu_To_Locale(n), letters[n - 1]);
  }
  for (char other : {'B', 'Z', 'a', '@', char(0), 'W'}) EXPECT_EQ(Locale_To_Menu(other), 10) << int(other);
  EXPECT_EQ(TaxCycleRadio(1), 116);
  EXPECT_EQ(TaxCycleRadio(3), 126);
  EXPECT_EQ(TaxCycleRadio(6), 118);
  EXPECT_EQ(TaxCycleRadio(4), 120);
}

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
  CXPreferences* Open(const int16_t* panel = nullptr) {
    auto* made = new CXPreferences;
    DocPrefsPanelRecord record;
    if (panel) record.panel = *panel;
    if (!made->IForm(CXPreferences::kForm, panel ? &record : nullptr, nullptr)) return nullptr;
    form = made;
    return made;
  }
  bool Accept() {
    gAccepted = false;
    form->HitDefault();
    if (gAccepted) form = nullptr;
    return gAccepted;
  }
  std::vector<unsigned char> Sections() {
    gGlobals.ModelToSections();
    return std::vector<unsigned char>(gGlobals.Stored(), gGlobals.Stored() + kGlobalsAreaBytes);
  }
  TempFolder folder;
  std::string path;
  std::unique_ptr<AppJournalDocument> document;
  CXPreferences* form = nullptr;
};

TEST_F(DocumentPreferences, CheckBoxesLoadTheirBytesAndReadBackTheOpposite) {
  // Every other box set, inverse ones included.
  for (size_t n = 0; n < kDocPrefsChecks.size(); ++n) gGlobals.SetByte(4, kDocPrefsChecks[n].offset, n % 2);
  gGlobals.SetByte(4, 81, 0);  // extended job costing would ask for an account
  gGlobals.SectionsToModel();
  ASSERT_TRUE(Open());
  for (size_t n = 0; n < kDocPrefsChecks.size(); ++n) {
    const DocPrefsCheck& check = kDocPrefsChecks[n];
    if (check.offset != 81) {
      EXPECT_EQ(form->IsSet(check.item), (n % 2 == 1) != check.inverse) << check.item;
    }
    form->SetCheck(check.item, !form->IsSet(check.item));
  }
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
  gGlobals.SetShort(2, 6, -30);
  gGlobals.SetByte(5, 0, 4);  // a four-month tax cycle
  gGlobals.SetByte(5, 27, 'A');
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
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AppJournalDocument crashing(path);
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
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  AppJournalDocument after(path);
  ASSERT_TRUE(after.Open());
  Str255 before;
  gGlobals.Text(6, gtext::kSeqDI, before);
  EXPECT_NE(PToStd(before), "INV777");  // nothing reached the document itself
  ASSERT_EQ(gSession->DoServerAutoRestore(), kRestoreReplayed);
  Str255 text;
  gGlobals.Text(6, gtext::kSeqDI, text);
  EXPECT_EQ(PToStd(text), "INV777");
}

// A name of the open document; its record number.
int32_t AddName(const char* code, int16_t customerType, int16_t terms) {
  CSelection* selection = CSelection::New(kNameFile, "");
  auto* name = new CName;
  name->IRecord(selection);
  name->New();
  name->WCode(P(code));
  name->SetShort(CName::kCustomerType, customerType);
  name->WDebtorTerms(terms);
  name->Write();
  int32_t record = selection->RecordNumber();
  name->Dispose();
  selection->Dispose();
  return record;
}

// Every name's code with its terms, in record order.
std::vector<std::pair<std::string, int16_t>> NameTerms() {
  std::vector<std::pair<std::string, int16_t>> terms;
  CSelection* selection = CSelection::New(kNameFile, "");
  auto* name = new CName;
  name->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    name->Read();
    Str255 code;
    name->RCode(code);
    terms.emplace_back(PToStd(code), name->RDebtorTerms());
  }
  name->Dispose();
  selection->Dispose();
  return terms;
}

int32_t gRefusedRecord = -1;
bool RefuseOneRecord(const CSelection*, int32_t record) { return record != gRefusedRecord; }

TEST_F(DocumentPreferences, ApplyToAllGivesEveryDebtorTheTermsOrNoneWhenOneIsLocked) {
  AddName("D1", 2, 7);
  AddName("S1", 1, 7);
  int32_t second = AddName("D2", 2, 7);
  using Terms = std::vector<std::pair<std::string, int16_t>>;
  const Terms untouched = {{"D1", 7}, {"S1", 7}, {"D2", 7}};
  ASSERT_TRUE(Open());
  EXPECT_TRUE(form->GetPane(95, 0)->IsEnabled());
  form->SetRadio(85);
  form->SetLong(90, 30);
  auto& alerts = platform::HeadlessAlerts::Instance();

  alerts.QueueAnswer(1);  // Don't Apply
  form->ItemHit(95);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts().back().informativeText,
            "Are you sure you want to apply these settings to all debtors in the Names file?");
  EXPECT_EQ(NameTerms(), untouched);

  // The second debtor's lock is refused after the first was written: that one is put back.
  gRefusedRecord = second;
  LockGrantFunc kept = SetLockGrant(RefuseOneRecord);
  alerts.QueueAnswer(0);  // Apply to All
  form->ItemHit(95);
  SetLockGrant(kept);
  ASSERT_EQ(Alerts().size(), 3u);
  EXPECT_EQ(Alerts().back().messageText, "Can't update Names");
  EXPECT_EQ(Alerts().back().informativeText,
            "Another user has exclusive write access to one or more Name records");
  EXPECT_EQ(NameTerms(), untouched);

  alerts.QueueAnswer(0);
  form->ItemHit(95);
  EXPECT_EQ(Alerts().size(), 4u);
  EXPECT_EQ(NameTerms(), (Terms{{"D1", -30}, {"S1", 7}, {"D2", -30}}));
  EXPECT_TRUE(DocumentIsDirty());
}

TEST_F(DocumentPreferences, ApplyToAllAndOKAreDimmedInAReadOnlyDocument) {
  gIFS->SetReadOnly(true);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(form->GetPane(95, 0)->IsEnabled());
  EXPECT_FALSE(form->GetPane(2, 0)->IsEnabled());
  gIFS->SetReadOnly(false);
}

}  // namespace
