// Spool files on disk: where and how they are made, the page table as written and as
// Preparse rebuilds it, single pages taken out (also past 4 GB), pages written into one PDF
// per recipient, and single pages as PDF data.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/core/log.h"
#include "platform/memory.h"
#include "render/mailsettings.h"
#include "spool_support.h"
#include "support/errorlog.h"

namespace spoolfile_test {

using namespace spool_test;

void Label(MCanvas& canvas, const std::string& text) {
  LongRect box{40, 40, 60, 300};
  canvas.WriteText(text.data(), int16_t(text.size()), &box, 'L');
}

void NumberedPage(MCanvas& canvas, SpoolRecorder&, int n) {
  RGBColor colour{uint16_t(n * 5000), 0, 0};
  canvas.SetForeColor(&colour, 1);
  LongRect r{10, 10, 30, 200};
  canvas.FillSolidRect(&r);
  Label(canvas, "page " + std::to_string(n));
}

// The n-th page element of a file's text, from "<page" to "</page>".
std::string NthPageElement(const std::string& text, int n) {
  size_t at = 0;
  for (int k = 0; k < n; ++k) at = text.find("<page ", k == 0 ? 0 : at + 1);
  size_t end = text.find("</page>", at);
  return text.substr(at, end + 7 - at);
}

TEST(SpoolFile, IsMadePrivatelyInTheTemporaryFolderUnderTheApplicationsName) {
  RecordedRun run;
  Record(run, 1, NumberedPage);
  struct stat info {};
  ASSERT_EQ(stat(run.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string name = std::filesystem::path(run.path).filename();
  EXPECT_EQ(name.rfind("org.quillstack.Quillstack.Spool_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".xml");
  CFileSpec spec;
  spec.Specify(run.path.c_str());
  EXPECT_EQ(spec.GetFileType(), kSpoolFileType);
  // A second file never takes the first one's name.
  CSpoolFile* second = MakeSpoolFile(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetNativePathString(), run.path);
  second->Close();
  second->ThrowOut();
  second->Dispose();
}

TEST(SpoolFile, AGivenFileIsWrittenFromItsStart) {
  qs_test::TempFolder folder("spool");
  std::string path = folder.MakeFile("export.xml", std::string(100000, 'z'));
  CFileSpec spec;
  spec.Specify(path.c_str());
  CSpoolFile* file = MakeSpoolFile(&spec);
  ASSERT_NE(file, nullptr);
  MCanvas canvas;
  SpoolRecorder recorder(file, &canvas);
  recorder.Begin(kPaper, kPage);
  recorder.OpenPage();
  recorder.ClosePage();
  EXPECT_TRUE(recorder.End());
  file->Dispose();
  std::string text = qs_test::ReadWholeFile(path);
  EXPECT_EQ(text.find('z'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 12), "</document>\n");
}

TEST(SpoolFile, ThreePagesGiveFourEntriesAndPageTwoIsExactlyTheSecondPage) {
  RecordedRun run;
  Record(run, 3, NumberedPage);
  std::string text = run.Text();
  const std::string prolog = "<?xml version=\"1.0\"?>\n<document>\n";
  for (bool preparsed : {false, true}) {
    SCOPED_TRACE(preparsed ? "indexed by Preparse" : "marked while writing");
    if (preparsed) ASSERT_TRUE(run.file->Preparse());
    EXPECT_EQ(run.file->PageCount(), 3);
    EXPECT_EQ(run.file->TableEntries(), 4);
    EXPECT_EQ(run.file->PageOffset(0), int64_t(text.find(preparsed ? "<page " : "\t<page ")));
    std::string page2 = run.file->GetPageXML(2);
    ASSERT_EQ(page2.rfind(prolog, 0), 0u);
    ASSERT_EQ(page2.substr(page2.size() - 11), "</document>");
    std::string between = page2.substr(prolog.size(), page2.size() - prolog.size() - 11);
    // Only white space lies around the second page element.
    size_t first = between.find_first_not_of(" \t\n"), last = between.find_last_not_of(" \t\n");
    EXPECT_EQ(between.substr(first, last + 1 - first), NthPageElement(text, 2));
  }
  EXPECT_EQ(run.file->paperRect.right, kPaper.right);
  EXPECT_EQ(run.file->pageRect.bottom, kPage.bottom);
  EXPECT_EQ(run.file->hasMeta, 0);
}

TEST(SpoolFile, PagesOutsideTheRunGiveAnEmptyDocument) {
  RecordedRun run;
  Record(run, 2, NumberedPage);
  ASSERT_TRUE(run.file->Preparse());
  for (int n : {0, -1, 3, 1 << 30})
    EXPECT_EQ(run.file->GetPageXML(n), "<?xml version=\"1.0\"?>\n<document>\n</document>") << n;
}

TEST(SpoolFile, TheTableGrowsByAHundredEntries) {
  struct Case {
    int pages;
    int capacity;
  } cases[] = {{99, 100}, {100, 200}, {250, 300}};
  for (const Case& c : cases) {
    RecordedRun run;
    Record(run, c.pages, [](MCanvas& canvas, SpoolRecorder&, int) {
      LongRect r{0, 0, 1, 1};
      canvas.FrameRect(&r);
    });
    EXPECT_EQ(run.file->TableCapacity(), c.capacity) << c.pages << " marked";
    ASSERT_TRUE(run.file->Preparse());
    EXPECT_EQ(run.file->TableCapacity(), c.capacity) << c.pages << " indexed";
    EXPECT_EQ(run.file->TableEntries(), c.pages + 1);
  }
}

TEST(SpoolFile, APageBeyondFourGigabytesIsFoundWhereItLies) {
  CSpoolFile* file = MakeSpoolFile(nullptr);
  ASSERT_NE(file, nullptr);
  std::string path = file->GetNativePathString();
  const std::string head = "<?xml version=\"1.0\"?>\n<document>\n";
  const std::string page =
      "<page pageNum=\"1\" decimal_sep=\"46\">\n<rect l=\"1\" t=\"2\" r=\"3\" b=\"4\" fill=\"yes\" "
      "/>\n</page>\n";
  const int64_t far = int64_t(5) << 30;  // a sparse hole up to 5 GB
  ASSERT_EQ(file->WriteSome(head.data(), uint32_t(head.size())), noErr);
  ASSERT_EQ(file->SetMark(far, fsFromStart), noErr);
  file->MarkPage(0);
  ASSERT_EQ(file->WriteSome(page.data(), uint32_t(page.size())), noErr);
  file->CountPage();
  file->MarkPage(1);
  EXPECT_EQ(file->PageOffset(0), far);
  EXPECT_EQ(file->PageOffset(1), far + int64_t(page.size()));
  EXPECT_EQ(file->GetPageXML(1), head + page + "</document>");
  // The bytes really lie there, not 4 GB earlier.
  int fd = open(path.c_str(), O_RDONLY);
  char first[6] = {};
  EXPECT_EQ(pread(fd, first, 5, far), 5);
  close(fd);
  EXPECT_STREQ(first, "<page");
  file->Close();
  file->ThrowOut();
  file->Dispose();
}

TEST(SpoolFile, ATruncatedFileKeepsThePagesBeforeTheFault) {
  RecordedRun run;
  Record(run, 3, NumberedPage);
  std::string text = run.Text();
  size_t cut = text.find("<page ", text.find("</page>")) + 40;  // inside page 2's content
  {
    std::ofstream out(run.path, std::ios::binary | std::ios::trunc);
    out << text.substr(0, cut);
  }
  qs_test::ErrorLog errors;
  EXPECT_TRUE(run.file->Preparse());
  EXPECT_EQ(run.file->PageCount(), 1);
  EXPECT_TRUE(errors.Has("parse error"));
  std::string hot;
  EXPECT_NE(run.file->GetPageXML(1).find("page 1"), std::string::npos);
  EXPECT_EQ(run.file->GetPageXML(2), "<?xml version=\"1.0\"?>\n<document>\n</document>");
}

// ---- PDF ----

std::string MetaOf(int n) {
  if (n == 1) return "mailto:alice@example.com";
  if (n == 4) return "mailto:bob@example.com";
  return {};
}
bool EndsRecord(int n) {
  return n == 3 || n == 5;
}

TEST(SpoolFile, ARunSavedPerRecipientStopsAtEachEject) {
  RecordedRun run;
  Record(run, 5, NumberedPage, MetaOf, EndsRecord);
  ASSERT_TRUE(run.file->Preparse());
  EXPECT_EQ(run.file->hasMeta, 1);
  qs_test::TempFolder folder("spoolpdf");
  struct Step {
    int firstIn, firstOut, pages;
    const char* recipient;
  } steps[] = {{1, 4, 3, "alice@example.com"}, {4, 6, 2, "bob@example.com"}};
  for (const Step& step : steps) {
    CMailFormVariables::ForgetRecipients();
    std::string path = folder.Path("statement " + std::to_string(step.firstIn) + ".pdf");
    CFileSpec spec;
    spec.Specify(path.c_str());
    int32_t first = step.firstIn;
    EXPECT_TRUE(run.file->SaveAsPDF(&kPaper, &kPage, 1, &spec, first, run.file->PageCount()));
    EXPECT_EQ(first, step.firstOut);
    EXPECT_EQ(CMailFormVariables::Recipients(), step.recipient);
    PDFDocument pdf(path);
    EXPECT_EQ(pdf.Pages(), step.pages);
  }
  CMailFormVariables::ForgetRecipients();
}

TEST(SpoolFile, AnEjectWithoutAnAddressSendsToNobody) {
  RecordedRun run;
  Record(run, 2, NumberedPage, nullptr, [](int n) { return n == 1; });
  ASSERT_TRUE(run.file->Preparse());
  qs_test::TempFolder folder("spoolpdf");
  CFileSpec spec;
  spec.Specify(folder.Path("one.pdf").c_str());
  CMailFormVariables::SetRecipients("left@over.example");
  qs_test::ErrorLog errors;
  int32_t first = 1;
  EXPECT_TRUE(run.file->SaveAsPDF(&kPaper, &kPage, 1, &spec, first, 2));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(CMailFormVariables::recipientHandle, nullptr);
  EXPECT_TRUE(errors.Has("names no recipient"));
}

TEST(SpoolFile, APDFThatCannotBeMadeAnswersFalseAndLeavesNothing) {
  RecordedRun run;
  Record(run, 1, NumberedPage);
  ASSERT_TRUE(run.file->Preparse());
  qs_test::TempFolder folder("spoolpdf");
  CFileSpec spec;
  spec.Specify(folder.Path("missing folder/x.pdf").c_str());
  qs_test::ErrorLog errors;
  int32_t first = 1;
  EXPECT_FALSE(run.file->SaveAsPDF(&kPaper, &kPage, 1, &spec, first, 1));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));
}

TEST(SpoolFile, APageAsPDFDataIsOnePageOfTheRectanglesSize) {
  RecordedRun run;
  Record(run, 2, NumberedPage);
  ASSERT_TRUE(run.file->Preparse());
  Handle data = run.file->PDFPage(2, kPage);
  ASSERT_NE(data, nullptr);
  PDFDocument pdf(*data, size_t(GetHandleSize(data)));
  ASSERT_EQ(pdf.Pages(), 1);
  cairo_surface_t* image = pdf.Render(0);
  EXPECT_EQ(cairo_image_surface_get_width(image), 576);
  EXPECT_EQ(cairo_image_surface_get_height(image), 756);
  EXPECT_EQ(PixelAt(image, 100, 20), 0x270000u);  // page 2's red: 10000 / 256 = 39
  cairo_surface_destroy(image);
  DisposeHandle(data);
  EXPECT_EQ(run.file->PDFPage(1, LongRect{0, 0, 0, 100}), nullptr);
  EXPECT_EQ(run.file->PDFPage(1, LongRect{10, 0, 5, 100}), nullptr);
}

// ---- E-mail ----

TEST(MailSettings, WithoutASendTheFileIsDeletedAndTheSendFails) {
  qs_test::TempFolder folder("mail");
  std::string path = folder.MakeFile("statement.pdf", "%PDF-1.4");
  auto* spec = new CFileSpec;
  spec->Specify(path.c_str());
  CMailFormVariables::SetRecipients("a@example.com");
  qs_test::ErrorLog errors;
  EXPECT_FALSE(SendAttachmentAndDelete(CMailFormVariables::recipientHandle, spec, nullptr, nullptr, "hi"));
  EXPECT_EQ(spec, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(errors.Has("cannot be sent"));
  CMailFormVariables::ForgetRecipients();
}

}  // namespace spoolfile_test
