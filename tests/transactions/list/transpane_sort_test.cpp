// The transactions list's record list pane in a form: it shows no status line, makes the
// transactions record list, leaves sorting to the window, and sorts by name with the
// description as the second key (the window told of the new sort); and exporting the
// selection through the export service's hook, the file gone when the export fails.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "lists/columnsoverride.h"
#include "lists/reclist.h"
#include "platform/events.h"
#include "transactions/list/transpane_fixture.h"

namespace qs_test {
namespace {

// The same number registers the column set in SetUp and asks for it in Build.
constexpr int16_t kSortTestSet = -2701;
// The position here is the index given to SelectColumn: 0 is the description, 1 the name and 2 the
// gross.
const _tColsColumnDecl kSortTestColumns[] = {
    {90, kTransDescription, 'L', "Description", nullptr},
    {160, kTransToFrom, 'L', "Name", nullptr},
    {80, kTransGross, 'D', "Gross", nullptr},
};

// Uses the base fixture's document and rows, but shows them through a form and its record list
// instead of Make.
class TransRecListTest : public TransPaneTest {
 protected:
  void SetUp() override {
    TransPaneTest::SetUp();
    // The template table, item makers and column set must be in place before Build, which creates
    // the form by number and the list by column set.
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::SetCurrentEvent(nullptr);
    _tColsDecl set{uint16_t(kSortTestSet), 0x40, 0, int16_t(std::size(kSortTestColumns)), -1, kSortTestColumns,
                   uint16_t(kTransactionFile), nullptr};
    ASSERT_TRUE(Push_Columns_Defn(set));
  }
  void TearDown() override {
    // The form may already be gone, so it is closed only if its disposal was not seen. This comes
    // before the base TearDown, while the document is still open.
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    platform::SetCurrentEvent(nullptr);
    TransPaneTest::TearDown();
  }
  void Build() {
    form = new CForm;
    ASSERT_TRUE(form->IForm(13223, nullptr, nullptr));
    DetectDisposal(form);
    CSelection* shown = dynamic_cast<CSelection*>(ours->Copy());
    auto* record = new CTransaction;
    record->IRecord(shown);
    recList = new CTrnRecList;
    recList->IRecList(form, kSortTestSet, shown, 1, true, false, true, record);
  }
  // Reads column 0 of each row from the top, giving the order the list shows.
  std::vector<std::string> Descriptions() {
    std::vector<std::string> texts;
    for (int32_t row = 0; row < recList->list->rows; ++row) {
      Str255 text;
      recList->list->PrepareLine(row);
      recList->list->GetText(row, 0, text);
      texts.push_back(PToStd(text));
    }
    return texts;
  }

  CForm* form = nullptr;
  CTrnRecList* recList = nullptr;
};

// The three equal names are added as b, a, d, so neither the adding order nor its reverse passes
// for a sort on the second key.
TEST_F(TransRecListTest, SortingByNameTakesTheDescriptionAsSecondKey) {
  Add({.type = "DI", .gross = 1, .description = "b", .toFrom = "Same Name"});
  Add({.type = "DI", .gross = 2, .description = "c", .toFrom = "Another"});
  Add({.type = "DI", .gross = 3, .description = "a", .toFrom = "Same Name"});
  Add({.type = "DI", .gross = 4, .description = "d", .toFrom = "Same Name"});
  Build();
  EXPECT_EQ(recList->status, nullptr);
  EXPECT_NE(dynamic_cast<CTransListPane*>(recList->list), nullptr);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"b", "c", "a", "d"}));  // unsorted: the window sorts

  EXPECT_EQ(recList->SelectColumn(1), kTransToFrom);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"c", "a", "b", "d"}));
  // The direction is set first and the column selected again to apply it. Both keys turn round:
  // the equal names run d, b, a, and Another comes last.
  recList->sortDirection = kSortDescending;
  recList->SelectColumn(1);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"d", "b", "a", "c"}));
  // Other columns sort as any record list does.
  recList->sortDirection = kSortAscending;
  // Gross rises in the order of adding, so b, c, a, d also shows that the description plays no
  // part here.
  EXPECT_EQ(recList->SelectColumn(2), kTransGross);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"b", "c", "a", "d"}));
}

std::string gExportedTo;
bool gExportSucceeds = true;
bool gExportedPayments = false;
// Writes the file even when it is about to report failure, so that the failing case has something
// to delete.
bool RecordExport(CSelection* selection, const std::string& path, bool payments, bool) {
  gExportedTo = path;
  gExportedPayments = payments;
  std::ofstream(path) << selection->RecordsInSelection() << " transactions\n";
  return gExportSucceeds;
}

TEST_F(TransPaneTest, ExportWritesATemporaryFileAndDeletesItWhenTheExportFails) {
  Add({.type = "DI", .gross = 1});
  Add({.type = "DI", .gross = 2});
  Make({Column(80, kTransGross, 'D')});
  std::string path;
  EXPECT_FALSE(pane->CanonicalExportSelection(ours, path));  // no export service: nothing
  gTransPaneHooks.exportTransactions = RecordExport;

  // After a success the file stays and belongs to the caller, so the test removes it itself.
  gExportSucceeds = true;
  ASSERT_TRUE(pane->CanonicalExportSelection(ours, path));
  EXPECT_EQ(path, gExportedTo);
  EXPECT_FALSE(gExportedPayments);
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "2 transactions");
  ::unlink(path.c_str());

  // The pane empties path on failure, so the check for the deleted file uses the path the hook
  // recorded.
  gExportSucceeds = false;
  EXPECT_FALSE(pane->CanonicalExportSelection(ours, path));
  EXPECT_TRUE(path.empty());
  EXPECT_NE(::access(gExportedTo.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace qs_test
