// New-document values, the first periods and the empty document made in one call.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/app_fixture.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "structure_check.h"

namespace {

using qs_test::AppFixture;

// Checks what ClearGlobals puts into the shared gGlobals and what a document made from those
// values holds once it is on disk. The first tests set a country code or fields of gGlobals.app,
// clear, and read the sections back by number and byte offset. The later ones make a document,
// which leaves nothing open, so it has to be opened before its periods, tables or text can be
// read. The helpers turn Pascal strings into std::string, so that a mismatch compares and prints
// as plain text.
class NewDocument : public AppFixture {
 protected:
  std::string Text(int section, tGlobalText field) {
    Str255 text;
    gGlobals.Text(section, field, text);
    return PToStd(text);
  }
  std::string YearName(int16_t year) {
    Str255 name;
    gPeriods.YearName(year, name);
    return PToStd(name);
  }
  std::string PeriodName(int16_t n) {
    Str255 name;
    gPeriods.GetPerName(n, name);
    return PToStd(name);
  }
  // The count has to be taken before Dispose, which ends the selection; AllRecords first widens it
  // to the whole table.
  static int32_t Count(int16_t table) {
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }
};

TEST_F(NewDocument, ClearGlobalsGivesTheNewDocumentValues) {
  gCountryCode = 0;
  // ClearGlobals carries this name into section 7, so it must be set before the call.
  gGlobals.app.companyName = "Kowhai Joinery";
  ClearGlobals();
  EXPECT_EQ(gGlobals.Long(1, 0), 1);
  EXPECT_EQ(gGlobals.Long(1, 4), 1);
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed);
  EXPECT_EQ(gGlobals.Long(1, 12), 5900);
  EXPECT_EQ(gGlobals.Long(1, 32), 1);
  EXPECT_EQ(gGlobals.Short(2, 0), 28);
  EXPECT_EQ(gGlobals.Short(2, 2), 30);
  EXPECT_EQ(gGlobals.Short(2, 6), -20);
  EXPECT_EQ(gGlobals.Short(2, 10), 1);
  EXPECT_EQ(gGlobals.Short(2, 34), 8);
  EXPECT_EQ(gGlobals.Short(2, 36), 8);
  // Each char of the string is an offset whose byte must be 1, and every other offset below 180
  // must be 0. Offset 0 is found nowhere, because a view made from a C string ends before its
  // terminator, so it counts as off.
  for (uint32_t offset = 0; offset < 180; ++offset) {
    const bool on = std::string_view("\x02\x04\x06\x0c\x0d\x12\x14\x15\x16\x18\x19\x1a\x1b\x1e\x1f"
                                     "\x20\x21\x22\x23\x3c\x3f\x46\xb3")
                        .find(char(offset)) != std::string_view::npos;
    EXPECT_EQ(gGlobals.Byte(4, offset), on ? 1 : 0) << offset;
  }
  EXPECT_EQ(gGlobals.Byte(5, 2), 4);
  EXPECT_EQ(gGlobals.Byte(5, 3), 4);
  EXPECT_EQ(gGlobals.Byte(5, 5), 4);
  EXPECT_EQ(gGlobals.Byte(5, 14), 2);
  EXPECT_EQ(gGlobals.Byte(5, 27), 'N');
  EXPECT_EQ(gGlobals.Byte(5, 29), 1);
  EXPECT_EQ(Text(6, gtext::kSeqDI), "000001");
  EXPECT_EQ(Text(6, gtext::kNextJobNumber), "000001");
  EXPECT_EQ(Text(6, gtext::kProductDeptName), "Salesperson");
  EXPECT_EQ(Text(6, gtext::kNavigatorTab), "Set@");
  // The two colours are compared with each other, which two empty texts would also pass; the next
  // check rules that out.
  EXPECT_EQ(Text(6, gtext::kTransColour1), Text(6, gtext::kNameColour1));
  EXPECT_FALSE(Text(6, gtext::kTransColour1).empty());
  EXPECT_EQ(Text(6, gtext::kGuid), "");
  EXPECT_EQ(Text(7, gtext::kName), "Kowhai Joinery");
  // The model's views say the same.
  EXPECT_EQ(PToStd(gGlobals.Model().settings.nextDI), "000001");
  EXPECT_EQ(gGlobals.Model().settings.defaultDebtorTerms, -20);
  EXPECT_EQ(PToStd(gGlobals.Model().companyName), "Kowhai Joinery");
  // Left in place, the name would enter section 7 again at the next ClearGlobals.
  gGlobals.app.companyName.clear();
}

TEST_F(NewDocument, TaxCycleFollowsTheCountry) {
  const tDate today = CurrentDate();
  struct Case {
    tCountryLocalisation country;
    int months;
  };
  for (Case c : {Case{0, 2}, Case{1, 3}, Case{9, 3}, Case{17, 3}, Case{13, 4}, Case{5, 2}}) {
    gCountryCode = c.country;
    ClearGlobals();
    EXPECT_EQ(gGlobals.Byte(5, 0), c.months) << int(c.country);
    const tDate end = tDate(gGlobals.Long(1, 16));
    // Counting months from year 0 carries the difference over a year's end: from December 2021
    // (24264) to February 2022 (24266) is 2.
    const int monthsOn = (YearOf(end) * 12 + MonthOf(end)) - (YearOf(today) * 12 + MonthOf(today));
    // Country 13 alone ends its first cycle on a 15th, three months on. The others end on a
    // month's last day two months on, whether their cycle is 2 or 3 months long.
    if (c.country == 13) {
      EXPECT_EQ(DayOf(end), 15);
      EXPECT_EQ(monthsOn, 3);
    } else {
      // Dates count seconds, so adding 86400 gives the next day; if that is a 1st, the end was a
      // month's last day, whatever the month's length.
      EXPECT_EQ(DayOf(end + 86400), 1) << "the last day of a month";
      EXPECT_EQ(monthsOn, 2);
    }
  }
  gCountryCode = 0;
}

TEST_F(NewDocument, MessageOfTheDayIsClearedOnceAWeekOld) {
  struct Case {
    uint32_t age;
    bool kept;
  };
  // A week is 7 * 86400 = 604800 seconds: one second less keeps the message, the exact week clears
  // it.
  for (Case c : {Case{3600, true}, Case{604799, true}, Case{604800, false}, Case{30 * 86400, false}}) {
    gGlobals.app.motdDate = CurrentDateTime() - c.age;
    // Both texts are filled again on each pass, as a pass that clears them leaves their length
    // bytes 0.
    StdToP("Backups matter", gGlobals.app.motdMessage);
    StdToP("https://example.org/motd", gGlobals.app.motdLink);
    ClearGlobals();
    EXPECT_EQ(gGlobals.app.motdMessage[0] != 0, c.kept) << c.age;
    EXPECT_EQ(gGlobals.app.motdLink[0] != 0, c.kept) << c.age;
  }
}

TEST_F(NewDocument, EmptyDocumentReadsBackClosedAcceptedWithItsFirstPeriodsAndTaxRates) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  EXPECT_EQ(gIFS, nullptr) << "nothing stays open";
  OpenDocument(DocumentPath());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed);
  EXPECT_EQ(gGlobals.Short(2, 0), 28);
  EXPECT_EQ(gGlobals.Short(2, 62), 4);
  EXPECT_TRUE(gGlobals.Accepted());
  EXPECT_EQ(Text(6, gtext::kDocumentUUID).size(), 36u);
  // A period is the year's index times 100 plus the month within that year: 112 is month 12 of
  // year 1, March 2021 in a year that starts in April.
  EXPECT_EQ(gPeriods.CurrentPeriod(), 112);
  EXPECT_EQ(gPeriods.REndDate(112), MakeDate(31, 3, 2021));
  EXPECT_EQ(PeriodName(1), "Apr");
  EXPECT_GT(Count(kTaxRateFile), 0);
  ASSERT_NE(gTaxTab, nullptr);
  EXPECT_GT(gTaxTab->GetNumItems(), 0);
  // The year names are General records of prefix 'Y'.
  EXPECT_EQ(gPeriods.NumYears(), 3);
  EXPECT_EQ(YearName(0), "2019/20");
  // The three year names are the only General records a new document has.
  EXPECT_EQ(Count(kGeneralFile), 3);
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(NewDocument, FirstPeriodsOpenUntilTheTargetDate) {
  struct Case {
    tDate lastDay;
    tDate target;
    tPeriod current;
    int openCount;
    const char* firstPeriod;
    const char* lastPeriod;
    const char* years[3];
  };
  // In the first case the year ends in March 2021 and the target is 15 May, so 112, 201 and 202
  // are open and 202 is current. In the second the target is the last day itself, so 112 alone is
  // open.
  const Case cases[] = {
      {MakeDate(31, 3, 2021), MakeDate(15, 5, 2021), 202, 3, "Apr", "Mar", {"2019/20", "2020/21", "2021/22"}},
      {MakeDate(31, 12, 2020), MakeDate(31, 12, 2020), 112, 1, "Jan", "Dec", {"2019", "2020", "2021"}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.Path("Periods.qsd");
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, c.lastDay, c.target), noErr);
    OpenDocument(path);
    EXPECT_EQ(gPeriods.CurrentPeriod(), c.current);
    EXPECT_EQ(gPeriods.Data()->OpenCount, c.openCount);
    EXPECT_EQ(PeriodName(1), c.firstPeriod);
    EXPECT_EQ(PeriodName(12), c.lastPeriod);
    for (int16_t y = 0; y < 3; ++y) EXPECT_EQ(YearName(y), c.years[y]) << y;
    EXPECT_GE(gPeriods.REndDate(gPeriods.CurrentPeriod()), c.target);
    CloseDocument();
    // Both cases use the same path, so the file must be closed and gone before the next one is
    // made.
    std::filesystem::remove(path);
  }
}

TEST_F(NewDocument, EmptyDocumentInAFolderThatCannotTakeItLeavesNothing) {
  // A plain file stands where the path needs a folder, so nothing can be created beneath it, even
  // by the superuser.
  folder.MakeFile("plain");
  EXPECT_NE(MakeDocument(folder.Path("plain/Books.qsd")), noErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_EQ(gSession, nullptr);
  if (geteuid() == 0) return;  // access rights do not bind the superuser
  folder.MakeFolder("locked");
  // Mode 0500 lets the owner list and enter the folder but create nothing in it.
  ASSERT_EQ(chmod(folder.Path("locked").c_str(), 0500), 0);
  EXPECT_NE(MakeDocument(folder.Path("locked/Books.qsd")), noErr);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("locked")));
  chmod(folder.Path("locked").c_str(), 0700);
}

TEST_F(NewDocument, SelectionsOfEveryTableComeAndGoWithTheDocument) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  EXPECT_NE(gAccounts, nullptr);
  EXPECT_EQ(gAccounts, TableSelection(kAccountFile));
  EXPECT_NE(gAccRec, nullptr);
  EXPECT_NE(gBankRecs, nullptr);
  EXPECT_EQ(TableRecord(kBankRecsFile), nullptr) << "bank reconciliations have no record object";
  EXPECT_EQ(TableSelection(kAssetLogFile), nullptr) << "child tables are reached through their parents";
  EXPECT_EQ(TableSelection(kBuildFile), nullptr);
  EXPECT_NE(gLogRec, nullptr);
  // Nothing has been added since the opening, so the number noted then must still be the next one.
  EXPECT_EQ(gTransactionsNextSeqAtInstantiation, gTransactions->NextSequenceNumber());
  EXPECT_EQ(gUserNextSeqAtInstantiation, gUser->NextSequenceNumber());
  CloseDocument();
  EXPECT_EQ(gAccounts, nullptr);
  EXPECT_EQ(gLogRec, nullptr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_EQ(gDataFile, nullptr);
}

TEST_F(NewDocument, AfterADocumentClosesNoCompanyNameRemains) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  // SetText changes only the section; SectionsToModel carries the name into the model, so both
  // hold it before the close.
  gGlobals.SetText(7, gtext::kName, "Closed Company Ltd");
  gGlobals.SectionsToModel();
  CloseDocument(true);
  ClearGlobals();
  EXPECT_EQ(Text(7, gtext::kName), "");
  EXPECT_EQ(gGlobals.Model().companyName[0], 0);
  EXPECT_EQ(gDocGlobals, nullptr);
}

}  // namespace
