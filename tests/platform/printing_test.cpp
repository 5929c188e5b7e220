// The headless printer's pieces: the pages a choice of ranges wants, and the copy of a
// run's pages into the file a test names, with copies, scale and no page chosen.
#include "platform/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tempfolder.h"

namespace printing_test {

struct ChoiceCase {
  const char* what;
  std::vector<std::pair<int, int>> ranges;
  int last;
  std::vector<int> wanted, unwanted;
};

TEST(PrintChoice, RangesTellTheLastPageAndEachPageWanted) {
  const ChoiceCase cases[] = {
      {"all pages", {}, 0, {1, 500}, {}},
      {"one page", {{2, 2}}, 2, {2}, {1, 3}},
      {"a range written backwards", {{7, 4}}, 7, {4, 5, 7}, {3, 8}},
      {"two ranges", {{1, 2}, {9, 10}}, 10, {1, 2, 9, 10}, {3, 8, 11}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::PrintChoice choice;
    choice.ranges = c.ranges;
    EXPECT_EQ(choice.LastPageWanted(), c.last);
    for (int page : c.wanted) EXPECT_TRUE(choice.Wants(page)) << page;
    for (int page : c.unwanted) EXPECT_FALSE(choice.Wants(page)) << page;
  }
}

// A PDF of pages of the size, each with its number as that many thin bars.
void MakePDF(const std::string& path, int pages, double width, double height) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
  cairo_t* cr = cairo_create(surface);
  for (int n = 1; n <= pages; ++n) {
    for (int bar = 0; bar < n; ++bar) cairo_rectangle(cr, 10 + bar * 4, 10, 2, 40);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(HeadlessPrinter, CopiesTheChosenPagesScaledOntoTheSheet) {
  qs_test::TempFolder folder("printing");
  ASSERT_TRUE(folder.Made());
  std::string made = folder.Path("made.pdf"), out = folder.Path("out.pdf");
  MakePDF(made, 4, 1224, 1584);
  platform::PrintChoice choice;
  choice.ranges = {{2, 3}};
  choice.copies = 2;
  std::string error;
  EXPECT_EQ(platform::CopyChosenPDFPages(made, choice, 50, out, &error), 4);
  platform::PDFFilePages printed(out);
  ASSERT_EQ(printed.Count(), 4);
  double width = 0, height = 0;
  ASSERT_TRUE(printed.Size(1, &width, &height));
  EXPECT_DOUBLE_EQ(width, 612);
  EXPECT_DOUBLE_EQ(height, 792);
  EXPECT_FALSE(printed.Size(5, &width, &height));

  // Nothing chosen: nothing printed and no file made; the earlier one stays.
  choice.ranges = {{7, 9}};
  EXPECT_EQ(platform::CopyChosenPDFPages(made, choice, 100, out, &error), 0);
  EXPECT_EQ(platform::PDFFilePages(out).Count(), 4);
  // A run's file that does not read is a failure named.
  EXPECT_EQ(platform::CopyChosenPDFPages(folder.Path("missing.pdf"), {}, 100, out, &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(HeadlessPrinter, AnswersTheDialogsFromItsScript) {
  auto& printing = platform::HeadlessPrinting::Instance();
  printing.Reset();
  platform::PrintRequest request;
  request.jobName = "Job";
  int made = 0;
  request.makePages = [&](const platform::PageFormat&, int, std::string&) {
    ++made;
    return 0;
  };
  // Nobody there: the dialog is cancelled and no page is made.
  EXPECT_EQ(printing.RunPrint(request).outcome, platform::PrintOutcome::Declined);
  EXPECT_EQ(made, 0);
  printing.QueuePrint("");
  EXPECT_EQ(printing.RunPrint(request).outcome, platform::PrintOutcome::Printed);
  EXPECT_EQ(made, 1);
  // A run its caller stops is told apart from a cancelled dialog.
  request.makePages = [](const platform::PageFormat&, int, std::string&) { return -1; };
  printing.QueuePrint("");
  EXPECT_EQ(printing.RunPrint(request).outcome, platform::PrintOutcome::Stopped);
  ASSERT_EQ(printing.Shown().size(), 3u);
  EXPECT_EQ(printing.Shown()[0].jobName, "Job");
  printing.Reset();
}

}  // namespace printing_test
