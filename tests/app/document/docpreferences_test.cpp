// The document's Preferences window on a real document: every control kind loaded from the
// document globals and read back to them, cancelling that leaves them byte for byte, fixed
// panels, and an accepted change that a killed session's journal brings back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/app_fixture.h"
#include "app/app_journal.h"
#include "app/document/docpreferences.h"
#include "app/shell/quillapp.h"
#include "app/shell_fixture.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/business/names.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "support/pstr.h"
#include "platform/alert.h"
#include "framework/forms/form.h"

namespace docpreferences_test {

using namespace qs_test;

namespace {

// The eleven letters stand in menu order, so letters[n - 1] belongs to item n: 'N' is 1 and 'F' is
// 11. Item 10 is 'M' and also the answer for a letter that is not in the list, a lower-case 'a' or
// a zero byte included, so the way back from 10 gives 'M' whatever was stored.
TEST(CountryMenu, LettersMapToTheirItemsAndEverythingElseToTen) {
  const char letters[] = "NAGEUCXSVMF";
  for (int16_t n = 1; n <= 11; ++n) {
    EXPECT_EQ(Locale_To_Menu(letters[n - 1]), n);
    EXPECT_EQ(Menu_To_Locale(n), letters[n - 1]);
  }
  for (char other : {'B', 'Z', 'a', '@', char(0), 'W'}) EXPECT_EQ(Locale_To_Menu(other), 10) << int(other);
  // Cycles of 1, 3 and 6 months have radios of their own. Another length such as 4 falls to radio
  // 120, whose number of months stands in field 121.
  EXPECT_EQ(TaxCycleRadio(1), 116);
  EXPECT_EQ(TaxCycleRadio(3), 126);
  EXPECT_EQ(TaxCycleRadio(6), 118);
  EXPECT_EQ(TaxCycleRadio(4), 120);
}

// Each test sets the globals of a fresh document, opens the window on them with Open, works its
// items, and ends it with Accept or HitCancel before reading the globals again. SetCheck,
// SetRadio, SelectMenuItem and SelectTab only change what an item shows; ItemHit then makes the
// window react, as after a click, so the two are called in that order.
class DocumentPreferences : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    path = folder.Path("Books.qsd");
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    // The vector is static and outlives a test, so tips left by the one before are dropped here.
    tips.clear();
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { tips.push_back(text); };
    gibbly = gJobsGibbly;
  }
  void TearDown() override {
    // A test that stopped at a failed assertion may leave its window open. The window goes first,
    // while the document it works on is still there.
    if (form) form->Dispose();
    form = nullptr;
    document.reset();
    gFormHooks.displayCoachTipAsync = nullptr;
    gJobsGibbly = gibbly;
    AppTest::TearDown();
  }
  // An empty document at the path, open with its journal.
  void NewDocument() {
    // The open document is closed before its file is removed and made again, so a test can call
    // this more than once for a clean start. The assertions below only leave this function, which
    // is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    document.reset();
    std::filesystem::remove(path);
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021)), noErr);
    document = std::make_unique<AppJournalDocument>(path);
    ASSERT_TRUE(document->Open());
    ASSERT_TRUE(gSession->SessionBegin());
  }
  // The document's kind, its extended job costing and the plug-ins that allow it.
  void SetJobs(int16_t kind, bool extended, bool plugIns) {
    gGlobals.SetShort(2, 62, kind);
    gGlobals.SetByte(4, 81, extended);
    // The setters above work by section and offset; this carries their values over to the model.
    // Sections() goes the other way.
    gGlobals.SectionsToModel();
    gJobsGibbly = plugIns;
  }
  bool Shown(int16_t item) { return form->GetPane(item, 0)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item, 0)->IsEnabled(); }
  // Static, so that the hook set in SetUp, a lambda that captures nothing, can reach it.
  static inline std::vector<std::string> tips;
  bool gibbly = false;
  // With a panel given the window is fixed to it; with null it starts on the panel the document
  // remembers. A window that fails to initialise gives null and leaves the form member as it was,
  // so tests assert the result before they use it.
  CXPreferences* Open(const int16_t* panel = nullptr) {
    auto* made = new CXPreferences;
    DocPrefsPanelRecord record;
    if (panel) record.panel = *panel;
    if (!made->IForm(CXPreferences::kForm, panel ? &record : nullptr, nullptr)) return nullptr;
    form = made;
    return made;
  }
  // The flag may still hold the answer of an earlier window, so it is cleared first. After an
  // accepted window the pointer is dropped, or TearDown would dispose of it again. After a refusal
  // the window stays open, and a test can correct it and call this once more.
  bool Accept() {
    gAccepted = false;
    form->HitDefault();
    if (gAccepted) form = nullptr;
    return gAccepted;
  }
  // Brings the stored bytes up to date with the model and returns a copy, so that a snapshot taken
  // before the window opens can be compared with one taken after it closes.
  std::vector<unsigned char> Sections() {
    gGlobals.ModelToSections();
    return std::vector<unsigned char>(gGlobals.Stored(), gGlobals.Stored() + kGlobalsAreaBytes);
  }
  TempFolder folder;
  std::string path;
  std::unique_ptr<AppJournalDocument> document;
  CXPreferences* form = nullptr;
};

// The bytes alternate 0, 1, 0, 1 by their place in the table, and each box is turned over once. An
// inverse box shows the opposite of its byte, so for n = 3 (byte 1) a plain box starts ticked and
// an inverse one clear, yet turning either over must store 0.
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
  // The loop has just ticked this box, since its byte was 0. It is cleared again because extended
  // costing with no account would keep the window from being accepted.
  form->SetCheck(156, false);
  ASSERT_TRUE(Accept());
  for (size_t n = 0; n < kDocPrefsChecks.size(); ++n) {
    const DocPrefsCheck& check = kDocPrefsChecks[n];
    if (check.item == 156) continue;
    EXPECT_EQ(gGlobals.Byte(4, check.offset), n % 2 == 1 ? 0 : 1) << check.item;
  }
}

// The values are chosen where what is stored differs from what is shown: a sign that picks a
// radio, a cycle length without a radio of its own, a letter for a menu item and a padding below
// the least allowed.
TEST_F(DocumentPreferences, PaddingMenusTextsRadiosAndMenusRoundTrip) {
  gGlobals.SetByte(5, 2, 0);  // invoices not padded
  // One number holds both the days and the kind of terms: a negative one selects radio 85 and
  // shows 30 without its sign, a positive one belongs to radio 86. Below, 45 with radio 86 is
  // therefore stored as 45.
  gGlobals.SetShort(2, 6, -30);
  gGlobals.SetByte(5, 0, 4);  // a four-month tax cycle
  gGlobals.SetByte(5, 27, 'A');
  gGlobals.SetByte(5, 28, 3);  // below 5: shown as 5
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
  EXPECT_EQ(form->GetFieldString(59), "INV12");
  // Item 5 pads to five digits and stores 3.
  form->SelectMenuItem(60, 5);
  form->ItemHit(60);
  // The letters in front stay, and the number 12 is filled with zeros to five digits at the click,
  // before the window is accepted.
  EXPECT_EQ(form->GetFieldString(59), "INV00012");
  form->SetRadio(86);
  form->ItemHit(86);
  form->SetLong(90, 45);
  form->SetRadio(117);
  form->ItemHit(117);
  form->SelectMenuItem(169, 6);
  ASSERT_TRUE(Accept());
  EXPECT_EQ(gGlobals.Byte(5, 2), 3);
  Str255 text;
  gGlobals.Text(6, gtext::kSeqDI, text);
  EXPECT_EQ(PToStd(text), "INV00012");
  EXPECT_EQ(gGlobals.Short(2, 6), 45);
  // Radio 117 is the two-month cycle.
  EXPECT_EQ(gGlobals.Byte(5, 0), 2);
  EXPECT_EQ(gGlobals.Byte(5, 27), 'C');
  // The test never touched this menu: the 3 stored at the start was shown as 5, and accepting
  // writes back what is shown.
  EXPECT_EQ(gGlobals.Byte(5, 28), 5);
}

// Both tables use the same fields, two item numbers apart, for names stored 10 apart: in the table
// at 2042, item 137 is offset 2042, 139 is 2052 and 141 is 2062. "Late" is typed for the first
// table before the switch and must still be stored, although that table is not shown again.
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

// The changes cover a check box of each kind, a text, a menu and the panel. The panel counts too,
// since an accepted window stores the last one shown.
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
  // The tab had already moved to 5 when the window reacted, so the window must put it back as well
  // as explain.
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

// Follows one window through refusal, correction and acceptance, then turns the costing off, and
// last tries a document kind where the account cannot be seen.
TEST_F(DocumentPreferences, ExtendedJobCostingWithoutAnAccountCannotBeAcceptedAndSaysWhyWithACoachTip) {
  SetJobs(8, false, true);
  gGlobals.SetShort(2, 30, 8);  // the jobs panel
  ASSERT_TRUE(Open());
  form->SetCheck(156, true);
  form->ItemHit(156);
  // Extended costing replaces the simple one and enables its items.
  EXPECT_FALSE(form->IsSet(159));
  EXPECT_TRUE(form->IsSet(155));
  for (int16_t item : {160, 161, 162, 164, 165}) EXPECT_TRUE(Enabled(item)) << item;
  form->SetFieldString(165, "");
  form->SetFloat(161, 12.5);
  // Leaves the jobs panel, so that the refusal has to bring the window back to panel 8, where the
  // missing account is.
  form->SelectTab(1, 1);
  form->ItemHit(1);
  // The reason must come as a coach tip alone, so the number of alerts may not grow.
  size_t alerts = Alerts().size();
  EXPECT_FALSE(Accept());
  EXPECT_NE(form, nullptr);
  EXPECT_EQ(form->CurrentPanel(), 8);
  EXPECT_EQ(tips, std::vector<std::string>{"A default work-in-progress control account is required"});
  EXPECT_EQ(Alerts().size(), alerts);
  form->SetFieldString(165, "1-1500");
  ASSERT_TRUE(Accept());
  EXPECT_EQ(gGlobals.Byte(4, 81), 1);
  // Typed before the refused attempt, the 12.5 must still be there for the accepted one.
  EXPECT_EQ(gGlobals.Double(3, 0), 12.5);
  Str255 account;
  gGlobals.Text(6, gtext::kDefaultJobWIP, account);
  EXPECT_EQ(PToStd(account), "1-1500");

  // Turning it off again empties the account and gives the simple costing back.
  ASSERT_TRUE(Open());
  EXPECT_EQ(form->GetFieldString(165), "1-1500");
  form->SetCheck(156, false);
  form->ItemHit(156);
  EXPECT_EQ(form->GetFieldString(165), "");
  for (int16_t item : {160, 161, 162, 164, 165}) EXPECT_FALSE(Enabled(item)) << item;
  ASSERT_TRUE(Accept());
  EXPECT_EQ(gGlobals.Byte(4, 81), 0);

  // The standard kind hides the account, so it does not ask for one it cannot show.
  SetJobs(4, true, false);
  gGlobals.SetText(6, gtext::kDefaultJobWIP, "");
  gGlobals.SectionsToModel();
  ASSERT_TRUE(Open());
  EXPECT_FALSE(Shown(165));
  EXPECT_TRUE(Accept());
}

// Each case opens the window fixed on the jobs panel and compares what is visible and what is
// enabled. An item missing from both of the last two lists is not tested for being enabled: the
// last case says nothing there about the five extended items.
TEST_F(DocumentPreferences, JobItemsFollowTheDocumentKindTheJobPlugInsAndExtendedCosting) {
  struct Case {
    int16_t kind;
    bool extended, plugIns;
    std::vector<int16_t> shown, hidden, enabled, disabled;
  };
  const std::vector<int16_t> extendedItems = {160, 161, 162, 164, 165};
  // Shown on no document: the simple costing's options and one more job option; 7 is
  // the panel's note, shown when nothing else is.
  auto with = [](std::vector<int16_t> items, std::initializer_list<int16_t> more) {
    // The list comes in by value, so extendedItems itself stays unchanged from case to case.
    items.insert(items.end(), more);
    return items;
  };
  const Case cases[] = {
      // The standard kind has no extended job costing, with or without plug-ins.
      {4, false, true, {157, 7}, with(extendedItems, {155, 156, 159, 163, 166}), {}, {}},
      {4, true, true, {7}, with(extendedItems, {155, 156, 157, 159, 163, 166}), {}, {}},
      {4, false, false, {7}, with(extendedItems, {155, 156, 157, 159, 163, 166}), {}, {}},
      // Other kinds show it, enabled only with the job plug-ins.
      {8, false, true, with(extendedItems, {156, 157}), {7, 155, 159, 163, 166}, {156}, extendedItems},
      {8, true, true, with(extendedItems, {156, 163}), {7, 155, 157, 159, 166}, with(extendedItems, {156}), {}},
      {8, false, false, with(extendedItems, {156}), {7, 155, 157, 159, 163, 166}, {}, with(extendedItems, {156})},
      {8, true, false, with(extendedItems, {156}), {7, 155, 157, 159, 163, 166}, {}, {156}},
  };
  // This 8 is the number of the jobs panel, not the document kind 8 of the cases.
  int16_t jobs = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " extended " << c.extended << " plug-ins " << c.plugIns);
    SetJobs(c.kind, c.extended, c.plugIns);
    ASSERT_TRUE(Open(&jobs));
    for (int16_t item : c.shown) EXPECT_TRUE(Shown(item)) << item;
    for (int16_t item : c.hidden) EXPECT_FALSE(Shown(item)) << item;
    for (int16_t item : c.enabled) EXPECT_TRUE(Enabled(item)) << item;
    for (int16_t item : c.disabled) EXPECT_FALSE(Enabled(item)) << item;
    form->HitCancel();
    form = nullptr;
  }
}

// Coming to a panel can make its items visible again, so hiding them once at the open would not be
// enough. Panels 1 and 2 are each visited twice, and the three items are looked at while panel 2
// is in front. Kind 8 shows that they do appear where they are allowed.
TEST_F(DocumentPreferences, TheStandardKindHidesTheQuotesSeriesOnEveryVisitToItsPanel) {
  const std::vector<std::pair<int16_t, int16_t>> panelItems = {{2, 61}, {2, 64}, {2, 67}};
  for (int16_t kind : {4, 8}) {
    SCOPED_TRACE(kind);
    SetJobs(kind, false, true);
    ASSERT_TRUE(Open());
    for (int16_t panel : {1, 2, 1, 2}) {
      form->SelectTab(1, panel);
      form->ItemHit(1);
      for (auto [on, item] : panelItems)
        if (on == panel) {
          EXPECT_EQ(Shown(item), kind != 4) << item;
        }
    }
    form->HitCancel();
    form = nullptr;
  }
}

// The options whose value no part of the program reads: their item, its panel and where the
// value lies, each given a value no check box or radio would write.
struct KeptOption {
  int16_t item, panel;
  int section;
  uint16_t offset;
};
// A row reads item, panel, section, offset. {91, 4, 2, 2} is item 91 on panel 4, a 16-bit number
// at offset 2 of section 2; the rows for sections 4 and 5 are single bytes. The test below relies
// on that difference when it fills them.
const KeptOption kKept[] = {
    {4, 1, 4, 6},     {5, 1, 4, 4},     {6, 1, 4, 24},    {8, 1, 4, 73},    {9, 1, 4, 74},    {10, 1, 4, 34},
    {11, 1, 4, 35},   {12, 1, 4, 39},   {13, 1, 4, 40},   {18, 1, 4, 59},   {20, 1, 4, 60},   {21, 1, 4, 144},
    {23, 1, 4, 158},  {33, 2, 4, 27},   {34, 2, 4, 25},   {35, 2, 4, 26},   {36, 2, 4, 31},   {37, 2, 4, 32},
    {38, 2, 4, 33},   {46, 2, 4, 61},   {47, 2, 4, 62},   {54, 2, 4, 65},   {55, 2, 4, 66},   {57, 2, 4, 64},
    {62, 2, 4, 44},   {63, 2, 4, 42},   {65, 2, 4, 177},  {70, 2, 4, 18},   {71, 2, 4, 30},   {72, 2, 4, 63},
    {76, 3, 4, 20},   {79, 3, 4, 21},   {80, 3, 4, 22},   {89, 4, 4, 1},    {91, 4, 2, 2},    {100, 4, 4, 10},
    {105, 4, 4, 136}, {127, 5, 4, 148}, {128, 6, 4, 157}, {129, 6, 5, 34},  {155, 8, 4, 11},  {159, 8, 4, 82},
    {166, 8, 4, 99},  {178, 9, 4, 161},
};

TEST_F(DocumentPreferences, OptionsNoPartReadsStayHiddenOnEveryPanelAndKeepTheirValuesThroughAnAcceptedWindow) {
  for (int16_t kind : {4, 8}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    SetJobs(kind, false, true);
    // Starts above the 0 and 1 a check box writes and grows by one for each byte, so the 43 bytes
    // hold 2 to 44, all different. A value that was normalised or exchanged with another would
    // show in the comparison.
    uint8_t value = 2;
    for (const KeptOption& kept : kKept) {
      if (kept.section == 2)
        gGlobals.SetShort(2, kept.offset, -3);
      else
        gGlobals.SetByte(kept.section, kept.offset, value++);
    }
    // Accepted on panel 9, with the shortest code padding and the currency symbol before the
    // amount stored as the window stores them, nothing else may change.
    gGlobals.SetShort(2, 30, 9);
    // A smaller padding would be raised to 5 on acceptance and look like a change.
    gGlobals.SetByte(5, 28, 5);
    gGlobals.SetByte(5, 30, 1);
    gGlobals.SectionsToModel();
    std::vector<unsigned char> before = Sections();
    ASSERT_TRUE(Open());
    // Goes through all nine panels, then back to some of them, since an item hidden on the first
    // visit could return on a later one. The round must end on 9, the panel stored above, or
    // accepting would change that number.
    for (int16_t panel : {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 6, 8, 9}) {
      SCOPED_TRACE(panel);
      form->SelectTab(1, panel);
      form->ItemHit(1);
      for (const KeptOption& kept : kKept) EXPECT_FALSE(Shown(kept.item)) << kept.item;
      for (int16_t item : {19, 130, 131, 151, 152, 153, 154, 182, 183}) EXPECT_FALSE(Shown(item)) << item;
      // A panel with nothing else to show says why; the others do not.
      EXPECT_EQ(Shown(16), panel == 1);
      EXPECT_EQ(Shown(132), panel == 6);
      EXPECT_EQ(Shown(7), panel == 8 && kind == 4);
    }
    ASSERT_TRUE(Accept());
    EXPECT_EQ(Sections(), before);
  }
}

// A record of the open document with the texts given by field.
void AddRecord(int16_t table, std::initializer_list<std::pair<int16_t, const char*>> texts) {
  // The record works on the selection it is given, so the selection is made first and disposed of
  // last. Nothing is stored until Write.
  CSelection* selection = CSelection::New(table, "");
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(selection);
  record->New();
  for (const auto& [field, text] : texts) record->SetText(field, std::string_view(text));
  record->Write();
  record->Dispose();
  selection->Dispose();
}

// The Lists records as list and item, in record order.
std::vector<std::pair<std::string, std::string>> ListRecords() {
  std::vector<std::pair<std::string, std::string>> found;
  CSelection* selection = CSelection::New(kListsFile, "");
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    // NextRecord only moves the selection; the fields are those of the current record after this
    // Read.
    record->Read();
    Str255 list, item;
    record->GetText(4, list);
    record->GetText(5, item);
    found.emplace_back(PToStd(list), PToStd(item));
  }
  record->Dispose();
  selection->Dispose();
  return found;
}

// Each case clicks one box in a document whose data may forbid the change, and checks the box, the
// message and the byte stored on acceptance. Serial numbers and locations are also tried against
// each other's data: a record with only a location must not keep serial tracking on, nor the other
// way round.
TEST_F(DocumentPreferences, CurrencySerialAndLocationChangesTheDataForbidsAreUndoneWithTheReason) {
  enum Data { kNothing, kStocktake, kSerial, kLocation, kForeignAccount };
  struct Case {
    int16_t item;
    bool from;  // the box before the click; the click turns it over
    Data data;
    bool after;
    const char* reason;  // a coach tip, or for 168 the alert's title; null for none
  };
  const char* serialsLeft = "There are tracked serials in stock. You must journal them out of stock before you "
                            "can turn off ";
  // The cases below keep pointers into these two strings, so both must live as long as the table.
  const std::string serialsOff = std::string(serialsLeft) + "serial number tracking";
  const std::string locationsOff = std::string(serialsLeft) + "location tracking";
  const Case cases[] = {
      {179, false, kStocktake, false,
       "Stocktake is active. Please complete the stocktake before turning on serial number tracking."},
      {179, false, kNothing, true, nullptr},
      {179, true, kSerial, true, serialsOff.c_str()},
      {179, true, kLocation, false, nullptr},
      {180, false, kStocktake, false,
       "Stocktake mode is active. Please complete the stocktake before turning on location tracking."},
      {180, true, kStocktake, true,
       "Stocktake mode is active. Please complete the stocktake before turning off location tracking."},
      {180, true, kLocation, true, locationsOff.c_str()},
      {180, true, kSerial, false, nullptr},
      {168, true, kForeignAccount, true, "Multicurrency support cannot be turned off"},
      {168, true, kNothing, false, nullptr},
      {168, false, kForeignAccount, true, nullptr},
  };
  // In the order multicurrency (168), serial numbers (179), locations (180), which is how the line
  // in the loop picks from it.
  const uint16_t offsets[] = {151, 163, 162};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " from " << c.from << " data " << c.data);
    // A fresh document each time: the records of one case must not answer for the next.
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    uint16_t offset = offsets[c.item == 168 ? 0 : c.item == 179 ? 1 : 2];
    gGlobals.SetByte(4, offset, c.from);
    // The byte that marks a stocktake as active; it is written in each case, so it is 0 in the
    // others.
    gGlobals.SetByte(4, 159, c.data == kStocktake);
    gGlobals.SectionsToModel();
    if (c.data == kSerial) AddRecord(kInventoryFile, {{6, "SN-0001"}});
    if (c.data == kLocation) AddRecord(kInventoryFile, {{5, "BACK"}});
    if (c.data == kForeignAccount) AddRecord(kAccountFile, {{4, "1-1010"}, {CAccount::kCurrency, "USD"}});
    tips.clear();
    size_t alerts = Alerts().size();
    ASSERT_TRUE(Open());
    ASSERT_EQ(form->IsSet(c.item), c.from);
    form->SetCheck(c.item, !c.from);
    // The box is already turned over when the window reacts; a forbidden change is undone by
    // turning it back.
    form->ItemHit(c.item);
    EXPECT_EQ(form->IsSet(c.item), c.after);
    if (c.item == 168) {
      EXPECT_TRUE(tips.empty());
      ASSERT_EQ(Alerts().size(), alerts + (c.reason ? 1 : 0));
      if (c.reason) {
        EXPECT_EQ(Alerts().back().messageText, c.reason);
        EXPECT_EQ(Alerts().back().informativeText, "You have accounts in foreign currencies");
      }
    } else {
      EXPECT_EQ(Alerts().size(), alerts);
      EXPECT_EQ(tips, c.reason ? std::vector<std::string>{c.reason} : std::vector<std::string>{});
    }
    ASSERT_TRUE(Accept());
    // A refused change leaves the old value in the document, and the window can still be accepted.
    EXPECT_EQ(gGlobals.Byte(4, offset), c.after);
  }
}

// Three parts: an empty Lists file gets the registration and a first blank entry, once; a list
// with items gets the registration alone; and a killed session brings its records back from the
// journal.
TEST_F(DocumentPreferences, LocationTrackingRegistersTheStockLocationsListOnceAndTheJournalKeepsIt) {
  using Lists = std::vector<std::pair<std::string, std::string>>;
  ASSERT_TRUE(ListRecords().empty());
  ASSERT_TRUE(Open());
  form->SetCheck(180, true);
  form->ItemHit(180);
  const Lists registered = {{"Lists", "Stock Locations"}, {"Stock Locations", ""}};
  // The records are there right after the click, before the window is accepted.
  EXPECT_EQ(ListRecords(), registered);
  EXPECT_TRUE(DocumentIsDirty());
  // Off and on again: nothing more.
  form->SetCheck(180, false);
  form->ItemHit(180);
  form->SetCheck(180, true);
  form->ItemHit(180);
  EXPECT_EQ(ListRecords(), registered);
  ASSERT_TRUE(Accept());
  EXPECT_EQ(gGlobals.Byte(4, 162), 1);

  // A list that already has items gets only its registration.
  ASSERT_NO_FATAL_FAILURE(NewDocument());
  AddRecord(kListsFile, {{4, "Stock Locations"}, {5, "BACK"}});
  ASSERT_TRUE(Open());
  form->SetCheck(180, true);
  form->ItemHit(180);
  EXPECT_EQ(ListRecords(), (Lists{{"Stock Locations", "BACK"}, {"Lists", "Stock Locations"}}));
  form->HitCancel();
  form = nullptr;

  // The records reach the journal at once: a session killed before the window closes
  // brings them back.
  document.reset();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AppJournalDocument crashing(path);
    // The exit codes tell the parent how far the child came: 4 for the document, 1 for the window,
    // 3 if it outlived the kill. _exit keeps the child from running the test program's own
    // clean-up.
    if (!crashing.Open() || !gSession->SessionBegin()) _exit(4);
    auto* made = new CXPreferences;
    if (!made->IForm(CXPreferences::kForm, nullptr, nullptr)) _exit(1);
    made->SetCheck(180, true);
    made->ItemHit(180);
    // SIGKILL cannot be caught, so no destructor or close gets to write anything: what comes back
    // later was already in the journal.
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  AppJournalDocument after(path);
  ASSERT_TRUE(after.Open());
  // The file itself has none of the records yet. They appear only once the journal is replayed, so
  // the last check does prove the replay.
  EXPECT_TRUE(ListRecords().empty());
  ASSERT_EQ(gSession->DoServerAutoRestore(), kRestoreReplayed);
  EXPECT_EQ(ListRecords(), registered);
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
  // Taken after the write and while the selection still stands on the new record.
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
// Grants the lock on each record but one. It is given only the selection and the record number, so
// the test names the refused record through the global; -1 stands for none.
bool RefuseOneRecord(const CSelection*, int32_t record) { return record != gRefusedRecord; }

// Customer type 2 makes a debtor, type 1 does not, so S1 must keep its 7 days throughout. D1 comes
// before D2, the one to be locked, so that a write has already been made when the refusal comes.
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

  // The answer is queued before the click, because the question is asked and answered inside
  // ItemHit.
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
  // Put back before the assertions, since a failed one leaves the test and would let the refusal
  // reach later tests.
  SetLockGrant(kept);
  // One question from the first click, then a second question and the refusal.
  ASSERT_EQ(Alerts().size(), 3u);
  EXPECT_EQ(Alerts().back().messageText, "Can't update Names");
  EXPECT_EQ(Alerts().back().informativeText,
            "Another user has exclusive write access to one or more Name records");
  EXPECT_EQ(NameTerms(), untouched);

  alerts.QueueAnswer(0);
  form->ItemHit(95);
  EXPECT_EQ(Alerts().size(), 4u);
  // Radio 85 with 30 days is stored as -30, the same sign rule as for the document's own terms.
  EXPECT_EQ(NameTerms(), (Terms{{"D1", -30}, {"S1", 7}, {"D2", -30}}));
  EXPECT_TRUE(DocumentIsDirty());
}

TEST_F(DocumentPreferences, ApplyToAllAndOKAreDimmedInAReadOnlyDocument) {
  // Set before the window opens, as the state of its buttons is read straight after the open, with
  // no click between. Item 95 is Apply to All and item 2 is OK.
  gIFS->SetReadOnly(true);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(form->GetPane(95, 0)->IsEnabled());
  EXPECT_FALSE(form->GetPane(2, 0)->IsEnabled());
  gIFS->SetReadOnly(false);
}

}  // namespace

}  // namespace docpreferences_test
