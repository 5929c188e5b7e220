// Printing and the print devices under GTK, driven as a user drives them, with a fixture
// form printer of numbered cards standing in for the custom forms until a Print command
// exists: GTK's print dialog comes up with the saved "Print to File" settings, Return
// prints, and poppler reads the three pages of the file with every card where the grid put
// it; the spooling window shows over a long PDF run and a click on its Cancel ends the run;
// the PDF device's save panel names the file poppler reads; and a page pane of the
// navigator replays a spool as poppler renders the PDF of the same spool. The pictures land
// in the build folder.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/bridge_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/preview.h"
#include "gui/platform/control_harness.h"
#include "gui/support/messagedialog.h"
#include "gui/support/screen_picture.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/mainqueue.h"
#include "platform/printing.h"
#include "render/devices.h"
#include "render/devices_support.h"
#include "render/renderhooks.h"
#include "render/spooldevices.h"
#include "render/spoolfile.h"
#include "render/spoolwait.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace printing_gui_test {

using namespace qs_test;
using qs_gui::SpinUntil;

using qs_gui::DialogUp;

class GtkPrinting : public BridgeTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    BridgeTest::SetUp();
    platform::SetClock(nullptr);  // real time: GTK's dialogs and the window's redraws run on it
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallRenderHooks();
  }
  void TearDown() override {
    if (device) device->Dispose();
    KillSpoolingProgressWindow();
    gSpoolCancelHit = false;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    BridgeTest::TearDown();
  }

  template <class Device>
  Device* New(int records) {
    auto* made = NewCardDevice<Device>(cards, records);
    device = made;
    return made;
  }

  // The settings a user left after printing to a file: the "Print to File" printer
  // writing PDF at the path.
  static void SaveSettingsPrintingTo(const std::string& path) {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    std::string folder = std::string(g_get_user_config_dir()) + "/quillstack";
    g_mkdir_with_parents(folder.c_str(), 0700);
    ASSERT_TRUE(
        gtk_print_settings_to_file(settings, (folder + "/print-settings").c_str(), nullptr));
    g_object_unref(settings);
  }

  CardPrinter cards;
  CXPrinter* device = nullptr;
};

TEST_F(GtkPrinting, TheDialogPrintsThreePagesToAFileWithEveryCardInPlace) {
  std::string out = gw::OutputPath("printed_cards.pdf");
  std::filesystem::remove(out);
  SaveSettingsPrintingTo(out);
  New<CXPrinter>(18);

  bool sawFileprinter = false, shot = false;
  platform::PostToMainQueue([&] {
    GtkWidget* dialog = nullptr;
    SpinUntil(
        [&] {
          return (dialog = DialogUp(GTK_TYPE_PRINT_UNIX_DIALOG)) && gtk_widget_get_mapped(dialog);
        },
        20);
    if (!dialog) return;
    // The printers come in from their backends a moment after the dialog shows.
    SpinUntil(
        [&] {
          GtkPrinter* printer =
              gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
          return printer && g_str_equal(gtk_printer_get_name(printer), "Print to File");
        },
        20);
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
    sawFileprinter = printer && g_str_equal(gtk_printer_get_name(printer), "Print to File");
    qs_gui::SpinFor(0.5);
    shot = qs_gui::SaveScreenOf(dialog, gw::OutputPath("print_dialog.png"));
    // Return on the dialog, as the X server delivers it.
    for (bool press : {true, false})
      gw::PutKey(gtk_widget_get_window(dialog), gw::KeycodeOf(GDK_KEY_Return), GDK_KEY_Return, 0,
                 press);
  });
  EXPECT_TRUE(device->DoPrint(true, P("March Invoices")));
  EXPECT_TRUE(sawFileprinter);
  EXPECT_TRUE(shot);
  EXPECT_EQ(device->pageCount, 3);
  // The file backend writes the file as the main loop runs.
  ASSERT_TRUE(SpinUntil([&] { return PDFReader(out).Pages() == 3; }, 20));
  PDFReader pdf(out);
  ExpectCardsInPlace(pdf, 18);
  // The settings stay for the next run, readable by the user alone.
  struct stat info {};
  ASSERT_EQ(
      stat((std::string(g_get_user_config_dir()) + "/quillstack/print-settings").c_str(), &info),
      0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(GtkPrinting, ThePageSetupDialogChangesTheFormatOnlyWhenConfirmed) {
  New<CXPrinter>(1);
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    bool shot = false;
    platform::PostToMainQueue([&] {
      GtkWidget* dialog = nullptr;
      SpinUntil(
          [&] {
            return (dialog = DialogUp(GTK_TYPE_PAGE_SETUP_UNIX_DIALOG)) &&
                   gtk_widget_get_mapped(dialog);
          },
          20);
      if (!dialog) return;
      qs_gui::SpinFor(0.3);
      if (confirm) shot = qs_gui::SaveScreenOf(dialog, gw::OutputPath("page_setup_dialog.png"));
      // The user turns the page on its side.
      GtkPageSetup* setup = gtk_page_setup_copy(
          gtk_page_setup_unix_dialog_get_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(dialog)));
      gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
      gtk_page_setup_unix_dialog_set_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(dialog), setup);
      g_object_unref(setup);
      gtk_dialog_response(GTK_DIALOG(dialog), confirm ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    });
    EXPECT_EQ(device->DoPageSetup(), confirm);
    EXPECT_EQ(device->GetPrintRecord()->landscape, confirm);
    EXPECT_EQ(shot, confirm);
  }
  LongRect paper, page;
  device->GetPageInfo(&paper, &page);
  EXPECT_EQ(paper.right - paper.left, 792);
  EXPECT_EQ(paper.bottom - paper.top, 612);
}

TEST_F(GtkPrinting, TheSpoolingWindowShowsAndItsCancelEndsALongRun) {
  New<CXPDFer>(100000);
  bool clicked = false, shot = false;
  int clickedAt = -1;
  cards.onPrint = [&](int record) {
    if (clicked || record < 60 || !gSpoolWindow) return;
    platform::NativeWindow* native = gSpoolWindow->window->nativeWindow;
    if (!native ||
        !gw::PumpUntil([&] { return gtk_widget_get_mapped(gw::ToplevelWidget(*native)); }, 5000))
      return;
    gw::PumpFor(200);
    shot = native->WritePNG(gw::OutputPath("spooling_window.png"));
    GtkWidget* cancel = gw::WidgetOf(*gSpoolWindow->GetPane(1)->nativeView);
    qs_gui::ClickCentre(cancel);  // handled by the window's next redraw
    clicked = true;
    clickedAt = record;
  };
  EXPECT_TRUE(device->DoPrint(false, P("Long Run")));
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(shot);
  EXPECT_EQ(device->status, kUserCancelledStatus);
  // Stopped at a place soon after the click, not at once and not at the end.
  EXPECT_GT(int(cards.printed.size()), clickedAt);
  EXPECT_LT(cards.printed.size(), 5000u);
  EXPECT_FALSE(HaveSpoolWindow());
  EXPECT_FALSE(gSpoolCancelHit);
}

TEST_F(GtkPrinting, ThePDFSavePanelNamesAFilePopplerReads) {
  qs_test::TempFolder folder("pdfpanel");
  New<CXPDFer>(18);
  bool shot = false;
  platform::PostToMainQueue([&] {
    GtkWidget* panel = nullptr;
    SpinUntil(
        [&] {
          return (panel = DialogUp(GTK_TYPE_FILE_CHOOSER_DIALOG)) && gtk_widget_get_mapped(panel);
        },
        20);
    if (!panel) return;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_current_folder(chooser, folder.Root().c_str());
    gtk_file_chooser_set_current_name(chooser, "Cards.pdf");
    qs_gui::SpinFor(0.5);
    shot = qs_gui::SaveScreenOf(panel, gw::OutputPath("pdf_save_panel.png"));
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_TRUE(device->DoPrint(true, P("March Cards")));
  EXPECT_TRUE(shot);
  PDFReader pdf(folder.Path("Cards.pdf"));
  ASSERT_EQ(pdf.Pages(), 3);
  EXPECT_EQ(pdf.Find(PDFReader::Label(17)).page, 3);
}

// ---- a navigator page pane replaying a spool ----

// Two forms a page, each a tinted card with its label.
class TintedCards : public CardPrinter {
 public:
  void Print1Form(LongRect* card) override {
    const RGBColor tint{52000, 58000, 65535}, black{0, 0, 0};
    device->SetForeColor(&tint, 1);
    device->FillSolidRect(card);
    device->SetForeColor(&black, 1);
    CardPrinter::Print1Form(card);
  }
};

TEST_F(GtkPrinting, ANavigatorPagePaneReplaysASpoolAsPopplerRendersItsPDF) {
  qs_test::TempFolder folder("pagepane");
  // A small sheet, its printable page 10 points in from the paper's edges.
  TintedCards tinted;
  auto* spooler = new CXMLSpooler;
  spooler->noPrinter = 1;
  spooler->IXPrinter(&tinted);
  device = spooler;
  spooler->paperRect = LongRect{-10, -10, 310, 410};
  spooler->pageRect = LongRect{0, 0, 300, 400};
  spooler->cardWidth = 180;
  spooler->cardHeight = 120;
  tinted.margins = LongRect{20, 20, 20, 20};
  tinted.records = 4;
  tinted.device = spooler;
  std::string spoolPath = folder.Path("page.xml");
  spooler->pdfFile = new CFileSpec;
  spooler->pdfFile->Specify(spoolPath.c_str());
  ASSERT_TRUE(spooler->DoPrint(false, P("")));

  // The PDF of the same spool, rendered by poppler.
  auto* spool = new CSpoolFile;
  spool->ISpoolFile();
  CFileSpec spoolSpec;
  spoolSpec.Specify(spoolPath.c_str());
  spool->Specify(&spoolSpec);
  ASSERT_TRUE(spool->Preparse());
  CFileSpec pdfSpec;
  pdfSpec.Specify(folder.Path("page.pdf").c_str());
  int32_t first = 1;
  ASSERT_TRUE(spool->SaveAsPDF(&spool->paperRect, &spool->pageRect, 1, &pdfSpec, first, 1));
  if (spool->IsOpen()) spool->Close();
  spool->Dispose();
  const qs_gui::Picture pdf = qs_gui::FromPDFPage(folder.Path("page.pdf"));
  ASSERT_EQ(pdf.width, 420);
  ASSERT_EQ(pdf.height, 320);

  // The pane at one pixel a point: the paper 8 pixels in from its edges.
  CPreviewRec record;
  record.spoolPath = spoolPath;
  record.paperRect = LongRect{-10, -10, 310, 410};
  record.pageRect = LongRect{0, 0, 300, 400};
  record.hasPage = true;
  record.firstShown = 1;
  CWindow* window = NewBridgeWindow(436, 336);
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  auto* pane = new CPreviewPane;
  pane->IPreviewPane(window, window->GetSupervisor(), &record);
  ASSERT_DOUBLE_EQ(pane->FitScale(), 1.0);
  pane->Refresh();
  gw::PumpFor(300);
  window->nativeWindow->WritePNG(gw::OutputPath("page_pane_window.png"));
  const qs_gui::Picture screen =
      qs_gui::FromScreen(gw::WidgetOf(*pane->nativeView), 420, 320, 8, 8);
  ASSERT_EQ(screen.width, 420);
  EXPECT_TRUE(qs_gui::SavePicture(screen, gw::OutputPath("page_pane_screen.png")));
  EXPECT_TRUE(qs_gui::SavePicture(pdf, gw::OutputPath("page_pane_pdf.png")));
  EXPECT_LE(qs_gui::DisagreementPerMille(screen, pdf), 5);
  // The measure tells a page drawn two points off its place apart.
  EXPECT_GT(qs_gui::DisagreementPerMille(screen, pdf, 2, 0), 10);
  EXPECT_GT(qs_gui::DisagreementPerMille(screen, pdf, 0, 2), 10);
  record.spoolPath.clear();  // the folder removes it
}

}  // namespace printing_gui_test
