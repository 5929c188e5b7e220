// The statement grid under GTK in its host window over a real document with a customer's
// open invoices, showing a bank's OFX statement as the statement reader reads it, worked
// with the X server's keys and clicks: an amount typed short splits
// the line and the remainder's account is typed, the skip of a bank fee clicked, the
// reconcile switch ticked and a line's box clicked, and a customer's code typed into a
// receipt opens the mini receipt (form 31010), where Distribute and OK allocate it: the
// grid shows "<1 invoice>". A line whose commit check failed shows its account red.
// A long payee's editor keeps its cell's height and font. Pictures of the grid and of the mini
// receipt are left in the screenshots folder.
#include <gtk/gtk.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/import/statementread.h"
#include "banking/statementgrid_host.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "framework/form_fixture.h"
#include "lists/choice/chooserecs.h"
#include "receivables/minireceipt/receivemini.h"
#include "gui/framework/dialog_support.h"
#include "lists/grid/adhoctext.h"
#include "gui/lists/content_click.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "platform/clock.h"
#include "posting/engine/posting.h"
#include "receivables/receivables.h"
#include "support/fixtures.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class StatementGridGui : public GtkDialogTest {
 protected:
  void SetUp() override {
    GtkDialogTest::SetUp();
    platform::SetClock(nullptr);  // the statement is dated today
    gFormTemplateTable = WithBuiltInForms(CompiledFixtureForms("banking", {"170-statementgrid.txt"}));
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    InstallPostingHooks();
    InstallReceivablesHooks();
    InstallChoiceLists();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    MakeReceiptBook();
    DescribeAccount("4000", "Sales");
    DescribeAccount("6000", "Expenses");
    DescribeAccount("6100", "Power");
  }
  void TearDown() override {
    if (host && !Disposed(host)) host->Close(false);
    if (host) ForgetDisposal(host);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    GtkDialogTest::TearDown();
  }

  void Type(const std::string& text) {
    for (char c : text) qs_gui::PressKey(*host->window->nativeWindow, gdk_unicode_to_keyval(guint32(c)));
    gw::PumpFor(60);
  }
  void Key(guint keyval) {
    qs_gui::PressKey(*host->window->nativeWindow, keyval);
    gw::PumpFor(60);
  }
  void ClickCell(int32_t row, int16_t column) {
    LongRect cell;
    grid->CellToRect(LongPoint{row, column}, cell);
    grid->FrameToWindR(cell);
    ClickContentAt(host->window, gw::WidgetOf(*grid->nativeView), int((cell.left + cell.right) / 2),
                   int((cell.top + cell.bottom) / 2));
    gw::PumpFor(120);
  }
  std::string Cell(int32_t row, int16_t column) {
    Str255 text;
    grid->GetText(row, column, text);
    return PToStd(text);
  }

  // The statement lines of a fixture file, read as the import window reads a bank's file.
  std::vector<CStatementLine*> ReadStatement(const std::string& name) {
    CFileSpec spec;
    spec.Specify(FixturePath("banking/" + name).c_str());
    auto* file = new CTextFile;
    file->IDataFile();
    file->Specify(&spec);
    std::vector<CStatementLine*> read;
    if (file->Open(fsRdPerm) == noErr) {
      auto* lines = new CList;
      lines->IList();
      tStatementReadOptions options;
      options.settings.bankAccount = "1000";
      options.settings.receiptAccount = "4000";
      options.settings.paymentAccount = "6000";
      tStatementReadResult result = RunStatementReader(NewStatementReader(false), file, options, lines);
      EXPECT_TRUE(result.ok) << name;
      for (int32_t n = 1; n <= lines->GetNumItems(); ++n) read.push_back(static_cast<CStatementLine*>(lines->NthItem(n)));
      lines->Dispose();  // the lines go on to the grid
      file->Close();
    }
    file->Dispose();
    return read;
  }

  // The host window over the lines, shown.
  void Show(const std::vector<CStatementLine*>& lines) {
    host = StatementGridHost::Open(lines);
    ASSERT_NE(host, nullptr);
    DetectDisposal(host);
    grid = host->grid;
    ASSERT_TRUE(gw::ShowAndWait(*host->window->nativeWindow));
    gw::PumpFor(200);
  }

  TempFolder folder{"statementgrid-gui"};
  StatementGridHost* host = nullptr;
  CQIFList* grid = nullptr;
};

TEST_F(StatementGridGui, CellsTypedASkipTheReconcileBoxAndACustomerAllocatedThroughTheMiniReceipt) {
  const tDate today = CurrentDate();
  AddPostedInvoice({"INV-1", "ACME", "1100", 250, 0, false, "", 0, today - 86400});
  const std::vector<CStatementLine*> lines = ReadStatement("grid/statement.ofx");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(PToStd(lines[0]->payee), "Acme Ltd");
  EXPECT_EQ(PToStd(lines[1]->account), "6000");
  ASSERT_NO_FATAL_FAILURE(Show(lines));

  // The power bill split: 50 typed, Tab, the remainder's account typed.
  ClickCell(1, CQIFList::kAmountColumn);
  ASSERT_TRUE(gw::PumpUntil([&] { return grid->CurrentEditor() != nullptr; }));
  ASSERT_EQ(grid->ActiveCell().h, CQIFList::kAmountColumn);
  grid->CurrentEditor()->SelectAll();
  Type("50");
  Key(GDK_KEY_Tab);
  ASSERT_EQ(grid->rows, 5);
  EXPECT_EQ(Cell(2, CQIFList::kAmountColumn), "30.00");
  EXPECT_EQ(grid->ActiveCell().v, 2);
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kAccountColumn);
  Type("6100");
  Key(GDK_KEY_Tab);
  EXPECT_EQ(Cell(2, CQIFList::kAccountColumn), "6100");
  EXPECT_EQ(Cell(2, CQIFList::kAccountNameColumn), "Power");
  EXPECT_EQ(Cell(1, CQIFList::kStatusColumn), "Manual");

  // The bank fee skipped.
  ClickCell(3, CQIFList::kStatusColumn);
  EXPECT_TRUE(grid->Line(3)->skip);
  EXPECT_EQ(Cell(3, CQIFList::kStatusColumn), "Skip");

  // The reconcile switch, then the interest line's box.
  qs_gui::ClickCentre(ItemWidget(host, kHostReconcileItem));
  ASSERT_TRUE(gw::PumpUntil([&] { return grid->ReconcileColumnOn(); }));
  ClickCell(4, CQIFList::kReconcileColumn);
  EXPECT_TRUE(grid->Line(4)->reconcile);

  // The customer's code on the deposit: the mini receipt opens, distributes and is accepted.
  bool sawMini = false;
  std::string title;
  WhenDialogShown([&](CForm* form, platform::NativeWindow& window) {
    auto* mini = dynamic_cast<CReceiveMini*>(form);
    sawMini = mini != nullptr;
    if (!mini) {
      form->HitCancel();
      return;
    }
    title = TitleOf(mini);
    qs_gui::ClickCentre(ItemWidget(mini, CReceiveMini::kDistribute));
    gw::PumpFor(300);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("statementgrid-minireceipt.png"));
    qs_gui::ClickCentre(ItemWidget(mini, CReceiveMini::kOK));
  });
  DialogSafety safety;
  ClickCell(0, CQIFList::kNameColumn);
  ASSERT_TRUE(gw::PumpUntil([&] { return grid->CurrentEditor() != nullptr; }));
  ASSERT_EQ(grid->ActiveCell().h, CQIFList::kNameColumn);
  Type("ACME");
  Key(GDK_KEY_Tab);
  ASSERT_TRUE(gw::PumpUntil([&] { return grid->Line(0)->allocation != nullptr || stateTOS == 0; }));
  EXPECT_TRUE(sawMini);
  EXPECT_EQ(title, "Allocate Receipt to Invoices");
  ASSERT_NE(grid->Line(0)->allocation, nullptr);
  EXPECT_EQ(Cell(0, CQIFList::kAccountColumn), "<1 invoice>");
  EXPECT_EQ(Cell(0, CQIFList::kAccountNameColumn), "");
  EXPECT_EQ(grid->SumPaymentsInBatchAgainstInvoice(grid->Line(0)->allocation->Allocations()[0].invoice), 250);
  // A commit's check failed on the interest line: its account shows red.
  grid->Line(4)->error = 1;
  grid->RedrawLine(4);
  host->window->nativeWindow->MakeKeyAndOrderFront();
  gw::PumpFor(300);
  SaveContentPicture(host->window, "statementgrid-gui.png");
}

// A payee longer than its cell: the editor laid over it keeps the cell's height (its entry
// shows one line, scrolled, never the lines the text would wrap to) and the grid's 11-point
// font, so the row below stays in sight.
TEST_F(StatementGridGui, TheEditorOfALongPayeeKeepsItsCellsHeightAndFont) {
  std::vector<CStatementLine*> lines = ReadStatement("grid/statement.ofx");
  ASSERT_FALSE(lines.empty());
  StdToP("Port Dova Power and Telephone Company", lines[0]->payee);
  ASSERT_NO_FATAL_FAILURE(Show(lines));
  for (int32_t row : {0, 1}) {
    ClickCell(row, CQIFList::kPayeeColumn);
    ASSERT_TRUE(gw::PumpUntil([&] { return grid->CurrentEditor() != nullptr; }));
    CAdHocText* editor = grid->CurrentEditor();
    LongRect cell;
    grid->CellToRect(LongPoint{row, CQIFList::kPayeeColumn}, cell);
    EXPECT_EQ(editor->vLocation, cell.top) << "row " << row;
    EXPECT_EQ(editor->height, cell.bottom - cell.top) << "row " << row;
    GtkWidget* entry = gw::WidgetOf(*editor->nativeView);
    GtkAllocation shown;
    gtk_widget_get_allocation(entry, &shown);
    EXPECT_LE(shown.height, editor->height + 2) << "row " << row;
    PangoFontDescription* font = nullptr;
    GtkStyleContext* style = gtk_widget_get_style_context(entry);
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
    ASSERT_NE(font, nullptr);
    // GTK keeps the size in points, at its own resolution.
    gint xftDpi = 0;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xftDpi, nullptr);
    const double resolution = xftDpi > 0 ? xftDpi / 1024.0 : 96;
    const double pixels = double(pango_font_description_get_size(font)) / PANGO_SCALE * resolution / 72;
    EXPECT_NEAR(pixels, 11, 0.75) << "row " << row;  // the theme's own is over 13
    pango_font_description_free(font);
  }
  SaveContentPicture(host->window, "statementgrid-long-payee.png");
}

}  // namespace
}  // namespace qs_test
