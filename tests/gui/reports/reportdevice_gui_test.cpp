// The report device under GTK over the sample company: the tax return and the ledger
// listing printed through GTK's print dialog onto its "Print to File" printer, the PDF read
// back by poppler with their figures; the page setup dialog turning the page landscape for
// the next run; the clipboard mode onto GTK's clipboard. Pictures of the dialogs land in the
// screenshots folder.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/resources/builtinresources.h"
#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "foundation/files/textfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/clipboard.h"
#include "framework/view_fixture.h"
#include "gui/platform/window_support.h"
#include "gui/support/gtk_fixture.h"
#include "gui/support/messagedialog.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/periods.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/printing.h"
#include "schema/schema.h"
#include "setup/tax/ledgerlisting.h"
#include "setup/tax/taxreturn.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// The run asks with the print dialog, as the Reports menu's commands will.
class AskingReport : public CReport {
 public:
  bool OpenReport(int16_t mode, int16_t) override { return CReport::OpenReport(mode, 1); }
};

template <typename T>
T* FindDialog() {
  GList* windows = gtk_window_list_toplevels();
  T* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, T::Type()) &&
        gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = static_cast<T*>(w->data);
  g_list_free(windows);
  return found;
}
struct PrintDialog {
  static GType Type() { return GTK_TYPE_PRINT_UNIX_DIALOG; }
};
struct PageDialog {
  static GType Type() { return GTK_TYPE_PAGE_SETUP_UNIX_DIALOG; }
};

// What the dialog watcher saw and is to do.
struct Watch {
  std::string pdf;         // where "Print to File" writes
  std::string picture;     // the screenshot's name
  bool landscape = false;  // the page setup turns the page
  bool seen = false, printer = false, shot = false;
};
Watch gWatch;

// Looked for every 100 ms (the run's progress window steps the loop before the dialog is up).
gboolean AnswerPrintDialog(gpointer) {
  PrintDialog* found = FindDialog<PrintDialog>();
  if (!found) return G_SOURCE_CONTINUE;
  auto* dialog = reinterpret_cast<GtkPrintUnixDialog*>(found);
  gWatch.seen = true;
  GtkPrintSettings* settings = gtk_print_settings_copy(gtk_print_unix_dialog_get_settings(dialog));
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  const std::string uri = "file://" + gWatch.pdf;
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
  gtk_print_unix_dialog_set_settings(dialog, settings);
  g_object_unref(settings);
  qs_gui::SpinUntil(
      [&] {
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
        return printer && gtk_printer_is_virtual(printer);
      },
      10);
  gWatch.printer = gtk_print_unix_dialog_get_selected_printer(dialog) != nullptr;
  qs_gui::SpinFor(0.5);
  gWatch.shot = qs_gui::SaveScreenOf(GTK_WIDGET(dialog), gw::OutputPath(gWatch.picture));
  gtk_dialog_response(GTK_DIALOG(dialog), gWatch.printer ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

gboolean AnswerPageSetup(gpointer) {
  PageDialog* found = FindDialog<PageDialog>();
  if (!found) return G_SOURCE_CONTINUE;
  auto* dialog = reinterpret_cast<GtkPageSetupUnixDialog*>(found);
  gWatch.seen = true;
  GtkPageSetup* setup = gtk_page_setup_copy(gtk_page_setup_unix_dialog_get_page_setup(dialog));
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
  gtk_page_setup_unix_dialog_set_page_setup(dialog, setup);
  g_object_unref(setup);
  qs_gui::SpinFor(0.5);
  gWatch.shot = qs_gui::SaveScreenOf(GTK_WIDGET(dialog), gw::OutputPath(gWatch.picture));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

// Where "Print to File" writes: one path for the process, since the dialog keeps the file
// printer's choice from run to run.
std::string PrintedPath() {
  const std::string path = gw::OutputPath("reportdevice-printed.pdf");
  std::filesystem::remove(path);
  return path;
}

struct PDFText {
  int pages = 0;
  std::string text;
  double width = 0, height = 0;
};
PDFText ReadPDF(const std::string& path) {
  PDFText read;
  const std::string uri = "file://" + path;
  PopplerDocument* document = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
  if (!document) return read;
  read.pages = poppler_document_get_n_pages(document);
  for (int n = 0; n < read.pages; ++n) {
    PopplerPage* page = poppler_document_get_page(document, n);
    if (n == 0) poppler_page_get_size(page, &read.width, &read.height);
    char* text = poppler_page_get_text(page);
    read.text += text ? text : "";
    g_free(text);
    g_object_unref(page);
  }
  g_object_unref(document);
  return read;
}

// The texts of the first cells of the lines of a ruler, as the report wrote them.
std::vector<std::string> FirstCells(const CReport& report, int16_t ruler) {
  std::vector<std::string> cells;
  for (const RepLine& l : report.Lines())
    if (l.ruler == ruler && !l.cells.empty() && l.cells[0].kind == RepCell::kText &&
        l.cells[0].text.size() > 1)
      cells.push_back(l.cells[0].text);
  return cells;
}

class ReportDeviceGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    gWatch = Watch{};
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    ViewTest::TearDown();
  }
  TempFolder folder{"reportdevice-gui"};
};

TEST_F(ReportDeviceGui, TaxReturnPrintedThroughThePrintDialog) {
  gWatch.pdf = PrintedPath();
  gWatch.picture = "reportdevice-taxreturn-printdialog.png";
  g_timeout_add(100, AnswerPrintDialog, nullptr);
  AskingReport report;
  tRGParams params;
  params.flags = kGSTListTransactions;
  params.outputMode = kRepPrinter;
  New_PrintGSTReport(&report, params, true);
  EXPECT_TRUE(gWatch.seen);
  EXPECT_TRUE(gWatch.shot);
  ASSERT_TRUE(report.Completed()) << report.Error();
  qs_gui::SpinUntil([&] { return std::filesystem::exists(gWatch.pdf); }, 10);
  const PDFText pdf = ReadPDF(gWatch.pdf);
  ASSERT_GT(pdf.pages, 0) << "poppler reads the printed file";
  const std::vector<std::string> codes = FirstCells(report, 143);
  ASSERT_FALSE(codes.empty()) << "the return has its tax code lines";
  for (const std::string& code : codes) EXPECT_NE(pdf.text.find(code), std::string::npos) << code;
  for (const RepLine& l : report.Lines())
    if (l.kind == RepLine::kCentred && !l.cells.empty() && !l.cells[0].text.empty())
      EXPECT_NE(pdf.text.find(l.cells[0].text.substr(0, 20)), std::string::npos) << l.cells[0].text;
  EXPECT_NE(pdf.text.find("Page 1"), std::string::npos);
  // The figures of the tax code lines (net, tax and gross in the ruler's money format).
  int figures = 0;
  for (const RepLine& l : report.Lines()) {
    if (l.ruler != 143 || l.kind != RepLine::kCells) continue;
    for (size_t i = 5; i < l.cells.size(); ++i) {
      if (l.cells[i].kind != RepCell::kAmount || l.cells[i].amount == 0) continue;
      Str255 number;
      NumberFormatter().FmtFtoP(3, l.cells[i].amount, number);
      EXPECT_NE(pdf.text.find(PToStd(number)), std::string::npos) << PToStd(number);
      ++figures;
    }
  }
  EXPECT_GT(figures, 0);
}

TEST_F(ReportDeviceGui, LedgerListingPrintedThroughThePrintDialog) {
  gWatch.pdf = PrintedPath();
  gWatch.picture = "reportdevice-ledger-printdialog.png";
  g_timeout_add(100, AnswerPrintDialog, nullptr);
  AskingReport report;
  tTransRepArg arg;
  arg.params.flags = 0;
  arg.params.outputMode = kRepPrinter;
  arg.firstPeriod = 1;
  arg.lastPeriod = int16_t(gPeriods.CurrentPeriod());
  ASSERT_TRUE(PrintLedger(&report, arg, nullptr));
  EXPECT_TRUE(gWatch.shot);
  qs_gui::SpinUntil([&] { return std::filesystem::exists(gWatch.pdf); }, 10);
  const PDFText pdf = ReadPDF(gWatch.pdf);
  ASSERT_GT(pdf.pages, 0);
  int checked = 0;
  for (const RepLine& l : report.Lines()) {
    if (l.kind != RepLine::kCells || l.cells.size() < 6 || l.cells[4].text.size() < 3) continue;
    EXPECT_NE(pdf.text.find(l.cells[4].text), std::string::npos) << l.cells[4].text;
    if (++checked == 20) break;
  }
  EXPECT_GT(checked, 0) << "the listing has movement lines";
}

// The page setup dialog turns the page landscape; the next run, given the format, is.
TEST_F(ReportDeviceGui, PageSetupToLandscapeHoldsForTheNextRun) {
  gWatch.picture = "reportdevice-pagesetup.png";
  CReport first;
  Str255 title;
  StdToP("Landscape", title);
  first.IReport(title, nullptr, nullptr, nullptr);
  g_timeout_add(100, AnswerPageSetup, nullptr);
  ASSERT_TRUE(first.DoPageSetup());
  EXPECT_TRUE(gWatch.shot);
  ASSERT_NE(first.PageFormat(), nullptr);
  EXPECT_TRUE(first.PageFormat()->landscape);
  const std::string path = folder.Path("landscape.pdf");
  CReport next;
  next.IReport(title, first.PageFormat(), nullptr, nullptr);
  auto* file = new CTextFile;
  file->IDataFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  file->Specify(&spec);
  next.exportFile = file;
  ASSERT_TRUE(next.OpenReport(kRepPDFFile, 0));
  next.UseStdRuler();
  next.Print({RepCell::Text("Across the page")});
  next.NewLine();
  next.CloseReport(true, false);
  const PDFText pdf = ReadPDF(path);
  ASSERT_EQ(pdf.pages, 1);
  EXPECT_GT(pdf.width, pdf.height);
  EXPECT_NE(pdf.text.find("Across the page"), std::string::npos);
}

TEST_F(ReportDeviceGui, ClipboardModeOntoGtksClipboard) {
  // The application's clipboard, as the program makes it at start.
  const bool own = gClipboard == nullptr;
  if (own) {
    gClipboard = new CClipboard;
    gClipboard->IClipboard(gApplication);
  }
  CReport report;
  Str255 title;
  StdToP("Clip", title);
  report.IReport(title, nullptr, nullptr, nullptr);
  ASSERT_TRUE(report.OpenReport(kRepClipboard, 0));
  CRepRuler ruler(500, {{150, -1, 'L'}, {100, -1, 'L'}}, -1);
  report.UseRuler(&ruler);
  report.Print({RepCell::Text("Cash at bank"), RepCell::Text("42")});
  report.NewLine();
  report.UseStdRuler();
  report.CloseReport(true, false);
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("Cash at bank\t42"), std::string::npos) << text;
  g_free(text);
  if (own) {
    gClipboard->Dispose();
    gClipboard = nullptr;
  }
}

}  // namespace
}  // namespace qs_test
