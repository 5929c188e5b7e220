// Type-ahead over a pane whose rows are a new document's transactions: the typed text is
// looked up in the first column's field alone (through its index when it has one) and finds
// the very row that reading every row's text finds, whatever the selection's order and
// members.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "foundation/text/pstring.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "lists/typesellistpane.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// A pane over a selection: a cell is the stored text of its column's field, counted.
class TypeSelRecordPane : public CTypeSelListPane {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    ++textsRead;
    Str255 value = {0};
    selection->SeekToIndex(row);
    selection->FetchField(cols[size_t(column)].field, value, sizeof value);
    CopyPString(value, text);
  }
  CSelection* RowSelection() override { return useSelection ? selection : nullptr; }

  CFilesystemSelection* selection = nullptr;
  bool useSelection = true;
  int32_t textsRead = 0;
};

class TypeSelRecordTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    selection = static_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, ""));
    // References in random order, a few in lower case; names that share their first
    // bytes, differ in case, hold accents or are empty.
    const char* const names[] = {"Acme Supplies", "ACME SUPPLIES", "acme sup", "Orchard Dental", "",
                                 "\xC3\xA9t\xC3\xA9 Caf\xC3\xA9", "Zed", "Acme @ Home"};
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    for (int32_t i = 0; i < kRecords; ++i) {
      selection->ZeroBuffer(image.data());
      char ref[16];
      std::snprintf(ref, sizeof ref, i % 5 ? "R%05d" : "r%05d", (i * 7919) % 1000);
      Put(image, kTransOurRef, ref);
      Put(image, kTransToFrom, std::string(names[(i * 31) % 8]) + (i % 3 ? " " + std::to_string(i % 17) : ""));
      ASSERT_EQ(selection->CreateAndWrite(image.data()), noErr);
    }
    selection->AllRecords();
    ASSERT_EQ(selection->RecordsInSelection(), kRecords);
  }
  void TearDown() override {
    if (selection) selection->Dispose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    ViewTest::TearDown();
  }
  void Put(std::vector<unsigned char>& image, int16_t field, const std::string& text) {
    unsigned char* at = image.data() + selection->FieldOffset(field) - 16;
    at[0] = uint8_t(text.size());
    std::memcpy(at + 1, text.data(), text.size());
  }
  TypeSelRecordPane* MakePane(int16_t field) {
    window = NewWindow(300, 200);
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(window, DirectorOf(window), 300, 200, 0, 0, sizeELASTIC, sizeELASTIC, false, true, false);
    auto* pane = new TypeSelRecordPane;
    pane->selection = selection;
    ColumnSet columns(2);
    columns[0] = {120, field, 'L', "First", std::nullopt};
    columns[1] = {120, kTransOurRef, 'L', "Reference", std::nullopt};
    pane->IListPane(scroll, DirectorOf(window), nullptr, columns, 2, 1, 16, selection->RecordsInSelection(), 5);
    window->Show();
    return pane;
  }

  static constexpr int32_t kRecords = 400;
  TempFolder folder{"typesel"};
  CFilesystemSelection* selection = nullptr;
  SnappingWindow* window = nullptr;
};

TEST_F(TypeSelRecordTest, TheFieldFindsTheRowThatReadingEveryRowFinds) {
  struct Order {
    const char* name;
    void (*arrange)(CFilesystemSelection*);
  };
  const Order orders[] = {
      {"record order", [](CFilesystemSelection* s) { s->SortByKey(0, kAscending); }},
      {"record order backward", [](CFilesystemSelection* s) { s->SortByKey(0, kDescending); }},
      {"reference index backward",
       [](CFilesystemSelection* s) { s->SortByKey(s->KeyNumber(kTransOurRef), kDescending); }},
      {"sorted by name", [](CFilesystemSelection* s) { s->SortByField(1, kTransToFrom, kDescending); }},
      {"every third record left out, by name",
       [](CFilesystemSelection* s) {
         for (int32_t m = 0; m < kRecords; m += 3) s->RemoveFromSelection(m);
         s->SortByField(1, kTransToFrom, kAscending);
       }},
  };
  // Prefixes with many matches and with one, letter case, a contains pattern, an exact
  // text, an "@" inside, the empty pattern, and none.
  const char* const patterns[] = {"R@",     "r0001@",    "R00017", "acme s@", "ACME @", "@dent@", "\xC3\xA9t@",
                                  "@",      "a@x@",      "",       "zed",     "Zed 1@", "Q@",     "R9@"};
  for (const Order& order : orders) {
    int found = 0;
    for (int16_t field : {kTransOurRef, kTransToFrom}) {
      selection->AllRecords();
      order.arrange(selection);
      TypeSelRecordPane* pane = MakePane(field);
      for (const char* text : patterns) {
        Str255 pattern;
        StdToP(text, pattern);
        pane->useSelection = false;
        const int32_t read = pane->FindTypedRow(pattern);
        pane->useSelection = true;
        pane->textsRead = 0;
        EXPECT_EQ(pane->FindTypedRow(pattern), read) << order.name << ", field " << field << ", \"" << text << '"';
        EXPECT_EQ(pane->textsRead, 0);
        found += read >= 0;
      }
    }
    EXPECT_GE(found, 10) << order.name;  // the patterns do find rows
  }
}

TEST_F(TypeSelRecordTest, TypingSelectsTheRowAndNotifies) {
  selection->SortByField(1, kTransToFrom, kAscending);
  TypeSelRecordPane* pane = MakePane(kTransOurRef);
  Str255 pattern;
  StdToP("r0001@", pattern);
  pane->HighlightByText(pattern);
  ASSERT_EQ(pane->SelectedRows().size(), 1u);
  Str255 text;
  pane->GetText(pane->SelectedRows()[0], 0, text);
  EXPECT_EQ(CompPStrings(text, pattern), 0) << PToStd(text);
  EXPECT_EQ(DirectorOf(window)->commands.back(), kItemMessage | 5);
  // No match leaves the selection.
  StdToP("x@", pattern);
  const std::vector<int32_t> before = pane->SelectedRows();
  pane->HighlightByText(pattern);
  EXPECT_EQ(pane->SelectedRows(), before);
  // A field the pane cannot look up alone (a number) is read row by row.
  pane->MutableColumns()[0].field = kTransPeriod;
  pane->textsRead = 0;
  StdToP("0@", pattern);
  pane->FindTypedRow(pattern);
  EXPECT_EQ(pane->textsRead, selection->RecordsInSelection());
}

}  // namespace
}  // namespace qs_test
