// The job window over the sample company, headless: its template at both sizes, the layers
// of its tabs, validity and buttons, the job series number and its return, the pricing
// basis held while it switches, the status and its end date, dates as typed, the codes the
// window uses, and closing a changed window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/tablefile.h"
#include "foundation/core/dates.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "lists/checks/checks_fixture.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "model/business/jobs.h"
#include "model/document/docsettings.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "setup/jobs/jobform.h"
#include "support/fieldlengths.h"
#include "support/pstr.h"

namespace jobform_test {

using F = CJobForm;
using qs_test::P;

// Drives the job window over a real job table and checks both the live form and the record it
// leaves behind. A test opens the form on a new or an existing job, acts through helpers that
// imitate typing, menu choices and button presses, and then reads the saved job back from the
// table into this plain copy. Extended job costing, the on-the-fly flag and the newest job code
// are globals that the form works from, so they are set before the form is opened and reset after
// each test. OK and Cancel can dispose of the form, so the fixture watches for its disposal before
// it touches the pointer again.
struct StoredJob {
  bool found = false;
  std::string client, status;
  double markup = 0, quote = 0;
  int16_t flags = 0;
  tDate endDate = 0;
};

// Owns at most one open form. Extended costing is on and a default WIP account is set, so a new
// job can become valid once it has a client; tests of the small window turn the setting off before
// Open.
class JobWindow : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallJobForm();
    gNewestJob[0] = 0;
    gOTFJob = false;
    gDickedWithStatus = false;
    DocSettings().extendedJobCosting = true;
    StdToP("1200", DocSettings().defaultWIPAccount);
  }
  void TearDown() override {
    CloseForm();
    gOTFJob = false;
    gNewestJob[0] = 0;
    DocSettings().extendedJobCosting = false;
    ChecksFixture::TearDown();
  }

  // Opens the window on the job with this code, or on a new job when the code is empty. Any
  // earlier form is closed first. Returns null when IForm refuses, so callers assert on the result
  // before using it.
  F* Open(const std::string& code) {
    CloseForm();
    CSelection* selection = CSelection::New(kJobFile, "job window");
    // A leftover code must not be proposed for an ordinary new job. With gOTFJob set it is kept,
    // because there it is the code the window should propose.
    if (code.empty() && !gOTFJob) gNewestJob[0] = 0;  // as the list's New does
    if (code.empty()) {
      // An empty selection is what makes the window start a new job.
      selection->ClearSelection();
    } else {
      selection->Search(kSearchNew, CJob::kCode, kRelEqual, P(code).data());
      EXPECT_EQ(selection->RecordsInSelection(), 1) << code;
      selection->FirstRecord();
    }
    form = new F;
    form->selection = selection;
    auto* job = new CJob;
    job->IRecord(selection);
    form->record = job;
    // Watching starts before IForm, so that the fixture can tell from then on whether the form
    // still exists.
    DetectDisposal(form);
    if (!form->IForm(F::kForm, selection, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  // The form may already have disposed of itself after OK or Cancel. Dispose is called only if it
  // has not, and the watch is dropped in both cases, so calling this twice does no harm.
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  // True only while the fixture still holds the pointer of a form that has disposed of itself;
  // after CloseForm the pointer is null and this is false.
  bool Gone() const { return form && Disposed(form); }
  // Imitates a user who fills a field and leaves it: the text is set, the field marked as changed,
  // the hit reported, and the exit check run with gTabbed as asked. Returns what the exit check
  // answers, so false means that the field refused to be left. gTabbed is cleared afterwards so
  // that it does not reach later calls.
  bool Type(int16_t item, const std::string& text, bool tabbed = true) {
    form->SetFieldString(item, text);
    if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
    form->ItemHit(item);
    gTabbed = tabbed;
    const bool left = form->ExitTextField(item);
    gTabbed = false;
    return left;
  }
  // Selecting the entry only changes the menu; the hit afterwards is what lets the form react to
  // it, as ShowTab does for tabs.
  void Choose(int16_t menu, int16_t entry) {
    form->SelectMenuItem(menu, entry);
    form->ItemHit(menu);
  }
  void ShowTab(int16_t tab) {
    form->SelectTab(F::kTabs, tab);
    form->ItemHit(F::kTabs);
  }
  // The window closes only when the save is accepted, so its disposal is the answer.
  bool OK() {
    form->ItemHit(F::kOK);
    return Gone();
  }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }
  bool Shown(int16_t item) {
    // The entries list is reached through the form and may not exist yet; a missing list counts as
    // hidden.
    if (item == F::kEntries) return form->EntriesList() && form->EntriesList()->IsVisible();
    return form->GetPane(item)->IsVisible();
  }
  std::string Code() { return form->GetFieldString(F::kCode); }

  // Reads the job from the table by walking all of it, so nothing the form still holds can colour
  // the answer. With no match, found stays false and the other members keep their defaults. The
  // code is compared exactly, including case.
  static StoredJob Stored(const std::string& code) {
    StoredJob s;
    qs_test::Walk<CJob>(kJobFile, [&](CJob& j, CSelection&) {
      Str255 text;
      j.RCode(text);
      if (PToStd(text) != code) return;
      s.found = true;
      j.RClient(text), s.client = PToStd(text);
      const uint16_t status = j.RStatus();
      // The status packs two letters into one number, the first in the high byte: 'Q' comes from
      // the shift and 'U' from the mask, giving "QU".
      s.status = {char(status >> 8), char(status & 0xFF)};
      s.markup = j.GetDouble(CJob::kMarkup);
      s.quote = j.RQuote();
      s.flags = j.GetShort(CJob::kFlags);
      s.endDate = j.REndDate();
    });
    return s;
  }
  // Checks the form as it now stands, with its current tab and size, where TemplateLayout checks
  // the template alone. A template that can't be read gives one fault, so a comparison with an
  // empty list fails instead of passing unnoticed.
  std::vector<std::string> LayoutFaults() {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, F::kForm);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(BuiltFormLayout(*form, formTemplate));
  }
  void Png(const std::string& name) {
    EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }

  F* form = nullptr;
};

TEST_F(JobWindow, TheTemplateAndEachTabAtBothSizesPassTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, F::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  for (uint16_t status : {kEntryPending, kEntryProcessed, kEntryProcessed})
    qs_test::AddRecord<CJobEntry>(kJobSheetFile, [&](CJobEntry& e) {
      e.WJob(P("J1").data());
      e.SetTwoLetter(CJobEntry::kStatus, status);
    });
  // An entry of another job, which must not add to the rows counted for J1 below.
  qs_test::AddRecord<CJobEntry>(kJobSheetFile, [&](CJobEntry& e) { e.WJob(P("J2").data()); });
  ASSERT_NE(Open("J1"), nullptr);
  Type(F::kClient, "ACME");
  for (int16_t tab = 1; tab <= 5; ++tab) {
    ShowTab(tab);
    EXPECT_EQ(LayoutFaults(), std::vector<std::string>{}) << "tab " << tab;
    Png("job-tab" + std::to_string(tab));
  }
  // Tab 1 shows the details, tab 2 the comment, tabs 3 to 5 the entries alone.
  ShowTab(1);
  EXPECT_TRUE(Shown(F::kWIPAccount));
  EXPECT_FALSE(Shown(F::kComment));
  EXPECT_FALSE(Shown(F::kEntries));
  ShowTab(2);
  EXPECT_TRUE(Shown(F::kComment));
  EXPECT_FALSE(Shown(F::kWIPAccount));
  // Tabs 3 to 5: the job's own entries of each status.
  const int32_t rowsOfTab[] = {1, 2, 0};
  for (int16_t tab = 3; tab <= 5; ++tab) {
    ShowTab(tab);
    ASSERT_NE(form->EntriesList(), nullptr);
    EXPECT_EQ(form->EntriesList()->list->rows, rowsOfTab[tab - 3]) << "tab " << tab;
  }
  ShowTab(3);
  EXPECT_TRUE(Shown(F::kEntries));
  EXPECT_FALSE(Shown(F::kComment));
  EXPECT_FALSE(Shown(F::kPercentSign));

  // Without extended job costing: the small window, no tabs, status or entries.
  DocSettings().extendedJobCosting = false;
  // The setting was switched off first and the form is opened anew, as the window takes its size
  // and its panes from it.
  ASSERT_NE(Open(""), nullptr);
  EXPECT_FALSE(form->Extended());
  for (int16_t item : {F::kTabs, F::kStatus, F::kEntries, F::kWIPAccount, F::kComment})
    EXPECT_FALSE(Shown(item)) << item;
  LongRect interior;
  form->window->GetInterior(interior);
  EXPECT_EQ(interior.bottom - interior.top, 200);
  EXPECT_EQ(LayoutFaults(), std::vector<std::string>{});
  Png("job-plain");
}

TEST_F(JobWindow, TheFieldsTakeTheLengthsTheJobKeeps) {
  ASSERT_NE(Open(""), nullptr);
  // Code, description, client, comment, the categories, project, manager, WIP account,
  // order number, contact, phone and the eight custom fields.
  EXPECT_EQ(qs_test::ExpectEditLengthsFollowTheSchema(*form, F::kForm, kJobFile, "job"), 22);
}

TEST_F(JobWindow, WithoutExtendedCostingTheHiddenStatusIsStillSaved) {
  DocSettings().extendedJobCosting = false;
  ASSERT_NE(Open(""), nullptr);
  const std::string code = Code();
  Type(F::kClient, "ACME");
  EXPECT_TRUE(Enabled(F::kOK));  // no WIP account asked for
  ASSERT_TRUE(OK());
  // The status menu is hidden here, yet a new job must not be saved with a blank status.
  EXPECT_EQ(Stored(code).status, "QU");
  // An existing completed job keeps its status through a save.
  ASSERT_NE(Open("J2"), nullptr);
  Type(F::kClient, "CORA");
  Type(F::kDescription, "Cafe fit-out");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored("J2").status, "CO");
}

TEST_F(JobWindow, ValidityNeedsCodeClientAndWithExtendedCostingAWIPAccount) {
  struct Case {
    const char* code;
    const char* client;
    const char* wip;
    bool extended;
    bool valid;
  };
  // Each refused row differs from a valid one in a single point: no code, no client, no WIP
  // account while extended costing needs one, or a code that J2 already has.
  const Case cases[] = {
      {"JX", "ACME", "1200", true, true},   {"", "ACME", "1200", true, false},
      {"JX", "", "1200", true, false},      {"JX", "ACME", "", true, false},
      {"JX", "ACME", "", false, true},      {"J2", "ACME", "1200", true, false},  // a code in use
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + "/" + c.client + "/" + c.wip + (c.extended ? " extended" : ""));
    DocSettings().extendedJobCosting = c.extended;
    ASSERT_NE(Open(""), nullptr);
    // The fields are set without being left, so no exit check steps in and ValidityCheck alone
    // decides whether OK is enabled.
    form->SetFieldString(F::kCode, c.code);
    form->SetFieldString(F::kClient, c.client);
    form->SetFieldString(F::kWIPAccount, c.wip);
    form->ValidityCheck();
    EXPECT_EQ(Enabled(F::kOK), c.valid);
  }
  // A typed code of another job is refused on leaving the field with alert 6.
  DocSettings().extendedJobCosting = true;
  ASSERT_NE(Open("J1"), nullptr);
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(Type(F::kCode, "J2"));
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown().back().messageText.find("J2"), std::string::npos);
  EXPECT_TRUE(Type(F::kCode, "j1"));  // its own code, in any case
}

// With a series standing at 1, the test runs like this: 1 is drawn, cancelled, drawn again and
// saved; 2 is drawn and saved through Next; 3 is drawn by the same window, cancelled, and drawn
// again by a new one. A number therefore returns to the series only while no job has taken it.
TEST_F(JobWindow, ANewJobTakesTheSeriesNumberWhichCancelGivesBackButNotOnceSaved) {
  ASSERT_NE(Open(""), nullptr);
  const std::string first = Code();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(form->DrawnNumber(), first);
  form->HitCancel();
  ASSERT_TRUE(Gone());
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(Code(), first);  // given back, drawn again
  Type(F::kClient, "ACME");
  ASSERT_TRUE(OK());
  EXPECT_TRUE(Stored(first).found);
  ASSERT_NE(Open(""), nullptr);
  const std::string second = Code();
  EXPECT_NE(second, first);
  // Saved through Next: the window goes on to a new job with the next number; cancelling
  // that gives back only the number no job took.
  Type(F::kClient, "CORA");
  // Next saves and keeps the window, so the same form must now hold a fresh job with a newly drawn
  // number.
  form->ItemHit(F::kNext);
  ASSERT_FALSE(Gone());
  EXPECT_TRUE(Stored(second).found);
  const std::string third = Code();
  EXPECT_NE(third, second);
  form->HitCancel();
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(Code(), third);
  form->HitCancel();
}

TEST_F(JobWindow, ClosingAChangedWindowAsksAndDontSaveGivesTheNumberBack) {
  ASSERT_NE(Open(""), nullptr);
  const std::string number = Code();
  Type(F::kClient, "ACME");
  Type(F::kDescription, "Shop sign");
  platform::HeadlessAlerts::Instance().Reset();
  // The answer is queued before the close, because the alert is raised and answered inside
  // CloseWind.
  platform::HeadlessAlerts::Instance().QueueAnswer(2);  // Don't Save
  form->CloseWind(form->window);
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown().front().messageText.find("save the changes"), std::string::npos);
  // Makes sure the window is closed before the next one draws a number, whether or not CloseWind
  // has already disposed of it.
  if (!Gone()) form->Close(false);
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(Code(), number);
}

TEST_F(JobWindow, ChoosingAStatusFillsOnlyAnEmptyEndDate) {
  ASSERT_NE(Open(""), nullptr);
  // The date is cleared first, so that the date found after the choice can only come from choosing
  // the status.
  form->SetFieldString(F::kEndDate, "");
  Choose(F::kStatus, 2);
  EXPECT_TRUE(gDickedWithStatus);
  EXPECT_EQ(form->GetDate(F::kEndDate), CurrentDate());
  const tDate set = MakeDate(1, 7, 2026);
  // With a date already there, the next choice must leave it alone; this same date is expected in
  // the saved job.
  form->SetDate(F::kEndDate, set);
  Choose(F::kStatus, 3);
  EXPECT_EQ(form->GetDate(F::kEndDate), set);
  Type(F::kClient, "ACME");
  const std::string code = Code();
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored(code).status, "CO");
  EXPECT_EQ(Stored(code).endDate, set);
}

// Markup 25 and quote 900 share one amount field. Each switch has to put the other amount aside
// and bring back its own, so 25 and 900 both reappear before the save. The job then keeps 900 as
// its quote, while the markup is written as 0.
TEST_F(JobWindow, TheBasisSwitchesKeepBothAmountsAndTheSaveKeepsOnlyTheChosen) {
  ASSERT_NE(Open(""), nullptr);
  Type(F::kClient, "ACME");
  Choose(F::kBasis, F::kMarkupEntry);
  Type(F::kAmount, "25");
  Choose(F::kBasis, F::kQuoteEntry);
  EXPECT_FALSE(Shown(F::kPercentSign));
  Type(F::kAmount, "900");
  Choose(F::kBasis, F::kMarkupEntry);
  EXPECT_EQ(form->GetFloat(F::kAmount), 25);
  EXPECT_TRUE(Shown(F::kPercentSign));
  Choose(F::kBasis, F::kQuoteEntry);
  EXPECT_EQ(form->GetFloat(F::kAmount), 900);
  const std::string code = Code();
  ASSERT_TRUE(OK());
  StoredJob saved = Stored(code);
  EXPECT_EQ(saved.quote, 900);
  EXPECT_EQ(saved.markup, 0);
  // Only the two basis flags are compared, whatever else the flags hold; exactly one of them may
  // be set.
  EXPECT_EQ(saved.flags & (F::kFlagMarkup | F::kFlagQuote), F::kFlagQuote);
  // On the quoted job a markup typed after switching survives switching back and forth.
  ASSERT_NE(Open(code), nullptr);
  Choose(F::kBasis, F::kMarkupEntry);
  Type(F::kAmount, "30");
  Choose(F::kBasis, F::kQuoteEntry);
  EXPECT_EQ(form->GetFloat(F::kAmount), 900);
  Choose(F::kBasis, F::kMarkupEntry);
  EXPECT_EQ(form->GetFloat(F::kAmount), 30);
  ASSERT_TRUE(OK());
  saved = Stored(code);
  // The basis shown at the time of OK decides: the quote of 900 that was saved before is now
  // cleared in favour of the markup of 30.
  EXPECT_EQ(saved.markup, 30);
  EXPECT_EQ(saved.quote, 0);
  EXPECT_EQ(saved.flags & (F::kFlagMarkup | F::kFlagQuote), F::kFlagMarkup);
}

TEST_F(JobWindow, OnTheFlyTheTypedCodeIsProposedWithOKTheDefaultAndNoNumberDrawn) {
  // Both globals must be set before Open, which leaves the newest code in place only when gOTFJob
  // is on.
  gOTFJob = true;
  StdToP("SIGNS", gNewestJob);
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(Code(), "SIGNS");
  // The code came from the user, so there is no series number to give back if the window is
  // cancelled.
  EXPECT_EQ(form->DrawnNumber(), "");
  Type(F::kClient, "ACME");
  EXPECT_TRUE(Enabled(F::kOK));
  // The window was opened to supply one job, so it offers OK but no way to move on to another.
  EXPECT_FALSE(Enabled(F::kNext));
  EXPECT_FALSE(Enabled(F::kPrevious));
  EXPECT_EQ(form->defaultItem, F::kOK);
}

TEST_F(JobWindow, DatesAreTakenAsTypedOnLeavingTheirFields) {
  ASSERT_NE(Open(""), nullptr);
  for (int16_t item : {F::kStartDate, F::kTargetDate, F::kEndDate}) {
    SCOPED_TRACE(item);
    // February has no 31st, so a field that checked the date or rewrote it would either refuse to
    // be left or show another text.
    EXPECT_TRUE(Type(item, "31/02/2026"));
    EXPECT_EQ(form->GetFieldString(item), "31/02/2026");
  }
}

TEST_F(JobWindow, CodeUsedInRecordAnswersForTheClientProjectAndOwnCode) {
  ASSERT_NE(Open("J1"), nullptr);
  form->SetFieldString(F::kClient, "ACME");
  form->SetFieldString(F::kProject, "J2");
  struct Case {
    int16_t table;
    const char* code;
    bool used;
  };
  // A code counts only in its own table: ACME is used as a name but not as a product. Case is
  // ignored, and J1 counts because it is the code of the open job itself.
  const Case cases[] = {{kNameFile, "ACME", true}, {kNameFile, "acme", true}, {kNameFile, "CORA", false},
                        {kJobFile, "J2", true},    {kJobFile, "J1", true},    {kJobFile, "J9", false},
                        {kProductFile, "ACME", false}};
  for (const Case& c : cases) EXPECT_EQ(form->CodeUsedInRecord(c.table, P(c.code).data()), c.used) << c.code;
  form->readOnly = 1;
  // The same question was answered with true above; a read-only window claims no codes.
  EXPECT_FALSE(form->CodeUsedInRecord(kNameFile, P("ACME").data()));
}

}  // namespace jobform_test
