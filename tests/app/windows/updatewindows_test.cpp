// The update windows on their built-in templates with the program's own item makers: the
// schedule the settings window stores, ticking files in the list and what that enables,
// the rows shown, addresses opened from a description, and the change log's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "app/network/updatecheck.h"
#include "app/network/updateinstall.h"
#include "app/windows/updatewindows.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/webview.h"
#include "app/shell_fixture.h"
#include "app/update_support.h"

namespace {

using qs_test::AppTest;

// Drives the update forms through one fixture: Open builds a form over a record, the test changes
// a control and calls ItemHit or clicks the file list, then reads back the global settings, the
// file flags and the panes. The member form is the one currently open, shared by Open, Text and
// TearDown, so a test that opens several must dispose and clear it between them. UpdateList builds
// on this with a parsed three-file document whose flags are set anew each time its list is opened.
// The remaining tests cover the change log address and the hooks through which the update check
// reaches these windows.
class UpdateWindows : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The forms are built from this table, so it has to be in place before a test calls Open.
    gFormTemplateTable = kBuiltInFormTemplates;
  }
  void TearDown() override {
    // Disposes the form a test left open while the application fixture still stands. A test that
    // closes its own form must set the pointer to null, or it would be disposed a second time
    // here.
    if (form) form->Dispose();
    form = nullptr;
    AppTest::TearDown();
  }

  // Makes a form from its own template number, Form::kForm, over the given record, which may be
  // null. It returns null when IForm refuses, so callers assert on the result before using it. The
  // member form changes only on success.
  template <class Form>
  Form* Open(CObject* record) {
    auto* made = new Form;
    if (!made->IForm(Form::kForm, record, nullptr)) return nullptr;
    form = made;
    return made;
  }
  // Reads an item of the form last opened, so a form must be open. A Str255 holds at most 255
  // characters, hence the limit passed along.
  std::string Text(int16_t item) {
    Str255 text;
    form->GetTextString(item, text, 255);
    return PToStd(text);
  }
  // Builds the expected date with the program's own formatter, or ShortDate when there is none, so
  // the checks do not depend on one fixed date style.
  static std::string DateText(tDate date) {
    Str255 text;
    if (gFormat) gFormat->FmtDtoP(1, date, text);
    else ShortDate(date, text);
    return PToStd(text);
  }

  CForm* form = nullptr;
  // Lives as long as one test; what it caught is read through the static Opened().
  qs_test::AddressRecorder recorder_;
};

TEST_F(UpdateWindows, TheSettingsWindowSelectsAndStoresThePeriod) {
  struct Case {
    int8_t period;
    bool automatic;
    int16_t selected;  // popup item when the window opens
    int8_t stored;     // the period once the window has opened
  };
  // A period below 1 becomes 1 whether or not checking is automatic. Rounding to a period the
  // popup offers happens on opening only when it is automatic: 14 then selects item 3 and is
  // stored as 30, while with automatic off item 3 is still selected but 14 stays stored.
  const Case cases[] = {
      {-3, true, 1, 1}, {0, true, 1, 1},  {1, true, 1, 1},   {7, true, 2, 7},
      {14, true, 3, 30}, {30, true, 3, 30}, {0, false, 1, 1}, {14, false, 3, 14},
  };
  for (const Case& c : cases) {
    gGlobals.app.softwareUpdatePeriodicity = c.period;
    gGlobals.app.softwareUpdateAuto = c.automatic;
    // A marker value: it must be replaced when checking is automatic and survive untouched when it
    // is not.
    gGlobals.app.softwareUpdateNextCheck = 12345;
    auto* setup = Open<CSoftwareUpdateSetup>(nullptr);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->SelectedMenuItem(CSoftwareUpdateSetup::kPeriodItem), c.selected) << int(c.period);
    EXPECT_EQ(gGlobals.app.softwareUpdatePeriodicity, c.stored) << int(c.period);
    EXPECT_EQ(setup->GetPane(CSoftwareUpdateSetup::kPeriodItem)->IsEnabled(), c.automatic);
    EXPECT_FALSE(setup->GetPane(CSoftwareUpdateSetup::kHiddenItem)->IsVisible());
    if (c.automatic) {
      // Dates count seconds, and a day has 86400. The sum uses the corrected period, so an initial
      // 14 puts the next check 30 * 86400 = 2592000 seconds ahead.
      tDate next = CurrentDate() + tDate(c.stored) * 86400;
      EXPECT_EQ(gGlobals.app.softwareUpdateNextCheck, next);
      EXPECT_EQ(Text(CSoftwareUpdateSetup::kNextCheckItem), "Next scheduled check: " + DateText(next));
    } else {
      EXPECT_EQ(gGlobals.app.softwareUpdateNextCheck, 12345u);
      EXPECT_EQ(Text(CSoftwareUpdateSetup::kNextCheckItem), "");
    }
    // The next pass overwrites the pointer in Open, so this form has to be disposed first;
    // clearing it keeps TearDown from touching it again after the last pass.
    form->Dispose();
    form = nullptr;
  }
}

TEST_F(UpdateWindows, TickingAutomaticStoresThePopupsPeriodAndUntickingClearsTheDate) {
  // 14 is not among the popup's periods. Opening with automatic off leaves it alone, so the 30
  // found below can only come from ticking the box.
  gGlobals.app.softwareUpdatePeriodicity = 14;
  gGlobals.app.softwareUpdateAuto = false;
  auto* setup = Open<CSoftwareUpdateSetup>(nullptr);
  ASSERT_NE(setup, nullptr);
  // ItemHit acts on the state the box already has, so the box is set first and the hit reported
  // after it, here and in the other tests.
  setup->SetCheck(CSoftwareUpdateSetup::kAutoItem, true);
  setup->ItemHit(CSoftwareUpdateSetup::kAutoItem);
  EXPECT_TRUE(gGlobals.app.softwareUpdateAuto);
  EXPECT_EQ(gGlobals.app.softwareUpdatePeriodicity, 30);
  EXPECT_EQ(gGlobals.app.softwareUpdateNextCheck, CurrentDate() + 30 * 86400);

  // Item 2 stands for 7 days. While checking is automatic, a new choice is stored at once and the
  // next check is counted again from now, not from the earlier date.
  setup->SelectMenuItem(CSoftwareUpdateSetup::kPeriodItem, 2);
  setup->ItemHit(CSoftwareUpdateSetup::kPeriodItem);
  EXPECT_EQ(gGlobals.app.softwareUpdatePeriodicity, 7);
  EXPECT_EQ(gGlobals.app.softwareUpdateNextCheck, CurrentDate() + 7 * 86400);

  setup->SetCheck(CSoftwareUpdateSetup::kAutoItem, false);
  setup->ItemHit(CSoftwareUpdateSetup::kAutoItem);
  EXPECT_FALSE(gGlobals.app.softwareUpdateAuto);
  EXPECT_FALSE(setup->GetPane(CSoftwareUpdateSetup::kPeriodItem)->IsEnabled());
  EXPECT_EQ(Text(CSoftwareUpdateSetup::kNextCheckItem), "");
  // Cancelling keeps what the window stored.
  setup->HitCancel();
  // Cancelling has closed the window, so the pointer is cleared to keep TearDown from disposing it
  // again.
  form = nullptr;
  EXPECT_FALSE(gGlobals.app.softwareUpdateAuto);
  // Unticking the automatic box left the period alone: the 7 chosen from the popup is still there.
  EXPECT_EQ(gGlobals.app.softwareUpdatePeriodicity, 7);
}

// An update document offering three plug-ins, the last one optional.
constexpr char kThreeFiles[] =
    "<?xml version=\"1.0\"?><software_update>"
    "<newfile name=\"Sales report\" version=\"2.1\" size=\"2048\" local_path=\"~/Plugins/Sales.crep\""
    " description=\"Faster totals. See https://example.test/sales?x=1 for more\"/>"
    "<newfile name=\"Tax tables\" version=\"2024\" size=\"3145728\" local_path=\"~/Plugins/Tax.crep\""
    " description=\"New rates: http://example.test/old and https://example.test/new\"/>"
    "<newfile name=\"Extras\" version=\"1.0\" size=\"10\" local_path=\"~/Plugins/Extras.crep\""
    " description=\"No address here\"/>"
    "</software_update>";

// Adds the parsed reader and the record that leads a form to it. Both are members, so they outlive
// the form, which TearDown disposes before the fixture itself is destroyed.
class UpdateList : public UpdateWindows {
 protected:
  void SetUp() override {
    UpdateWindows::SetUp();
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests can index
    // the three files without checking again.
    ASSERT_TRUE(reader.Parse(kThreeFiles)) << reader.ErrorText();
    ASSERT_EQ(reader.files.size(), 3u);
  }
  // Sets both flags on every file by position, then opens the list. A missing entry counts as
  // false, so leaving out the second argument makes no file optional. Writing all flags matters
  // because the reader is kept between calls and would otherwise carry over the ticks of the
  // previous form.
  CSoftwareUpdateForm* OpenList(std::vector<bool> ticks, std::vector<bool> optional = {}) {
    for (size_t i = 0; i < reader.files.size(); ++i) {
      reader.files[i]->SetInstallFlag(i < ticks.size() && ticks[i]);
      reader.files[i]->SetOptionalFlag(i < optional.size() && optional[i]);
    }
    // The record only points at the reader, so ticks made in the window can be read back from
    // reader.files.
    record.reader = &reader;
    return Open<CSoftwareUpdateForm>(&record);
  }
  // A click on the row's check box, or on its name.
  static void Click(CUpdateFileListPane* list, int32_t row, bool onBox) {
    // Rows count from 1, and a LongPoint gives the vertical coordinate first. Three units inside
    // the box's corner hits the box; 120 across on the same line lands on the name instead.
    LongRect box = list->CheckBoxSquare(row);
    LongPoint point = onBox ? LongPoint{box.top + 3, box.left + 3} : LongPoint{box.top + 3, 120};
    list->DoClick(point, nullptr);
  }
  bool InstallEnabled() { return form->GetPane(CSoftwareUpdateForm::kInstallItem)->IsEnabled(); }

  CSAXSoftwareUpdate reader;
  UpdateReaderRecord record;
};

TEST_F(UpdateList, TheInstallButtonFollowsTheTicks) {
  auto* offer = OpenList({true, false, false});
  ASSERT_NE(offer, nullptr);
  CUpdateFileListPane* list = offer->list;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows, 3);
  // The first row is selected on opening, which is why the first file's description shows before
  // any click.
  EXPECT_EQ(list->selectedRow, 1);
  EXPECT_EQ(list->selectionMode, -16384);
  // No file is optional here, so there is nothing for the show-all box to reveal.
  EXPECT_FALSE(offer->GetPane(CSoftwareUpdateForm::kShowAllItem)->IsVisible());
  EXPECT_EQ(Text(CSoftwareUpdateForm::kDescriptionItem),
            "Faster totals. See https://example.test/sales?x=1 for more");
  EXPECT_TRUE(InstallEnabled());

  // The ticks are the flags expected on all three files after the step. Steps build on each other,
  // each starting from the state the last one left.
  struct Step {
    int32_t row;
    bool onBox;
    std::vector<bool> ticks;
    bool enabled;
  };
  // A click on a box selects the row and flips its tick, so the two clicks on row 2 turn it on and
  // then off. The button is enabled exactly while at least one file is ticked.
  const Step steps[] = {
      {1, true, {false, false, false}, false},  // unticking every file
      {3, false, {false, false, false}, false},  // a click on a name only selects
      {2, true, {false, true, false}, true},
      {2, true, {false, false, false}, false},
      {3, true, {false, false, true}, true},
  };
  for (const Step& step : steps) {
    Click(list, step.row, step.onBox);
    EXPECT_EQ(list->selectedRow, step.row);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(reader.files[i]->GetInstallFlag(), step.ticks[i]) << step.row << " file " << i;
    EXPECT_EQ(InstallEnabled(), step.enabled) << step.row;
  }
  // The last step selected row 3, and the description has followed the selection.
  EXPECT_EQ(Text(CSoftwareUpdateForm::kDescriptionItem), "No address here");
}

TEST_F(UpdateList, TheCellsShowNameVersionAndSize) {
  auto* offer = OpenList({true, true, true});
  ASSERT_NE(offer, nullptr);
  struct Cell {
    int32_t row;
    int16_t column;
    const char* text;
  };
  // 2048 / 1024 gives 2.0 KiB and 3145728 / 1048576 gives 3.0 MiB, while 10 bytes round down to
  // 0.0 KiB. Row 4 is past the end and must give empty text.
  const Cell cells[] = {{1, 1, "Sales report"}, {1, 2, "2.1"},     {1, 3, "2.0 KiB"},
                        {2, 3, "3.0 MiB"},      {3, 3, "0.0 KiB"}, {4, 1, ""}};
  for (const Cell& cell : cells) {
    Str255 text;
    offer->list->GetText(cell.row, cell.column, text);
    EXPECT_EQ(PToStd(text), cell.text) << cell.row << "," << cell.column;
  }
  // The unit changes only above 1048576 bytes: exactly that many still reads 1024.0 KiB, and one
  // byte more reads 1.0 MiB.
  EXPECT_EQ(SizeColumnText(1048576), "1024.0 KiB");
  EXPECT_EQ(SizeColumnText(1048577), "1.0 MiB");
}

TEST_F(UpdateList, TrailingOptionalFilesHideUntilShowAll) {
  struct Case {
    std::vector<bool> optional;
    int32_t rows;
  };
  // Only an unbroken run of optional files at the end is hidden. With the last two optional one
  // row is left; with only the first optional all three stay, because a required file follows it.
  const Case cases[] = {
      {{false, false, true}, 2}, {{false, true, true}, 1}, {{true, false, false}, 3},
      {{true, true, true}, 0},   {{false, false, false}, 3},
  };
  for (const Case& c : cases) {
    auto* offer = OpenList({true, true, true}, c.optional);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->list->rows, c.rows);
    // All three files went in ticked, but a hidden one loses its tick, so nothing is installed
    // that the user cannot see. With two rows the flags come out true, true, false.
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(reader.files[i]->GetInstallFlag(), int32_t(i) < c.rows) << i;
    // With nothing to tick, nothing to install.
    EXPECT_EQ(InstallEnabled(), c.rows > 0);
    offer->SetCheck(CSoftwareUpdateForm::kShowAllItem, true);
    offer->ItemHit(CSoftwareUpdateForm::kShowAllItem);
    EXPECT_EQ(offer->list->rows, 3);
    offer->SetCheck(CSoftwareUpdateForm::kShowAllItem, false);
    offer->ItemHit(CSoftwareUpdateForm::kShowAllItem);
    EXPECT_EQ(offer->list->rows, c.rows);
    form->Dispose();
    form = nullptr;
  }
}

TEST_F(UpdateList, AClickOnTheDescriptionOpensItsFirstAddress) {
  struct Case {
    std::string text;
    std::string url;
  };
  const Case cases[] = {
      {"See https://example.test/a?b=1 and more words", "https://example.test/a?b=1"},
      {"First https://example.test/s then http://example.test/p", "http://example.test/p"},
      {"http://example.test/end", "http://example.test/end"},
      {"no address at all", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtracUrl(c.text), c.url) << c.text;

  auto* offer = OpenList({true, false, false});
  ASSERT_NE(offer, nullptr);
  // Row 1 is selected from the start, so its address opens first. Clicking a name then moves the
  // description to rows 2 and 3; row 3 holds no address, which is why only two are recorded.
  offer->ItemHit(CSoftwareUpdateForm::kDescriptionItem);
  Click(offer->list, 2, false);
  offer->ItemHit(CSoftwareUpdateForm::kDescriptionItem);
  Click(offer->list, 3, false);
  offer->ItemHit(CSoftwareUpdateForm::kDescriptionItem);
  EXPECT_EQ(qs_test::AddressRecorder::Opened(), (std::vector<std::string>{"https://example.test/sales?x=1",
                                               "http://example.test/old"}));
}

TEST_F(UpdateWindows, TheChangeLogAddressGetsTheVersionItComesFrom) {
  const std::string none;
  // The stored change-history address stands in when an update brings no change log of its own, so
  // it is cleared first for the last case to come out empty.
  WriteAppDomainText("Services", "change-history", &none);
  struct Case {
    const char* changelog;
    std::string address;
  };
  // The from_vers part is added only where for_vers= occurs, even with no value after it; other
  // addresses pass through unchanged.
  const Case cases[] = {
      {"https://example.test/log?for_vers=9.1", "https://example.test/log?for_vers=9.1&from_vers=9.0.1"},
      {"https://example.test/log?for_vers=", "https://example.test/log?for_vers=&from_vers=9.0.1"},
      {"https://example.test/log", "https://example.test/log"},
      {"?for_vers=", "?for_vers=&from_vers=9.0.1"},
      {"", ""},  // nothing set: nothing is contacted
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeLogAddress(c.changelog), c.address) << c.changelog;
  const std::string history = "https://example.test/history?for_vers=9.1";
  WriteAppDomainText("Services", "change-history", &history);
  // The stored address gets the same from_vers addition as one that came with the update.
  EXPECT_EQ(ChangeLogAddress(""), history + "&from_vers=9.0.1");
  // Cleared again, so the window below can only take its address from the file's own changelog
  // attribute.
  WriteAppDomainText("Services", "change-history", &none);

  UpdateFile file("newfile", {{"name", "Quillstack 9.1"},
                              {"changelog", "https://example.test/log?for_vers=9.1"},
                              {"package", "true"}});
  UpdateFileRecord record;
  record.file = &file;
  auto* log = Open<CSoftwareUpdateForm8>(&record);
  ASSERT_NE(log, nullptr);
  auto* web = dynamic_cast<CWebView*>(log->GetPane(CSoftwareUpdateForm8::kWebItem));
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->GetCurrentURL(), "https://example.test/log?for_vers=9.1&from_vers=9.0.1");
}

TEST_F(UpdateWindows, TheShellFillsTheCheckHooksAndLeavesRemoteSupportDisabled) {
  // These three must be exactly the shell's functions; the two news hooks only have to be set.
  EXPECT_EQ(gUpdateCheckHooks.runSetup, RunUpdateSetup);
  EXPECT_EQ(gUpdateCheckHooks.runOffer, RunUpdateOffer);
  EXPECT_EQ(gUpdateCheckHooks.runChangelogOffer, RunChangelogOffer);
  EXPECT_NE(gUpdateCheckHooks.readNews, nullptr);
  EXPECT_NE(gUpdateCheckHooks.clearNews, nullptr);
  EXPECT_TRUE(HasCommandMaker(1018));
  EXPECT_FALSE(HasCommandMaker(1025));
}

}  // namespace
