// Text dropped on the transactions window, headless, as the desktop hands a drop to the
// window under the pointer: over the list it is queued for the transactions' import and
// reaches it from the main loop; without an import road it is refused at once and nothing
// waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/sample_company.h"
#include "framework/core/application.h"
#include "framework/core/importchore.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "foundation/files/textfile.h"
#include "platform/nativeview.h"
#include "platform/pasteboard.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "transactions/transactions.h"
#include "transactions/list/translist.h"

namespace {

std::vector<std::string> gDroppedImports;

class TransListDropTest : public qs_test::FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    ASSERT_TRUE(qs_test::OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    InstallTransactions();
    gDroppedImports.clear();
  }
  void TearDown() override {
    gImportHooks = {};
    gDroppedImports.clear();
    FileListFixture::TearDown();
  }

  // The drop at the middle of the list's rows, through the window as the desktop gives it.
  static int16_t DropText(CTransList* list, const std::string& text) {
    platform::Pasteboard board;
    board.DeclareTypes({platform::kPasteboardTypeString});
    board.SetData(platform::kPasteboardTypeString, platform::Bytes(text.begin(), text.end()));
    LongRect frame;
    list->pane->list->GetFrame(frame);
    LongPoint middle{(frame.top + frame.bottom) / 2, (frame.left + frame.right) / 2};
    list->pane->list->FrameToWind(middle);
    return list->window->nativeWindow->PerformDrop(board, {double(middle.h), double(middle.v)});
  }
  // The kind and first line of what an import road was given.
  static void Imported(CTextFile* file, int16_t kind) {
    char line[64] = {};
    const int32_t read = file->ReadLine(line, sizeof line - 1, '\n');
    gDroppedImports.push_back(std::to_string(kind) + " " + std::string(line, size_t(std::max<int32_t>(read, 0))));
  }

  qs_test::TempFolder folder;
};

TEST_F(TransListDropTest, TextDroppedOnTheListIsImportedIntoTransactionsOnlyWithARoad) {
  app->DoCommand(CTransList::kCommand);
  CTransList* list = gTransactionList;
  ASSERT_NE(list, nullptr);
  // No road for an import: refused at once, nothing queued to fail later.
  EXPECT_NE(DropText(list, "Date\tGross\n"), 0);
  EXPECT_EQ(gApplication->UrgentChoreCount(), 0);

  gImportHooks.importConfiguration = [](CTextFile* file, int16_t kind) {
    Imported(file, kind);
    file->Dispose();  // taken over
  };
  gImportHooks.runImporter = [](int16_t kind, CTextFile* file) {
    Imported(file, kind);
    return true;
  };
  EXPECT_EQ(DropText(list, "Date\tGross\n"), 0);
  EXPECT_EQ(gApplication->UrgentChoreCount(), 1);
  gApplication->PerformUrgentChores();
  ASSERT_EQ(gDroppedImports.size(), 1u);
  EXPECT_EQ(gDroppedImports[0].rfind(std::to_string(kTransactionFile) + " Date\tGross", 0), 0u) << gDroppedImports[0];
}

}  // namespace
