// Hot areas, images and pictures through the device: spooled "link" and "linkset"
// elements read with expat (a column range, a last column past the tabs, a replaced and a
// dropped provisional area), PDF links read with poppler (web and mail addresses only), an
// image's size asked without drawing, a very tall picture drawn once, HTML cells' images and
// charts inline, and Base64 against Python's.
#include <expat.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "database/recordset.h"
#include "lists/reports/device/device_fixture.h"
#include "parser/intrinsics/tablefns.h"
#include "platform/memory.h"
#include "render/chart.h"
#include "render/imagedata.h"
#include "support/processes.h"

namespace qs_test {
namespace {

struct SpoolArea {
  std::string kind;  // "link" or "linkset"
  std::map<std::string, std::string> attributes;
  std::string text;
  // A missing attribute makes at throw, which fails the test. Text that is not a number reads as
  // 0.
  int At(const char* name) const { return std::atoi(attributes.at(name).c_str()); }
};

// The hot areas of a spool, as expat reads them.
std::vector<SpoolArea> SpoolAreas(const std::string& xml) {
  // Expat calls plain functions, so the handlers capture nothing and reach this state through the
  // user data pointer. It has to live until the parse is over.
  struct State {
    std::vector<SpoolArea> areas;
    bool inside = false;
  } state;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<State*>(data);
        // Other elements of the spool are passed over, so areas holds the hot areas alone, in the
        // order they were written.
        if (std::strcmp(name, "link") != 0 && std::strcmp(name, "linkset") != 0) return;
        SpoolArea area;
        area.kind = name;
        // Expat passes names and values by turns in one array that ends with a null, hence the
        // step of two. They are copied because the array is valid only during the call.
        for (int i = 0; attributes[i]; i += 2) area.attributes[attributes[i]] = attributes[i + 1];
        s->areas.push_back(area);
        s->inside = true;
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->inside = false; });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto* s = static_cast<State*>(data);
    // Expat may deliver one run of text in several pieces, so they are appended. inside is set
    // just after an area is added, so there is one to append to.
    if (s->inside) s->areas.back().text.append(text, size_t(length));
  });
  const bool parsed = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // The function returns a value, so ASSERT cannot be used here. A spool that does not parse fails
  // the test but still returns the areas read so far.
  EXPECT_TRUE(parsed) << xml.substr(0, 400);
  return state.areas;
}

Handle PNGOf(int32_t width, int32_t height) {
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(width, height, 1);
  // The rectangle is given as top, left, bottom, right, so the height comes before the width.
  LongRect all{0, 0, height, width};
  canvas->FillSolidRect(&all);
  Handle png = canvas->EndPNGRenderingToHandle();
  delete canvas;
  return png;
}

using ReportHotAreas = ReportDeviceTest;

TEST_F(ReportHotAreas, AreasSpanTheirColumnsInTheSpool) {
  ASSERT_TRUE(Open(kRepXMLSpool, "areas.xml"));
  // The five widths differ, so an area that took the wrong columns would not have the right width
  // by chance.
  Use(MakeRuler({{60}, {70}, {80}, {90}, {100}}));
  Line("a\tb\tc\td\te\n");
  LongRect columns[5];
  // The rectangles are those of the line just put, so they are copied after Line and before
  // anything else is drawn.
  for (int i = 0; i < 5; ++i) columns[i] = report->columnRects[size_t(i)];
  report->PutMetaData(std::string_view("quillstack://one"), 2, 4);
  report->PutMetaData(std::string_view("quillstack://two"), 1, 12);  // past the last tab
  // Both columns lie past the ruler's five, so no area is written and three of the four calls
  // leave one. The call before it starts at column 1 and is cut back to column 4.
  report->PutMetaData(std::string_view("quillstack://none"), 40, 41);
  auto* set = new CSet;
  set->ISet(100, true, 2);
  set->Select(7);
  // The last column, 0, is before the first, 3, and the area then covers column 3 alone, as its
  // right edge shows below.
  report->PutMetaData(int16_t(5), set, 3, 0);
  const std::vector<SpoolArea> areas = SpoolAreas(Close());
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].text, "quillstack://one");
  EXPECT_EQ(areas[0].At("l"), columns[2].left);
  EXPECT_EQ(areas[0].At("r"), columns[4].right);
  EXPECT_EQ(areas[0].At("t"), columns[2].top);
  EXPECT_EQ(areas[0].At("b"), columns[2].bottom);
  EXPECT_EQ(areas[1].At("r"), columns[4].right);
  EXPECT_EQ(areas[1].At("l"), columns[1].left);
  EXPECT_EQ(areas[2].kind, "linkset");
  EXPECT_EQ(areas[2].At("fileNum"), 5);
  EXPECT_EQ(areas[2].At("r"), columns[3].right);
  CSet back;
  // The area's text is the set in flattened form, so it is read back into a new set and tested for
  // the member selected above.
  EXPECT_TRUE(back.Unflatten(areas[2].text));
  EXPECT_TRUE(back.Test(7));
}

TEST_F(ReportHotAreas, ProvisionalAreasWaitForTheirLine) {
  ASSERT_TRUE(Open(kRepXMLSpool, "provisional.xml"));
  Use(MakeRuler({{60}, {70}, {80}, {90}}));
  // The length byte stands in a literal of its own, because \x05 written together with "first"
  // would be read as the longer escape \x05f. This area and the next are for the same column, and
  // the later one replaces it.
  report->PutMetaDataProvisional(reinterpret_cast<ConstStringPtr>("\x05"
                                                                  "first"),
                                 3, 3);
  report->PutMetaDataProvisional(reinterpret_cast<ConstStringPtr>("\x06"
                                                                  "second"),
                                 3, 3);
  auto* set = new CSet;
  set->ISet(10, true, 1);
  set->Select(2);
  report->PutMetaDataProvisional(int16_t(4), set, 1, 2);
  Line("a\tb\tc\td\n");
  // The areas were put before their line, when its place on the page was not yet settled, and the
  // commit writes them once the line is there. The set's area comes out first although it was put
  // last.
  report->CommitProvisionalMetaData();
  // Dropped: an area for a column the ruler lacks, and one dropped before its line ends.
  report->PutMetaDataProvisional(reinterpret_cast<ConstStringPtr>("\x04"
                                                                  "past"),
                                 5, 5);
  Line("e\tf\tg\th\n");
  report->CommitProvisionalMetaData();
  report->PutMetaDataProvisional(reinterpret_cast<ConstStringPtr>("\x07"
                                                                  "dropped"),
                                 0, 0);
  // Once dropped, the area is gone, and the commit that follows has nothing to write.
  report->DropProvisionalMetaData();
  report->CommitProvisionalMetaData();
  const std::vector<SpoolArea> areas = SpoolAreas(Close());
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].kind, "linkset");
  EXPECT_EQ(areas[1].text, "second");
}

TEST_F(ReportHotAreas, PDFLinksOnlyForWebAndMailAddresses) {
  ASSERT_TRUE(Open(kRepPDFFile, "links.pdf"));
  Use(MakeRuler({{100}, {100}}));
  Line("site\tmail\n");
  report->PutMetaData(std::string_view("https://example.com/books"), 0, 0);
  report->PutMetaData(std::string_view("mailto:dora@example.com"), 1, 1);
  // The program's own address and the set below are accepted by the device but make no link in a
  // PDF, so poppler must find just the two above.
  report->PutMetaData(std::string_view("quillstack://transaction/5"), 0, 1);
  auto* set = new CSet;
  set->ISet(10, true, 1);
  set->Select(1);
  report->PutMetaData(int16_t(5), set, 0, 1);
  Close();
  GError* failure = nullptr;
  // Poppler opens files by URI and not by path, and the converted string is the caller's to free.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* pdf = poppler_document_new_from_file(uri, nullptr, &failure);
  g_free(uri);
  ASSERT_NE(pdf, nullptr);
  PopplerPage* page = poppler_document_get_page(pdf, 0);
  GList* links = poppler_page_get_link_mapping(page);
  std::vector<std::string> found;
  for (GList* l = links; l; l = l->next) {
    auto* mapping = static_cast<PopplerLinkMapping*>(l->data);
    // The uri member belongs to this kind of action alone, so the type is checked first. The
    // address is copied, since the mapping is freed after the loop.
    if (mapping->action->type == POPPLER_ACTION_URI) found.push_back(mapping->action->uri.uri);
  }
  poppler_page_free_link_mapping(links);
  // Sorting makes the comparison independent of the order in which poppler lists the links.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{"https://example.com/books", "mailto:dora@example.com"}));
  gchar* text = poppler_page_get_text(page);
  EXPECT_NE(std::string(text).find("site"), std::string::npos);
  g_free(text);
  g_object_unref(page);
  g_object_unref(pdf);
}

TEST_F(ReportHotAreas, AnImagesSizeIsAskedWithoutDrawing) {
  ASSERT_TRUE(Open(kRepXMLSpool, "size.xml"));
  Use(MakeRuler({{100}, {200}}));
  Handle png = PNGOf(400, 100);
  LongPoint size{};
  // With a place for the size given, the image is measured and not drawn. At 400 by 100 it is
  // fitted to the 200 wide column 1: halved, it is 200 by 50. The page is begun all the same, so
  // the number is already 1.
  report->PutImage(png, 1, &size, 1);
  EXPECT_EQ(report->PageNumber(), 1);
  EXPECT_TRUE(report->images.empty());
  EXPECT_EQ(size.h, 200);
  EXPECT_EQ(size.v, 50);
  report->PutImage(png, 1, nullptr, 1);
  ASSERT_EQ(report->images.size(), 1u);
  EXPECT_EQ(report->images[0].right - report->images[0].left, 200);
  // The device leaves the handle to the caller, so the test can pass it twice and then disposes of
  // it.
  DisposeHandle(png);
  Close();
}

TEST_F(ReportHotAreas, APictureThreePagesTallIsDrawnOnceScaledToThePage) {
  ASSERT_TRUE(Open(kRepXMLSpool, "tall.xml"));
  Use(MakeRuler({{300}}));
  Line("before\n");
  // The picture is 2400 high, far more than a page, and follows a line of text. It still has to be
  // drawn in one piece on page 1, shrunk to the printable height at most. The lower bound of 100
  // rules out shrinking it to almost nothing.
  Handle png = PNGOf(100, 3 * 800);
  report->PutPicture(png, -1);
  ASSERT_EQ(report->images.size(), 1u);
  LongRect area;
  report->GetPrintable(&area);
  const LongRect drawn = report->images[0];
  EXPECT_LE(drawn.bottom - drawn.top, area.bottom - area.top);
  EXPECT_GT(drawn.bottom - drawn.top, 100);
  EXPECT_EQ(report->PageNumber(), 1);
  DisposeHandle(png);
  Close();
}

TEST_F(ReportHotAreas, HTMLCellsCarryTheirImagesInline) {
  ASSERT_TRUE(Open(kRepHTMLFile, "images.html"));
  Use(MakeRuler({{100}, {100}, {100}, {100}}));
  Handle png = PNGOf(40, 20);
  Handle jpeg = QTGetJPEG(png);
  ASSERT_NE(jpeg, nullptr);
  CCellObject pngCell, jpegCell, chartCell, gifCell;
  pngCell.column = 0;
  pngCell.picture = png;
  pngCell.width = 40;
  pngCell.height = 20;
  jpegCell.column = 1;
  jpegCell.picture = jpeg;
  jpegCell.width = 40;
  jpegCell.height = 20;
  chartCell.column = 2;
  chartCell.chart = std::make_unique<Chart>("Sales", nullptr, nullptr);
  chartCell.width = 120;
  chartCell.height = 80;
  gifCell.column = 3;
  // These ten bytes are neither PNG nor JPEG, so the cell gets no image and its text is written
  // instead.
  PtrToHand("GIF89a....", &gifCell.picture, 10);
  std::vector<CCellObject*> cells{&pngCell, &jpegCell, &chartCell, &gifCell};
  report->PutLine("a\tb\tc\tnot an image\n", 22, &cells);
  const std::string html = Close();
  // The row takes the height of its tallest cell, the chart with 80 against the images' 20.
  EXPECT_NE(html.find("<TR height=80>"), std::string::npos);
  // The comparison stops after the first characters of the data, because the rest depends on the
  // pixels.
  EXPECT_NE(html.find("<img width=40 height=20 src=\"data:image/png;base64,iVBORw0KGgo"),
            std::string::npos);
  EXPECT_NE(html.find("<img width=40 height=20 src=\"data:image/jpeg;base64,/9j/"),
            std::string::npos);
  EXPECT_NE(html.find("<img width=120 height=80 src=\"data:image/png;base64,"), std::string::npos);
  EXPECT_NE(html.find("not an image"), std::string::npos);
  // A cell that carries an image does not write its text as well.
  EXPECT_EQ(html.find(">a<"), std::string::npos);
}

TEST(ReportEncoders, Base64AgreesWithPython) {
  TempFolder folder("base64");
  std::string bytes;
  // Every byte value occurs once, so those above 127 are encoded too.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  const std::string script =
      "import base64,sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "for n in (0, 1, 2, 3, 256):\n"
      "    print(base64.b64encode(data[:n]).decode())\n";
  const std::string input = folder.MakeFile("bytes", bytes), output = folder.Path("python.out");
  ASSERT_EQ(RunProgramWritingTo({"/usr/bin/env", "python3", "-c", script, input}, output), 0);
  std::string ours;
  // The lengths cover the ways a group of three can end: 1 and 256 leave one byte over and are
  // padded with two signs, 2 leaves two and is padded with one, and 0 and 3 need none. Python
  // prints a newline after each result, so one is added here.
  for (size_t n : {0, 1, 2, 3, 256}) ours += Base64EncodeData(bytes.data(), n) + "\n";
  EXPECT_EQ(ours, ReadAll(output));
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// Where poppler finds a word on the first page: (left, right) in points.
std::pair<double, double> FoundAt(const std::string& path, const char* word) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* pdf = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  // A file that does not open and a word that is not found both give (-1, -1), which no word on
  // the page would.
  if (!pdf) return {-1, -1};
  PopplerPage* page = poppler_document_get_page(pdf, 0);
  GList* found = poppler_page_find_text(page, word);
  std::pair<double, double> at{-1, -1};
  if (found) {
    auto* r = static_cast<PopplerRectangle*>(found->data);
    // The first match counts, so the words searched for should occur once. The edges are copied
    // before the list and its rectangles are freed.
    at = {r->x1, r->x2};
  }
  g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
  g_object_unref(page);
  g_object_unref(pdf);
  return at;
}

using ReportPDFColumns = ReportDeviceTest;

TEST_F(ReportPDFColumns, FieldsSitInTheirColumnsByJustification) {
  ASSERT_TRUE(Open(kRepPDFFile, "columns.pdf"));
  // From 54 points on, the columns start at 54, 154, 254, 354 and 359. Leftish is expected at 54 +
  // 2, Middling around 304, the middle of its column, and Last at 359 + 2. Rightish ends 6 points
  // inside a rectangle that stops at 253, just short of the next column.
  Use(MakeRuler({{100}, {100, -1, 'R'}, {100, -1, 'C'}, {5}, {100}}));
  Line("Leftish\tRightish\tMiddling\tHidden\tLast\n");
  Close();
  // The text area starts at the left margin (54 points); the canvas keeps text 2 points in
  // from the left of its rectangle and 6 from the right.
  const auto left = FoundAt(path, "Leftish"), right = FoundAt(path, "Rightish"),
             middle = FoundAt(path, "Middling"), last = FoundAt(path, "Last");
  EXPECT_NEAR(left.first, 56, 1.5);
  EXPECT_NEAR(right.second, 253 - 6, 1.5);
  EXPECT_NEAR((middle.first + middle.second) / 2, 304, 1.5);
  EXPECT_NEAR(last.first, 361, 1.5);
  // A column only 5 points wide takes up its room, but its text is not drawn at all.
  EXPECT_EQ(FoundAt(path, "Hidden").first, -1);
}

}  // namespace
}  // namespace qs_test

#include <cairo.h>

namespace qs_test {
namespace {

// A page with every kind of field decoration, drawn to PDF and rendered by poppler into the
// screenshots folder, so that its look can be checked; poppler reads every field back.
TEST_F(ReportPDFColumns, DecoratedFieldsRenderAsAPage) {
  ASSERT_TRUE(Open(kRepPDFFile, "decorated.pdf"));
  // Open turns the title off for bare pages, so it is turned on again after the device is open.
  report->showTitle = 1;
  auto ruler = MakeRuler(
      {{150, -1, 'L', kRepWrap}, {90, 1, 'D'}, {90, 1, 'D', kRepShade}, {90, -1, 'C', kRepBox}});
  // The rules and colours are set before the ruler is moved into the device, after which this
  // pointer is empty.
  ruler->SetFieldAttr(1, kRepRuleAbove | kRepDoubleRuleBelow, 1, 0);
  ruler->SetFieldColour(2, kRepRed, kRepBlack, kRepVeryLightGrey);
  Use(std::move(ruler));
  report->CentredHeader("%s", "Decorated fields");
  Line(
      "A description long enough to wrap over three lines of its "
      "column\t1,234.50\t-20.00\tboxed\n");
  report->RuleLine(1, 0x0000FF);
  Line("Short\t5.00\t6.00\t\n");
  // The period is set after the first lines, so the striping applies to the four that follow.
  report->stripePeriod = 2;
  for (int i = 0; i < 4; ++i) Line("Striped " + std::to_string(i) + "\t1.00\t2.00\tx\n");
  Close();
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* pdf = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  ASSERT_NE(pdf, nullptr);
  PopplerPage* page = poppler_document_get_page(pdf, 0);
  gchar* text = poppler_page_get_text(page);
  const std::string all = text;
  g_free(text);
  // "wrap" is from the middle of the long description, so finding it shows that the text goes on
  // past the first line of its column. "Striped 3" is in the last line put.
  for (const char* word : {"Decorated fields", "wrap", "1,234.50", "boxed", "Striped 3"})
    EXPECT_NE(all.find(word), std::string::npos) << word;
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  // The surface is one and a half times the page's size in points, and the same scale is applied
  // below, so the page fills the picture.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width * 1.5), int(height * 1.5));
  cairo_t* cr = cairo_create(surface);
  // A new surface starts out black and poppler draws no paper, so the white is painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 1.5, 1.5);
  poppler_page_render(page, cr);
  cairo_destroy(cr);
  // The picture cannot be written into a folder that does not exist, and one that is already there
  // is no error. The test checks that the file is written; how the page looks is for a person to
  // judge.
  std::filesystem::create_directories(QS_TEST_OUTPUT_DIR);
  EXPECT_EQ(cairo_surface_write_to_png(surface, QS_TEST_OUTPUT_DIR "/reportdevice-decorated.png"),
            CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  g_object_unref(page);
  g_object_unref(pdf);
}

}  // namespace
}  // namespace qs_test
