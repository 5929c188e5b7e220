// The transaction entry window in the real program over the sample company, driven as a
// user drives it: Lists > Transactions, By Status > Unposted, a double click on sales
// invoice 1010 opens it with its line; a typed description makes closing ask, and "Don't
// Save" leaves the invoice as it was in the document. Sales order SO201 opens in the item
// layout. Pictures of both layouts and of the question land in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/pstring.h"
#include "gui/transactions/transactions_program.h"
#include "model/subfile.h"
#include "model/transaction.h"
#include "schema/schema.h"

namespace qs_program {
namespace trnform_program {

constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 17, kUnpostedRow = 7;
constexpr int kListX = 420, kFirstRowY = 92, kRowHeight = 16;
// Unposted rows in the sample: purchase 506, quote Q101, order SO201, invoice 1010, ...
constexpr int kOrderRow = 2, kInvoiceRow = 3;
// The entry window's description field (item 17).
constexpr int kDescriptionX = 200, kDescriptionY = 140;

class TrnFormProgram : public TransactionsProgram {
 protected:
  // The entry window opened by a double click on the row, or empty.
  std::string OpenRow(Program& program, const std::string& list, int row) {
    ClickContent(list, kListX, kFirstRowY + row * kRowHeight, nullptr, 2);
    return WindowOf(program, "^Transaction$", 10);
  }
  // The invoice's description, gross and number of lines as the document holds them.
  struct Stored {
    std::string description;
    double gross = 0;
    int lines = -1;
  };
  Stored StoredInvoice(const std::string& file, const std::string& ref) {
    Stored stored;
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    if (::OpenDocumentFile(file) != noErr) {
      ADD_FAILURE() << "the document did not open";
      gNoGUI = wasNoGUI;
      return stored;
    }
    CSelection* selection = CSelection::New(kTransactionFile, "stored");
    auto* record = new CTransaction;
    record->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record->Read();
      Str255 text;
      if (PToStd(record->ROurRef(text)) != ref) continue;
      stored.description = record->RLongFieldString(kTransDescription);
      stored.gross = record->RGross();
      auto* lines = new CSubFile;
      lines->ISubFile(CSelection::New(kDetailFile, "storedlines"), kDetailFile);
      lines->ReadSubRecords(selection->SequenceNumber());
      stored.lines = int(lines->GetNumItems());
      lines->DisposeAll();
      break;
    }
    record->Dispose();
    selection->Dispose();
    EXPECT_EQ(DiscardOpenDocument(), noErr);
    gNoGUI = wasNoGUI;
    return stored;
  }
};

TEST_F(TrnFormProgram, ModifyOpensAnInvoiceAndDontSaveLeavesItAsItWas) {
  // Read from a copy: the program must find its document untouched.
  const std::string copy = home_ + "/Before.quillstack";
  std::filesystem::copy_file(document_, copy);
  const Stored before = StoredInvoice(copy, "1010");
  ASSERT_GE(before.lines, 1);
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  ClickContent(list, kSidebarX, kSidebarTop + kUnpostedRow * kSidebarRow + kSidebarRow / 2);
  g_usleep(800'000);

  // The order: always the item layout.
  const std::string order = OpenRow(*program, list, kOrderRow);
  ASSERT_FALSE(order.empty()) << "a double click on the order opened no window";
  g_usleep(500'000);
  ShotOf(order, "trnform-order-item-layout");
  RunProgram({"xdotool", "windowfocus", "--sync", order});
  RunProgram({"xdotool", "key", "ctrl+w"});
  ASSERT_TRUE(Gone(*program, "^Transaction$")) << "the untouched order asked before closing";

  const std::string invoice = OpenRow(*program, list, kInvoiceRow);
  ASSERT_FALSE(invoice.empty()) << "a double click on the invoice opened no window";
  g_usleep(500'000);
  ShotOf(invoice, "trnform-invoice-account-layout");
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "key", "--delay", "60", "End", "space", "x", "y", "z"});
  RunProgram({"xdotool", "key", "ctrl+w"});
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "closing the changed invoice asked nothing";
  ShotOf(question, "trnform-close-question");
  // "Don't Save" is the first of the question's three buttons along its foot.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(question, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  ClickScreen(x + width / 6, y + height - 16);
  EXPECT_TRUE(Gone(*program, "^Transaction$")) << "Don't Save left the window open";
  Quit(program);

  const Stored after = StoredInvoice(document_, "1010");
  EXPECT_EQ(after.description, before.description);
  EXPECT_EQ(after.description, "Small widgets");
  EXPECT_DOUBLE_EQ(after.gross, before.gross);
  EXPECT_EQ(after.lines, before.lines);
}

}  // namespace trnform_program
}  // namespace qs_program
