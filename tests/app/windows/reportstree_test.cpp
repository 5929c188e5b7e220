// The trees over the reports folders made here: the reports browser's tree (custom before
// standard, "~" folders and other kinds left out, no tree without folders) and a
// sidebar's reports section (the table's folders only, a report listed once, a report
// named like a tab still listed, nothing while no report engine prints); a report's kind
// from its name, else from the type stored with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "app/windows/reportstree.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "framework/views/hierlist.h"
#include "platform/files.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class ReportsTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keptUser = gUserRepFolderSpec;
    keptStandard = gStandardRepFolderSpec;
    ASSERT_TRUE(folder.Made());
    gUserRepFolderSpec.Specify(folder.Path("custom").c_str());
    gStandardRepFolderSpec.Specify(folder.Path("standard").c_str());
  }
  void TearDown() override {
    gUserRepFolderSpec = keptUser;
    gStandardRepFolderSpec = keptStandard;
    gNavHooks.printNamedReport = nullptr;
  }
  // custom: Sales.crep, Chain.rchn, Notes.txt, Banking/Cash.crep, ~Account/Ledger.crep;
  // standard: Sales.crep, Old.hrep, ~Account/Ledger.crep, ~Account/Trial.adf_,
  // Customer Sales/Unposted.crep, ~Name/Statement.crep.
  void MakeReports() {
    for (const char* file : {"custom/Sales.crep", "custom/Chain.rchn", "custom/Notes.txt", "custom/Banking/Cash.crep",
                             "custom/~Account/Ledger.crep", "standard/Sales.crep", "standard/Old.hrep",
                             "standard/~Account/Ledger.crep", "standard/~Account/Trial.adf_",
                             "standard/Customer Sales/Unposted.crep", "standard/~Name/Statement.crep"})
      folder.MakeFile(file, "report");
  }
  static std::vector<std::string> Lines(const CHierList& list) {
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= list.CountNodes(); ++i) {
      CHierListNode* node = list.GetNode(i);
      lines.push_back(std::string(size_t(node->level), ' ') + node->name + (node->userFolder ? " (custom)" : "") +
                      (node->iconId ? " #" + std::to_string(node->iconId) : ""));
    }
    return lines;
  }
  TempFolder folder{"reportstree"};
  CFileSpec keptUser, keptStandard;
};

TEST_F(ReportsTreeTest, TheBrowserTreeListsCustomThenStandardReportsWithoutTildeFolders) {
  CHierList none;
  EXPECT_FALSE(BuildReportsHierList(&none, true, true)) << "neither folder exists";
  EXPECT_EQ(none.CountNodes(), 0);
  MakeReports();
  CHierList list;
  EXPECT_TRUE(BuildReportsHierList(&list, true, true));
  EXPECT_EQ(Lines(list), (std::vector<std::string>{
                             " Banking (custom) #325", "  Cash (custom) #320", " Chain (custom) #321",
                             " Sales (custom) #320", " Customer Sales #325", "  Unposted #320", " Old #322",
                             " Sales #320"}));
  EXPECT_EQ(list.GetNode(2)->docType, MakeFourCC("CREP"));
  CHierList standardOnly;
  EXPECT_TRUE(BuildReportsHierList(&standardOnly, false, true));
  EXPECT_EQ(standardOnly.CountNodes(), 4);
}

TEST_F(ReportsTreeTest, ASidebarSectionListsTheTablesReportsOnceAndOnlyWithAReportEngine) {
  MakeReports();
  CHierNavList list;
  list.AddNode(1, "Unposted", 1, 0, 0);
  AddReportsForFileList(10, &list);
  EXPECT_EQ(list.CountNodes(), 1) << "no report engine: no rows that could not print";
  gNavHooks.printNamedReport = [](const std::string&) { return true; };
  AddReportsForFileList(0, &list);
  AddReportsForFileList(10, &list);
  AddReportsForFileList(99, &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{" Unposted", " Report on selection...", "  Ledger (custom)",
                                                   "  Trial", " Report on selection...", "  Unposted",
                                                   "  Statement"}));
  CHierListNode* heading = list.GetNode(2);
  EXPECT_FALSE(heading->selectable);
  EXPECT_TRUE(heading->folder);
  auto* ledger = static_cast<CHierNavListNode*>(list.GetNode(3));
  EXPECT_TRUE(ledger->link);
  EXPECT_FALSE(ledger->selectable);
  EXPECT_EQ(ledger->Command(), 12610);
  EXPECT_NE(ledger->icon, nullptr);
}

TEST_F(ReportsTreeTest, NamesOnDiskAndLinkedFoldersShowAsTheFolderWalkShowsThem) {
  folder.MakeFile("custom/b.crep", "report");
  folder.MakeFile("custom/A:Z.crep", "report");  // a ':' on disk reads as '/'
  folder.MakeFile("custom/.Hidden.crep", "report");
  folder.MakeFile("elsewhere/Inside.crep", "report");
  ASSERT_EQ(symlink(folder.Path("elsewhere").c_str(), folder.Path("custom/Linked").c_str()), 0);
  folder.MakeFile("custom/One/Two/Three/Deep.crep", "report");
  folder.MakeFile("custom/One/Two/Three/Four/Deeper.crep", "report");
  CHierList list;
  ASSERT_TRUE(BuildReportsHierList(&list, true, false));
  EXPECT_EQ(Lines(list), (std::vector<std::string>{" A/Z (custom) #320", " b (custom) #320", " Linked (custom) #325",
                                                   " One (custom) #325", "  Two (custom) #325",
                                                   "   Three (custom) #325", "    Deep (custom) #320"}))
      << "a linked folder is shown but not entered; folders end three deep";
}

// Where the name says no report kind, the stored type decides; a name that says one is
// believed, so that a tree of thousands of reports is built from the listing alone.
TEST_F(ReportsTreeTest, AFileWhoseNameTellsNoReportKindIsKnownByItsStoredType) {
  struct Case {
    const char* file;
    OSType stored;  // 0: none kept
  };
  const Case cases[] = {
      {"custom/Summary", MakeFourCC("RCHN")},      // no extension
      {"custom/Ledger.txt", MakeFourCC("CREP")},   // an extension of another kind
      {"custom/Budget.2024", MakeFourCC("HREP")},  // a dot that is no extension
      {"custom/Notes.txt", MakeFourCC("TEXT")},    // stored, but no report
      {"custom/Plain", 0},                         // nothing tells a kind
      {"custom/Monthly.crep", MakeFourCC("TEXT")}, // the name is believed
  };
  for (const Case& c : cases) folder.MakeFile(c.file, "report");
  if (platform::SetTypeAndCreator(folder.Path("custom/Summary"), MakeFourCC("RCHN"), 0) != noErr ||
      platform::StoredFileType(folder.Path("custom/Summary")) != MakeFourCC("RCHN"))
    GTEST_SKIP() << "this file system keeps no user attributes";
  for (const Case& c : cases) {
    if (c.stored) {
      ASSERT_EQ(platform::SetTypeAndCreator(folder.Path(c.file), c.stored, 0), noErr);
    }
  }
  const std::vector<std::string> expected = {" Budget.2024 (custom) #322", " Ledger (custom) #320",
                                             " Monthly (custom) #320", " Summary (custom) #321"};
  CHierList list;
  ASSERT_TRUE(BuildReportsHierList(&list, true, false));
  EXPECT_EQ(Lines(list), expected);
  for (int32_t i = 1; i <= list.CountNodes(); ++i) {
    if (list.GetNode(i)->name == "Summary") {
      EXPECT_EQ(list.GetNode(i)->docType, MakeFourCC("RCHN"));
    }
  }

  // A sidebar takes the stored type alike.
  folder.MakeFile("custom/~Account/Balances", "report");
  ASSERT_EQ(platform::SetTypeAndCreator(folder.Path("custom/~Account/Balances"), MakeFourCC("CREP"), 0), noErr);
  gNavHooks.printNamedReport = [](const std::string&) { return true; };
  CHierNavList sidebar;
  AddReportsForFileList(0, &sidebar);
  EXPECT_EQ(Lines(sidebar), (std::vector<std::string>{" Report on selection...", "  Balances (custom)"}));
}

}  // namespace
}  // namespace qs_test
