// The entry window as scripts see it and the files dropped on its attachment icon, over a
// real document, headless: the layout pseudo field, the lists by tab name, the tools scripts
// add (eight at most, gone with the next record, their commands to the scripts), whether a
// code is used by the transaction on screen, and drops through the window's own road.
#include "transactions/entry/trnform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/views/appimages.h"
#include "framework/views/picture.h"
#include "framework/views/window.h"
#include "framework/forms/xwindow.h"
#include "lists/grid/edlist.h"
#include "lists/toolbar/toolbar.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/nativeview.h"
#include "platform/pasteboard.h"
#include "schema/schema.h"
#include "transactions/entry/trnform_noting_fixture.h"
#include "transactions/transaction_lookup.h"

namespace trnform_script_test {

using namespace qs_test;
using namespace trnitem;

// Drives an open entry form through the calls scripts make and through native drops, then checks
// the form's own state, its toolbar and its record. Each test first opens a transaction with
// OpenNew or Open, and those needing another record call Close in between. Tool commands travel
// from DoCommand through the global hook in gFormScriptHooks to NoteToolChosen, which appends to
// gChosen. SetUp empties that list and TearDown unsets the hook, so neither carries over between
// tests.
struct ToolChoice {
  int16_t index;
  std::string name;
};
std::vector<ToolChoice> gChosen;
void NoteToolChosen(CForm*, int16_t index, const std::string& name) { gChosen.push_back({index, name}); }

class TrnScriptTest : public NotingTrnFormTest {
 protected:
  void SetUp() override {
    NotingTrnFormTest::SetUp();
    gChosen.clear();
  }
  // The hook is global, so left set it would still record in a later test that expects a command
  // without a host to do nothing.
  void TearDown() override {
    gFormScriptHooks.toolChosen = nullptr;
    NotingTrnFormTest::TearDown();
  }
  // Files dropped on the item, as the desktop hands them to the window.
  int16_t DropOn(int16_t item, const std::string& uriList) {
    CPane* icon = form->GetPane(item);
    // An empty rectangle at the pane's centre, in top, left, bottom, right order: a pane 20 high
    // and 30 wide gives {10, 15, 10, 15}. FrameToWindR then converts it in place to window
    // coordinates.
    LongRect middle{icon->height / 2, icon->width / 2, icon->height / 2, icon->width / 2};
    icon->FrameToWindR(middle);
    platform::Pasteboard board;
    board.DeclareTypes({"text/uri-list"});
    board.SetData("text/uri-list", platform::Bytes(uriList.begin(), uriList.end()));
    // The point takes x first, hence left before top. The drop goes to the window rather than the
    // pane, so the window has to find the item under the point itself.
    return form->xwindow->nativeWindow->PerformDrop(board, platform::NPoint{double(middle.left), double(middle.top)});
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder.Path(name);
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before its path is used. Binary mode keeps the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(TrnScriptTest, TheLayoutPseudoFieldTakesOnlyOneToFour) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  struct Case {
    const char* value;
    bool runs;
    bool layer;
    int16_t rows;
  };
  // The order matters, because all cases run on one form and a refused value must leave what the
  // last accepted one set. "4" shows the layer with 2 rows, and the refused values after it expect
  // the same; "1" then hides the layer with 0 rows. "2 " is accepted despite its trailing space,
  // and "nan" and "inf" keep its result.
  const Case cases[] = {
      {"4", true, true, 2},     {"0", false, true, 2},   {"5", false, true, 2},  {"1e300", false, true, 2},
      {"-1e300", false, true, 2}, {"text", false, true, 2}, {"", false, true, 2}, {"1", true, false, 0},
      {"3", true, true, 1},     {"2 ", true, true, 0},   {"nan", false, true, 0}, {"inf", false, true, 0},
  };
  for (const Case& c : cases) {
    // The call returns 0 for refused values too, so only the layer and row checks below tell the
    // two apart.
    EXPECT_EQ(form->ScriptSetFieldValue(-1, c.value, false), 0) << c.value;
    EXPECT_EQ(form->extraLayerShown, c.layer) << c.value;
    EXPECT_EQ(form->expandLevel, c.rows) << c.value;
  }
  EXPECT_EQ(form->ScriptGetWindowMoreContext(), "DI");
}

TEST_F(TrnScriptTest, ListsAreNamedByTheSelectedTab) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  CPane* grid = form->detailEdList->grid;
  ASSERT_NE(grid, nullptr);
  const std::string selected = form->ScriptGetListName(grid);
  // Either tab may be the selected one; the other name is derived from it so the test holds both
  // ways.
  ASSERT_TRUE(selected == "By Account" || selected == "By Item") << selected;
  const std::string other = selected == "By Account" ? "By Item" : "By Account";
  EXPECT_EQ(form->ScriptGetListHandle(""), grid);
  EXPECT_EQ(form->ScriptGetListHandle(selected), grid);
  EXPECT_EQ(form->ScriptGetListHandle(other), nullptr) << "a tab that is not selected has no list";
  // A tab name matched without case still has to be the selected tab's exactly.
  std::string lower = selected;
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(form->ScriptGetListHandle(lower), nullptr);
  // Columns from 0 to below the count; titles of the grid's own columns.
  auto* edit = dynamic_cast<CEditList*>(grid);
  ASSERT_NE(edit, nullptr);
  ASSERT_FALSE(edit->Columns().empty());
  EXPECT_EQ(form->ScriptGetListColumnName(grid, 0), edit->Columns()[0].title.value_or(""));
  // The count itself is the first index out of range: with 6 columns, 0 to 5 are valid and 6 gives
  // an empty title, as do -1 and a null list.
  EXPECT_EQ(form->ScriptGetListColumnName(grid, int16_t(edit->Columns().size())), "");
  EXPECT_EQ(form->ScriptGetListColumnName(grid, -1), "");
  EXPECT_EQ(form->ScriptGetListColumnName(nullptr, 0), "");
}

TEST_F(TrnScriptTest, ScriptsAddEightToolsThatGoWithTheNextRecord) {
  const uint32_t sequence = Make("DI", [](CTransaction*) {});
  ASSERT_NE(Open(SelectedTransaction(sequence)), nullptr);
  auto* bar = dynamic_cast<CToolbar*>(form->toolbar);
  ASSERT_NE(bar, nullptr);
  // The toolbar has its own tools as well, so later counts are compared with this one.
  const size_t before = bar->Tools().size();
  // Each name is 5 + 40 = 45 characters, long enough to be cut, with the distinguishing digit well
  // inside the part that is kept.
  for (int n = 0; n < 8; ++n)
    EXPECT_TRUE(form->ScriptAddToolIcon(5005, "tool" + std::to_string(n) + std::string(40, 'x'), "Tool"));
  EXPECT_FALSE(form->ScriptAddToolIcon(5005, "ninth", "Ninth")) << "a ninth tool is refused";
  EXPECT_EQ(form->scriptToolCount, 8);
  EXPECT_EQ(bar->Tools().size(), before + 8);
  EXPECT_EQ(form->scriptToolNames[0].size(), 32u) << "names are cut to 32 characters";
  // Commands run consecutively from kFirstScriptToolCommand, so the eighth tool answers to the
  // first plus 7.
  ASSERT_NE(bar->GetToolByCmd(kFirstScriptToolCommand + 7), nullptr);

  // Without a script host a tool's command does nothing; with one, the script hears of it.
  form->DoCommand(kFirstScriptToolCommand + 2);
  EXPECT_TRUE(gChosen.empty());
  gFormScriptHooks.toolChosen = NoteToolChosen;
  form->DoCommand(kFirstScriptToolCommand + 2);
  ASSERT_EQ(gChosen.size(), 1u);
  // The script gets the zero-based offset from the first command, so plus 2 means the third tool
  // added.
  EXPECT_EQ(gChosen[0].index, 2);
  EXPECT_EQ(gChosen[0].name.substr(0, 5), "tool2");

  // The next record loads without them.
  form->Before(SelectedTransaction(sequence));
  // Even reloading the same record drops the tools, and the full count of 8 returns to 0, so
  // adding works again below.
  EXPECT_EQ(form->scriptToolCount, 0);
  EXPECT_EQ(bar->Tools().size(), before);
  EXPECT_EQ(bar->GetToolByCmd(kFirstScriptToolCommand), nullptr);
  EXPECT_TRUE(form->ScriptAddToolIcon(5005, "again", "Again"));
}

TEST_F(TrnScriptTest, CodesInUseInTheTransactionOnScreen) {
  const uint32_t invoice = Make("DI", [](CTransaction*) {});
  ASSERT_NE(Open(SelectedTransaction(invoice)), nullptr);
  form->SetFieldString(kName, "ACME");
  struct Case {
    int16_t table;
    const char* code;
    bool used;
  };
  // The fixture's lines are on accounts 1000 and 2000.
  const Case invoiceCases[] = {
      {kNameFile, "ACME", true},  {kNameFile, "acme", true},    {kNameFile, "ACM", false},
      {kAccountFile, "1000", true}, {kAccountFile, "2000", true}, {kAccountFile, "3000", false},
      {kProductFile, "1000", false}, {kJobFile, "1000", false},  {kDepartmentFile, "1000", false},
      {kTransactionFile, "1000", false}, {16, "1000", false},     {kAccountFile, "", false},
  };
  // Codes match whole and without regard to case: "acme" finds ACME but "ACM" does not. The table
  // matters as well, since "1000" is used as an account but not as a product or job, and an empty
  // code is never in use.
  for (const Case& c : invoiceCases) {
    Str255 code;
    StdToP(c.code, code);
    EXPECT_EQ(form->CodeUsedInRecord(c.table, code), c.used) << c.table << " " << c.code;
  }
  Close();

  // An order's freight code counts whatever the table; a journal's account and product.
  ASSERT_NE(OpenNew("SO"), nullptr);
  form->SetFieldString(kFreightCode, "FRT");
  Str255 freight;
  StdToP("FRT", freight);
  EXPECT_TRUE(form->CodeUsedInRecord(kAccountFile, freight));
  EXPECT_TRUE(form->CodeUsedInRecord(kProductFile, freight));
  // The freight match does not extend to names, so the order's code is not found there.
  EXPECT_FALSE(form->CodeUsedInRecord(kNameFile, freight));
  Close();
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kFreightCode, "FRT");
  EXPECT_FALSE(form->CodeUsedInRecord(kAccountFile, freight)) << "an invoice's freight field is not an order's";
  Close();
  ASSERT_NE(OpenNew("JN"), nullptr);
  form->SetFieldString(kJournalAccount, "4000");
  form->SetFieldString(kJournalProduct, "WIDGET");
  Str255 journalAccount, product;
  StdToP("4000", journalAccount);
  StdToP("WIDGET", product);
  EXPECT_TRUE(form->CodeUsedInRecord(kAccountFile, journalAccount));
  EXPECT_TRUE(form->CodeUsedInRecord(kProductFile, product));
  // The journal's account code must not count as a product, even though the same record uses it.
  EXPECT_FALSE(form->CodeUsedInRecord(kProductFile, journalAccount));
}

TEST_F(TrnScriptTest, OnlyAnImageOrPdfFileDroppedOnTheIconIsAttached) {
  const std::string pdf = Write("scan.pdf", "%PDF-1.4\n%%EOF\n");
  const std::string text = Write("notes.txt", "not a picture\n");
  const AppImage* icon = FindAppImage("attachment");
  ASSERT_NE(icon, nullptr);
  // The explicit size keeps any zero bytes in the image data, where a plain C string would stop at
  // the first.
  const std::string png = Write("clip.png", std::string(reinterpret_cast<const char*>(icon->data), icon->size));
  const std::string folderPath = folder.Path("papers.pdf");
  // A directory with a .pdf name shows that the extension alone is not enough.
  ASSERT_EQ(mkdir(folderPath.c_str(), 0700), 0);
  const std::string fifo = folder.Path("x.pdf");
  // Opening a FIFO for reading normally blocks until a writer appears, so a drop that simply
  // opened this path would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string uris;
    bool taken;
  };
  // The web address is refused although its file name ends in .pdf, and the line starting with #
  // is skipped so that the file after it is still taken.
  const Case cases[] = {
      {"file://" + text + "\r\n", false},
      {"file://" + folderPath + "\r\n", false},
      {"file://" + fifo + "\r\n", false},
      {"file://" + folder.Path("missing.pdf") + "\r\n", false},
      {"https://example.com/scan.pdf\r\n", false},
      {"# a comment\r\nfile://" + pdf + "\r\n", true},
      {"file://" + png + "\r\n", true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(OpenNew("DI"), nullptr);
    CTransaction* trans = form->Transaction();
    ASSERT_NE(trans, nullptr);
    // Zeroed after opening, so that a nonzero value below can only come from the drop.
    form->changed = 0;
    DropOn(kAttachment, c.uris);
    // The record's flag, attachmentChanged, changed and the icon's placeholder must all agree: all
    // move for a file that is taken, none for one that is refused.
    EXPECT_EQ((trans->RFlags() & 0x100000) != 0, c.taken) << c.uris;
    EXPECT_EQ(form->attachmentChanged, c.taken) << c.uris;
    EXPECT_EQ(form->changed != 0, c.taken) << c.uris;
    auto* icon = dynamic_cast<CPicture*>(form->GetPane(kAttachment));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(std::string(icon->placeholder), c.taken ? "hasattachment" : "attachment") << c.uris;
    Close();
  }
  // A drop elsewhere in the window is not an attachment.
  ASSERT_NE(OpenNew("DI"), nullptr);
  // This is the same PDF that the icon accepted, so only the place of the drop can make the
  // difference.
  DropOn(kDescription, "file://" + pdf + "\r\n");
  EXPECT_EQ(form->Transaction()->RFlags() & 0x100000, 0);
  EXPECT_FALSE(form->attachmentChanged);
}

}  // namespace trnform_script_test
