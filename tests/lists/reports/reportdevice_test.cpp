// The report device's pages and modes: pages made or none, reserved lines, fitting the page
// to a width, fixed pages, what each mode opens as and its output read back by a reader of
// its own (poppler, expat, xmllint, Python's csv, gdk-pixbuf), the footers, a cancelled or
// failed close, e-mailed output, the spreadsheet and word-processor hand-over and a run
// killed while it exports over an older file.
#include <expat.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <poppler.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/apppreferences.h"
#include "app/shell/launching.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/transactions/detail.h"
#include "platform/cursor.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "platform/printing.h"
#include "render/fontregistry.h"
#include "render/mailsettings.h"
#include "render/spoolfile.h"
#include "render/spoolwait.h"
#include "support/errorlog.h"
#include "support/tempfolder.h"

extern char** environ;

namespace qs_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A text file made for the device to write into.
CTextFile* ExportFileAt(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  return file;
}

// The text elements of a page spool, as expat reads them.
std::vector<std::string> SpoolTexts(const std::string& xml) {
  struct State {
    std::vector<std::string> texts;
    bool inText = false;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const char* name, const char**) {
        auto* s = static_cast<State*>(data);
        if (std::string(name) == "text") {
          s->inText = true;
          s->texts.emplace_back();
        }
      },
      [](void* data, const char*) { static_cast<State*>(data)->inText = false; });
  XML_SetCharacterDataHandler(parser, [](void* data, const char* text, int length) {
    auto* s = static_cast<State*>(data);
    if (s->inText) s->texts.back().append(text, size_t(length));
  });
  const bool parsed = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  EXPECT_TRUE(parsed) << "the spool is well-formed XML";
  return state.texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Pages the preview was handed, per run.
int gPreviewPages = -1;
void RecordPreview(ConstStringPtr, CSpoolFile* spool, LongRect*, LongRect*, int32_t pages,
                   OpaquePMPageFormat*, double, bool) {
  gPreviewPages = pages;
  spool->ThrowOut();
  spool->Dispose();
}

class ReportDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept = gPreviewDeviceHooks;
    gPreviewDeviceHooks.instantiate = RecordPreview;
    gPreviewPages = -1;
    platform::HeadlessPrinting::Instance().Reset();
  }
  void TearDown() override {
    gPreviewDeviceHooks = kept;
    gNoGUI = false;
  }
  static void Title(CReport& report, const std::string& title) {
    Str255 p;
    StdToP(title, p);
    report.IReport(p, nullptr, nullptr, nullptr);
  }
  static void Lines(CReport& report, int n) {
    for (int i = 0; i < n; ++i) {
      report.Print({RepCell::Text("Line " + std::to_string(i)), RepCell::Amount(i * 1.5)});
      report.NewLine();
    }
  }
  PreviewDeviceHooks kept;
  TempFolder folder{"reportdevice"};
};

// A run whose lines fit one page makes exactly one; a run with none makes no page and
// shows no preview; a long one breaks its pages.
TEST_F(ReportDeviceTest, PreviewPagesAreThoseTheLinesNeed) {
  struct Case {
    int lines;
    int pages;  // -1: no preview shown
  };
  for (const Case& c : {Case{0, -1}, Case{3, 1}, Case{200, 5}}) {
    gPreviewPages = -1;
    CReport report;
    Title(report, "Pages");
    ASSERT_TRUE(report.OpenReport(kRepPreview, 0));
    report.UseStdRuler();
    Lines(report, c.lines);
    EXPECT_EQ(report.CloseReport(true, false), nullptr);
    if (c.pages == 1 || c.pages == -1)
      EXPECT_EQ(gPreviewPages, c.pages) << c.lines;
    else
      EXPECT_GT(gPreviewPages, 1) << c.lines;
    EXPECT_EQ(report.PageNumber(), -1);
  }
}

// With reserved lines, closing first fills the last page down to the reserved area.
TEST_F(ReportDeviceTest, ReservedLinesFillTheLastPage) {
  CReport report;
  Title(report, "Reserved");
  report.reservedLines = 4;
  ASSERT_TRUE(report.OpenReport(kRepPreview, 0));
  report.UseStdRuler();
  Lines(report, 2);
  const int32_t left = report.LinesLeft();
  ASSERT_GT(left, 0);
  report.CloseReport(true, false);
  int newLines = 0;
  for (const RepLine& l : report.Lines()) newLines += l.kind == RepLine::kNewLine;
  EXPECT_EQ(newLines, 2 + left);
  EXPECT_EQ(gPreviewPages, 1);
}

// Fitting a letter page (504 points of text at 100 %) to a width.
TEST_F(ReportDeviceTest, BestPageWidthScalesOrWidensTheMargins) {
  struct Case {
    const char* name;
    int16_t startScale;
    bool widen;
    int16_t width;
    int16_t scale;
    int32_t left, right;  // margins after
  };
  const Case cases[] = {
      {"a 50 % scale left from a run is reset", 50, false, 400, 100, 54, 54},
      {"twice as wide halves the scale", 100, false, 1008, 50, 54, 54},
      {"never below 10 %", 100, false, 30000, 10, 54, 54},
      {"widened margins centre a narrow ruler", 100, true, 404, 100, 104, 104},
  };
  for (const Case& c : cases) {
    CReport report;
    Title(report, "Width");
    report.SetPageScaling(c.startScale);
    report.widenMargins = c.widen;
    report.SetBestPageWidth(c.width);
    EXPECT_EQ(report.PageScaling(), c.scale) << c.name;
    LongRect m;
    report.GetMarginRect(&m);
    EXPECT_EQ(m.left, c.left) << c.name;
    EXPECT_EQ(m.right, c.right) << c.name;
  }
  CReport report;
  Title(report, "Clamp");
  report.SetPageScaling(5000);
  EXPECT_EQ(report.PageScaling(), 1000);
}

// A fixed page with an empty rectangle is 600 by 800; without a user interface the page is
// fixed at 576 by 800.
TEST_F(ReportDeviceTest, FixedPages) {
  {
    CReport report;
    Title(report, "Fixed");
    report.fixedPage = 1;
    LongRect area;
    report.GetPrintable(&area);
    EXPECT_EQ(report.paperRect.right, 600);
    EXPECT_EQ(report.paperRect.bottom, 800);
    EXPECT_EQ(area.left, 54);
    EXPECT_EQ(area.right, 600 - 54);
  }
  gNoGUI = true;
  CReport report;
  Title(report, "No windows");
  EXPECT_TRUE(report.fixedPage);
  EXPECT_EQ(report.fixedPaperRect.right, 576);
  EXPECT_EQ(report.fixedPaperRect.bottom, 800);
  EXPECT_FALSE(report.DoPageSetup());
  EXPECT_FALSE(report.OpenReport(kRepPrinter, 0)) << "nothing to print on without a display";
}

// What each mode opens as.
TEST_F(ReportDeviceTest, EachModeOpensAsItsEffectiveMode) {
  struct Case {
    int16_t mode, flag;
    const char* file;  // export file, or none
    bool opens;
    int16_t effective;
    const char* message;  // of the progress window; null: none opens
  };
  const Case cases[] = {
      {kRepPrinter, 0, nullptr, true, kRepPrinter, "Printing Report"},
      {kRepPrinterNoDialog, 1, nullptr, true, kRepPrinter, "Printing Report"},
      {kRepPrinter, 2, nullptr, false, 0, nullptr},
      {kRepPreview, 0, nullptr, true, kRepPreview, "Spooling Report for Preview"},
      {kRepTextFile, 0, "out.txt", true, kRepTextFile, "Exporting Report"},
      {kRepTextFile, 0, "out.htm", true, kRepHTMLFile, "Exporting Report"},
      {kRepHTMLFile, 0, "out.txt", true, kRepTextFile, "Exporting Report"},
      {kRepHTMLNoStyle, 0, "out.html", true, kRepHTMLFile, "Exporting Report"},
      {kRepClipboard, 0, nullptr, true, kRepClipboard, "Generating Report"},
      {kRepPDFPrint, 0, "out.pdf", true, kRepPDFPrint, nullptr},
      {kRepPDFFile, 0, "out.pdf", true, kRepPDFFile, nullptr},
      {kRepXMLSpool, 0, "out.xml", true, kRepXMLSpool, nullptr},
      {kRepPNG, 0, "out.png", true, kRepPNG, ""},
      {kRepPNG, 0, nullptr, false, 0, nullptr},
      {kRepThumbnail, 0, nullptr, false, 0, nullptr},
      {kRepRequest12, 0, nullptr, false, 0, nullptr},
      {kRepRequest13, 0, nullptr, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + (c.file ? c.file : "-"));
    CReport report;
    Title(report, "Modes");
    std::string path = c.file ? folder.Path(c.file) : std::string();
    if (c.file) report.exportFile = ExportFileAt(path);
    const bool opened = report.OpenReport(c.mode, c.flag);
    EXPECT_EQ(opened, c.opens);
    if (!opened) {
      EXPECT_EQ(report.PageNumber(), -1);
      continue;
    }
    EXPECT_TRUE(CReport::generatingReport);
    EXPECT_EQ(report.EffectiveMode(), c.effective);
    EXPECT_EQ(HaveSpoolWindow(), c.message != nullptr);
    if (c.message) {
      Str255 p0, p1, p2, p3;
      GetParamText(p0, p1, p2, p3);
      EXPECT_EQ(PToStd(p0), c.message);
    }
    report.UseStdRuler();
    Lines(report, 2);
    report.CloseReport(true, false);
    EXPECT_FALSE(CReport::generatingReport);
    EXPECT_EQ(report.Error(), 0);
    if (c.file) EXPECT_TRUE(std::filesystem::exists(path)) << "the output is at the path";
  }
  EXPECT_TRUE(platform::HeadlessPrinting::Instance().Shown().empty())
      << "no mode asked for a dialog";
}

// Mode 0 with the print panel asks first; a cancel opens nothing and is error 128.
TEST_F(ReportDeviceTest, PrintPanelAsksBeforeThePagesAndPrintsWithoutAskingAgain) {
  auto& printing = platform::HeadlessPrinting::Instance();
  const std::string printed = folder.Path("printed.pdf");
  printing.QueuePrint(printed);
  {
    CReport report;
    Title(report, "Panel");
    ASSERT_TRUE(report.OpenReport(kRepPrinter, 1));
    ASSERT_EQ(printing.Shown().size(), 1u) << "the dialog came before any page";
    report.UseStdRuler();
    Lines(report, 3);
    report.CloseReport(true, false);
    EXPECT_EQ(report.Error(), 0);
    EXPECT_EQ(printing.Shown().size(), 1u) << "closing does not ask again";
  }
  EXPECT_TRUE(std::filesystem::exists(printed));
  printing.QueueCancel();
  CReport report;
  Title(report, "Panel");
  EXPECT_FALSE(report.OpenReport(kRepPrinter, 1));
  EXPECT_EQ(report.Error(), kUserCancelledStatus);
}

// The lines of a PDF by poppler: the texts and where the columns begin.
TEST_F(ReportDeviceTest, PDFPagesReadByPoppler) {
  const std::string path = folder.Path("report.pdf");
  CReport report;
  Title(report, "Trial Balance");
  report.exportFile = ExportFileAt(path);
  ASSERT_TRUE(report.OpenReport(kRepPDFFile, 0));
  CRepRuler ruler(500, {{150, -1, 'L'}, {100, 1, 'R'}}, -1);
  report.UseRuler(&ruler);
  report.Print({RepCell::Text("Bank account"), RepCell::Amount(1234.5)});
  report.NewLine();
  report.UseStdRuler();
  report.CloseReport(true, false);
  ASSERT_EQ(report.Error(), 0);
  GError* error = nullptr;
  std::string uri = "file://" + path;
  PopplerDocument* document = poppler_document_new_from_file(uri.c_str(), nullptr, &error);
  ASSERT_NE(document, nullptr) << (error ? error->message : "");
  ASSERT_EQ(poppler_document_get_n_pages(document), 1);
  PopplerPage* page = poppler_document_get_page(document, 0);
  char* text = poppler_page_get_text(page);
  const std::string all = text;
  g_free(text);
  EXPECT_NE(all.find("Trial Balance"), std::string::npos);
  EXPECT_NE(all.find("Bank account"), std::string::npos);
  EXPECT_NE(all.find("Page 1"), std::string::npos);
  GList* found = poppler_page_find_text(page, "Bank account");
  ASSERT_NE(found, nullptr);
  auto* at = static_cast<PopplerRectangle*>(found->data);
  // The text area begins at the left margin (54) on the paper.
  EXPECT_NEAR(at->x1, 54, 3);
  g_list_free_full(found,
                   [](gpointer r) { poppler_rectangle_free(static_cast<PopplerRectangle*>(r)); });
  g_object_unref(page);
  g_object_unref(document);
}

// The footer (the spool keeps texts without their outer blanks): "Printed: " only on a date
// rectangle wider than 200 points, the notes after the date or centred alone, the page number with
// the application's name or without.
TEST_F(ReportDeviceTest, FootersInThePageSpool) {
  struct Case {
    const char* name;
    int32_t rightMargin;
    bool date, unposted, cash;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"wide", 54, true, false, false, {"Printed: ", "Quillstack Lumo - Page 1"}, {"may include"}},
      {"narrow", 300, true, false, false, {"Page 1"}, {"Printed: "}},
      {"unposted after the date",
       54,
       true,
       true,
       false,
       {"* may include unposted items - subject to change or omissions *", "Page 1"},
       {"Lumo - Page"}},
      {"centred note alone",
       54,
       false,
       true,
       true,
       {"* cash basis, and may include unposted items *"},
       {"Printed: "}},
      {"cash basis alone", 54, false, false, true, {"* prepared on cash basis *"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path(std::string("footer-") + c.name + ".xml");
    CReport report;
    Title(report, "Footers");
    report.margins.right = c.rightMargin;
    report.showDate = c.date;
    report.unpostedWarning = c.unposted;
    report.cashBasisNote = c.cash;
    report.exportFile = ExportFileAt(path);
    ASSERT_TRUE(report.OpenReport(kRepXMLSpool, 0));
    report.UseStdRuler();
    Lines(report, 1);
    report.CloseReport(true, false);
    const std::vector<std::string> texts = SpoolTexts(ReadAll(path));
    for (const auto& p : c.present)
      EXPECT_TRUE(Contains(texts, p)) << p << " in " << ::testing::PrintToString(texts);
    for (const auto& a : c.absent) EXPECT_FALSE(Contains(texts, a)) << a;
  }
}

// A text export read back by Python's csv module, an HTML one by xmllint.
TEST_F(ReportDeviceTest, TextAndHTMLFilesReadByTheirReaders) {
  const std::string text = folder.Path("report.txt"), html = folder.Path("report.html");
  for (const std::string& path : {text, html}) {
    CReport report;
    Title(report, "Export <&>");
    report.exportFile = ExportFileAt(path);
    ASSERT_TRUE(report.OpenReport(kRepTextFile, 0));
    CRepRuler ruler(500, {{150, -1, 'L'}, {100, -1, 'L'}}, -1);
    report.UseRuler(&ruler);
    report.Print({RepCell::Text("Bank & cash"), RepCell::Text("<1>")});
    report.Print({RepCell::Text("Sales"), RepCell::Text("2")});
    report.UseStdRuler();
    report.CloseReport(true, false);
    ASSERT_EQ(report.Error(), 0);
  }
  const std::string script =
      folder.MakeFile("read.py",
                      "import csv, sys\n"
                      "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'))\n"
                      "sys.exit(0 if rows == [['Bank & cash', '<1>'], ['Sales', '2']] else 1)\n");
  EXPECT_EQ(std::system(("python3 " + script + " " + text).c_str()), 0) << ReadAll(text);
  EXPECT_EQ(std::system(("xmllint --html --noout " + html + " 2>/dev/null").c_str()), 0)
      << ReadAll(html);
  const std::string cells = folder.Path("cells.txt");
  std::system(
      ("xmllint --html --xpath 'count(//td)' " + html + " > " + cells + " 2>/dev/null").c_str());
  EXPECT_EQ(ReadAll(cells).substr(0, 1), "4");
}

// A PNG image of the page, read by gdk-pixbuf.
TEST_F(ReportDeviceTest, PNGReadByGdkPixbuf) {
  const std::string path = folder.Path("page.png");
  CReport report;
  Title(report, "Image");
  report.exportFile = ExportFileAt(path);
  ASSERT_TRUE(report.OpenReport(kRepPNG, 0));
  report.UseStdRuler();
  Lines(report, 3);
  report.CloseReport(true, false);
  ASSERT_EQ(report.Error(), 0);
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
  ASSERT_NE(image, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(image), report.pageRect.right - report.pageRect.left);
  EXPECT_EQ(gdk_pixbuf_get_height(image), report.pageRect.bottom - report.pageRect.top);
  g_object_unref(image);
}

// An unsuccessful close leaves an earlier file at the path as it was, removes a new one,
// and in the preview mode shows nothing.
TEST_F(ReportDeviceTest, AnUnsuccessfulCloseLeavesNoHalfFile) {
  const std::string old = folder.MakeFile("kept.txt", "the earlier export\n");
  const std::string fresh = folder.Path("fresh.txt");
  for (const std::string& path : {old, fresh}) {
    CReport report;
    Title(report, "Cancelled");
    report.exportFile = ExportFileAt(path);
    ASSERT_TRUE(report.OpenReport(kRepTextFile, 0));
    report.UseStdRuler();
    Lines(report, 50);
    report.CloseReport(false, false);
  }
  EXPECT_EQ(ReadAll(old), "the earlier export\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
    EXPECT_EQ(entry.path().filename().string().rfind(".qs-text", 0), std::string::npos)
        << entry.path();
  CReport report;
  Title(report, "Cancelled preview");
  ASSERT_TRUE(report.OpenReport(kRepPreview, 0));
  report.UseStdRuler();
  Lines(report, 3);
  EXPECT_EQ(report.CloseReport(false, false), nullptr);
  EXPECT_EQ(report.Error(), kUserCancelledStatus);
  EXPECT_EQ(gPreviewPages, -1);
}

// Mode 6 names its attachment after the title, or "Attachment"; a failed send is a cancel
// for the caller and the mail service's reason for the user.
std::vector<std::string> gSentNames;
bool gSendSucceeds = true;
bool RecordSend(Handle, CFileSpec*& attachment, Handle, ConstStringPtr, const std::string&) {
  gSentNames.push_back(
      std::filesystem::path(attachment->GetNativePathString()).filename().string());
  attachment->ThrowOut();
  attachment->Dispose();
  attachment = nullptr;
  if (!gSendSucceeds)
    ConsoleOutput("[ERROR] the server refused the message: 550 mailbox unavailable");
  return gSendSucceeds;
}

TEST_F(ReportDeviceTest, EmailedReportsAreNamedAfterTheirTitle) {
  const SendAttachmentFunction keptSend = gSendFileAsAttachmentAndDelete;
  gSendFileAsAttachmentAndDelete = RecordSend;
  CMailFormVariables::SetRecipients("someone@example.com");
  gSentNames.clear();
  for (const char* title : {"Invoice 12", ""}) {
    CReport report;
    Title(report, title);
    ASSERT_TRUE(report.OpenReport(kRepEmail, 0));
    EXPECT_EQ(report.EffectiveMode(), kRepPDFFile);
    report.UseStdRuler();
    Lines(report, 2);
    report.CloseReport(true, false);
    EXPECT_EQ(report.Error(), 0);
  }
  EXPECT_EQ(gSentNames, (std::vector<std::string>{"Invoice 12.pdf", "Attachment.pdf"}));
  gSendSucceeds = false;
  {
    gNoGUI = true;
    ErrorLog log;
    CReport report;
    Title(report, "Refused");
    ASSERT_TRUE(report.OpenReport(kRepEmail, 0));
    report.UseStdRuler();
    Lines(report, 1);
    report.CloseReport(true, false);
    EXPECT_EQ(report.Error(), kUserCancelledStatus);
    EXPECT_TRUE(log.Has("550 mailbox unavailable")) << "the reason is told";
    EXPECT_TRUE(log.Has("could not be sent"));
  }
  gSendSucceeds = true;
  CMailFormVariables::ForgetRecipients();
  gSendFileAsAttachmentAndDelete = keptSend;
}

// The clipboard mode hands its text to the caller's result.
TEST_F(ReportDeviceTest, ClipboardTextGoesToTheResult) {
  Handle result = nullptr;
  CReport report;
  Title(report, "Clip");
  report.textResult = &result;
  ASSERT_TRUE(report.OpenReport(kRepClipboard, 0));
  CRepRuler ruler(500, {{150, -1, 'L'}, {100, -1, 'L'}}, -1);
  report.UseRuler(&ruler);
  report.Print({RepCell::Text("a"), RepCell::Text("b")});
  report.NewLine();
  report.UseStdRuler();
  report.CloseReport(true, false);
  ASSERT_NE(result, nullptr);
  std::string text(*result, size_t(GetHandleSize(result)));
  DisposeHandle(result);
  EXPECT_EQ(text.substr(0, 3), "a\tb");
}

// Word, Excel and Numbers output is opened by the desktop's application for the type, the
// file handed over as one argument whatever its title holds; without one the file is kept
// and the user told where.
std::vector<std::string> gLaunchTypes, gLaunchPaths;
bool gHaveApplication = true;
bool RecordLaunch(const std::vector<std::string>& types, const std::string& path,
                  std::string* error) {
  gLaunchTypes = types;
  gLaunchPaths.push_back(path);
  if (!gHaveApplication && error) *error = "no application is installed for it";
  return gHaveApplication;
}

TEST_F(ReportDeviceTest, SpreadsheetAndWordProcessorOutputOpenByArgument) {
  const FileLaunchHooks keptHooks = gFileLaunchHooks;
  gFileLaunchHooks.openWithApplicationForTypes = RecordLaunch;
  struct Case {
    int16_t mode;
    const char* fallback;
    const char* extension;
  };
  for (const Case& c :
       {Case{kRepWord, "text/html", ".html"}, Case{kRepExcel, "text/tab-separated-values", ".html"},
        Case{kRepNumbers, "text/tab-separated-values", ".txt"}}) {
    gLaunchPaths.clear();
    CReport report;
    Title(report, "O'Brien's \"$(touch pwned)\" ledger; rm -rf ~");
    ASSERT_TRUE(report.OpenReport(c.mode, 0));
    report.UseStdRuler();
    Lines(report, 2);
    report.CloseReport(true, false);
    ASSERT_EQ(gLaunchPaths.size(), 1u);
    EXPECT_EQ(gLaunchTypes.back(), c.fallback);
    const std::filesystem::path launched = gLaunchPaths[0];
    EXPECT_TRUE(std::filesystem::exists(launched));
    EXPECT_EQ(launched.extension(), c.extension);
    EXPECT_EQ(launched.filename().string().find('/'), std::string::npos);
    EXPECT_NE(ReadAll(launched).find("Line 1"), std::string::npos);
    std::filesystem::remove(launched);
  }
  gHaveApplication = false;
  gNoGUI = true;
  {
    ErrorLog log;
    gLaunchPaths.clear();
    CReport report;
    Title(report, "Nobody opens this");
    ASSERT_TRUE(report.OpenReport(kRepExcel, 0));
    report.UseStdRuler();
    Lines(report, 1);
    report.CloseReport(true, false);
    ASSERT_EQ(gLaunchPaths.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(gLaunchPaths[0])) << "the file is kept";
    EXPECT_TRUE(log.Has(gLaunchPaths[0])) << "the user is told where";
    std::filesystem::remove(gLaunchPaths[0]);
  }
  gHaveApplication = true;
  gFileLaunchHooks = keptHooks;
}

// A child killed while it exports over an earlier file leaves the earlier file whole, or,
// killed after the close, the new one whole.
TEST_F(ReportDeviceTest, AKilledExportLeavesOneWholeFile) {
  const std::string before = "the earlier export, whole\n";
  for (const char* point : {"midway", "closed"}) {
    SCOPED_TRACE(point);
    const std::string path = folder.MakeFile(std::string("crash-") + point + ".txt", before);
    const char* argv[] = {QS_REPORTEXPORTCRASH_HELPER, path.c_str(), point, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, QS_REPORTEXPORTCRASH_HELPER, nullptr, nullptr,
                          const_cast<char**>(argv), environ),
              0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string now = ReadAll(path);
    if (std::string(point) == "midway") {
      EXPECT_EQ(now, before);
    } else {
      std::string whole;
      for (int i = 0; i < 5000; ++i)
        whole += "Line " + std::to_string(i) + "\t" + std::to_string(i) + "\n";
      EXPECT_EQ(now, whole);
    }
  }
}

// A PDF made with the Option key down ("Show PDF") opens in the viewer once it is whole.
std::vector<std::string> gOpened;
bool RecordOpen(const std::string& path, std::string*) {
  gOpened.push_back(path);
  return true;
}

TEST_F(ReportDeviceTest, OptionDownShowsTheTemporaryPDF) {
  const FileLaunchHooks keptHooks = gFileLaunchHooks;
  gFileLaunchHooks.openWithDefault = RecordOpen;
  gOpened.clear();
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kOptionKeyFlag);
  CReport report;
  Title(report, "Shown");
  ASSERT_TRUE(report.OpenReport(kRepPDFFile, 0));
  platform::HeadlessCursors::Instance().Reset();
  report.UseStdRuler();
  Lines(report, 2);
  report.CloseReport(true, false);
  gFileLaunchHooks = keptHooks;
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(std::filesystem::path(gOpened[0]).filename(), "Shown.pdf");
  EXPECT_EQ(ReadAll(gOpened[0]).substr(0, 5), "%PDF-");
  std::filesystem::remove(gOpened[0]);
}

// The report font follows the preferences, the font registries' default with it; an empty
// name is Verdana 10. The model's flag follows the device's.
TEST_F(ReportDeviceTest, ReportFontAndGeneratingFlagFollowTheirSources) {
  InstallReportDeviceHooks();
  ASSERT_NE(gAppPrefsHooks.reportFontChanged, nullptr);
  gAppPrefsHooks.reportFontChanged("Georgia", 12);
  EXPECT_EQ(CReport::fontName, "Georgia");
  EXPECT_EQ(CReport::fontSize, 12);
  char name[256];
  GetDefaultFont(name);
  EXPECT_STREQ(name, "Georgia");
  gAppPrefsHooks.reportFontChanged("", 14);
  EXPECT_EQ(CReport::fontName, "Verdana");
  EXPECT_EQ(CReport::fontSize, 10);
  SetDefaultReportFont("", 10);  // the registries' default as other tests find it
  CReport report;
  Title(report, "Flag");
  ASSERT_TRUE(report.OpenReport(kRepPreview, 0));
  EXPECT_TRUE(gGeneratingReport);
  report.CloseReport(true, false);
  EXPECT_FALSE(gGeneratingReport);
}

}  // namespace
}  // namespace qs_test
