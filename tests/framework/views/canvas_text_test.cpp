// Text drawn by the canvas into a PDF page and read back through poppler's text layout:
// where aligned, decimal-aligned and truncated texts land, wrapped text's pitch, and
// what a text's bytes and a font's name turn into.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <poppler.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "framework/views/canvas.h"

namespace canvas_text_test {
namespace {

// One drawn line as poppler reads it: its characters and their boxes.
struct ReadLine {
  std::string text;
  std::vector<PopplerRectangle> boxes;  // one per character
  double Left() const { return boxes.front().x1; }
  // Without blanks: the reader adds them where it sees gaps.
  ReadLine Letters() const {
    ReadLine letters;
    size_t n = 0;
    for (const char* c = text.c_str(); *c; c = g_utf8_next_char(c), ++n) {
      if (*c == ' ') continue;
      letters.text.append(c, size_t(g_utf8_next_char(c) - c));
      letters.boxes.push_back(boxes[n]);
    }
    return letters;
  }
  double Right() const { return boxes.back().x2; }
  double Top() const { return boxes.front().y1; }
  // The left edge of the first character equal to c.
  double LeftOf(const std::string& c) const {
    size_t at = 0, n = 0;
    while (at < text.size() && text.compare(at, c.size(), c) != 0) {
      at += size_t(g_utf8_next_char(text.data() + at) - (text.data() + at));
      ++n;
    }
    return n < boxes.size() ? boxes[n].x1 : NAN;
  }
};

std::vector<std::string> gErrors;
void CollectError(const char* message) { gErrors.emplace_back(message); }

// A canvas drawing into one PDF page of a private folder, in DejaVu Sans 12.
class CanvasTextPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/canvastextXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/page.pdf";
    surface_ = cairo_pdf_surface_create(path_.c_str(), 600, 800);
    context_ = cairo_create(surface_);
    canvas.SetContext(context_);
    canvas.CanvasCreateFont("DejaVu Sans", 12, 0);
    gErrors.clear();
    gErrorHook = CollectError;
  }
  void TearDown() override {
    gErrorHook = nullptr;
    gDecimalPointHint = nullptr;
    Finish();
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  void Finish() {
    if (!context_) return;
    canvas.SetContext(nullptr);
    cairo_destroy(context_);
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
    context_ = nullptr;
  }

  // Each text of a test is drawn on a row of its own, 30 points high.
  LongRect Row(int row, int32_t left, int32_t right) const {
    return {20 + row * 30, left, 40 + row * 30, right};
  }

  // The page's lines, top to bottom, after the drawing is finished.
  std::vector<ReadLine> Read() {
    Finish();
    std::string uri = "file://" + path_;
    PopplerDocument* document = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
    EXPECT_NE(document, nullptr);
    std::vector<ReadLine> lines;
    if (!document) return lines;
    PopplerPage* page = poppler_document_get_page(document, 0);
    char* text = poppler_page_get_text(page);
    PopplerRectangle* boxes = nullptr;
    guint count = 0;
    poppler_page_get_text_layout(page, &boxes, &count);
    ReadLine line;
    const char* c = text;
    for (guint n = 0; n < count && *c; ++n, c = g_utf8_next_char(c)) {
      if (*c == '\n') {
        if (!line.text.empty()) lines.push_back(line);
        line = {};
        continue;
      }
      line.text.append(c, size_t(g_utf8_next_char(c) - c));
      line.boxes.push_back(boxes[n]);
    }
    if (!line.text.empty()) lines.push_back(line);
    g_free(boxes);
    g_free(text);
    g_object_unref(page);
    g_object_unref(document);
    return lines;
  }

  float Width(const char* text) {
    return canvas.XTextWidth(text, 0, int16_t(std::strlen(text)));
  }
  double Rounded(const char* text) { return std::ceil(Width(text)); }

  MCanvas canvas;
  std::string folder_, path_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
};

constexpr double kNear = 0.05;  // poppler's boxes come from the widths the PDF stores

TEST_F(CanvasTextPdfTest, AlignedAndDecimalAlignedTextsLandWhereTheRulesPutThem) {
  const int32_t R = 300;
  const double decimalRight = R - 4;  // 2 points of margin, 2 more for decimal alignment
  struct Case {
    const char* text;
    char align;
    const char* hint;  // decimal template, or none
    const char* at;    // the character measured: its left edge, or "" for the text's right
    double expected;
  };
  // Texts without a separator line their ends up where the separator would be.
  const Case cases[] = {
      {"1234", 'D', nullptr, "", decimalRight - 1},
      {"1234", 'R', nullptr, "", R - 6.0},
      {"12.34", 'D', nullptr, ".", decimalRight - Rounded(".34") - 1},
      {"(12.34)", 'D', nullptr, ".", decimalRight - Rounded(".00)") - 1},
      {"(1234)", 'D', nullptr, ")", decimalRight - Rounded(")") - 1},
      {"12.34 DB", 'D', nullptr, ".", decimalRight - Rounded(".00 DB") - 1},
      {"12.3", 'D', "\x03.00", ".", decimalRight - Width(".00") - 1},
      {"1234", 'D', "\x03.00", "", decimalRight - Width(".00") - 1},
      {"7", 'D', nullptr, "", decimalRight - 1},  // shorter than the suffix rules look back
      {"Total", 'L', nullptr, "T", 22.0},
  };
  int row = 0;
  for (const Case& c : cases) {
    gDecimalPointHint = reinterpret_cast<ConstStringPtr>(c.hint);
    LongRect rect = Row(row++, 20, R);
    canvas.WriteText(c.text, int16_t(std::strlen(c.text)), &rect, c.align);
    EXPECT_EQ(gDecimalPointHint, nullptr) << "the template serves one text";
  }
  std::vector<ReadLine> lines = Read();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t n = 0; n < lines.size(); ++n) {
    const Case& c = cases[n];
    ASSERT_EQ(lines[n].text, c.text);
    double measured = *c.at ? lines[n].LeftOf(c.at) : lines[n].Right();
    EXPECT_NEAR(measured, c.expected, kNear) << c.text << " " << c.align;
  }
}

// A PDF keeps a truncated text's characters (the ellipsis stands for those it replaced), so
// which end was cut shows in the positions: kept characters sit where the whole text has
// them, those the ellipsis replaced share its width.
bool SamePlaces(const ReadLine& line, const ReadLine& whole, bool fromRight, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    size_t n = fromRight ? line.boxes.size() - 1 - k : k;
    double at = fromRight ? line.Right() - line.boxes[n].x1 : line.boxes[n].x1 - line.Left();
    double was = fromRight ? whole.Right() - whole.boxes[n].x1 : whole.boxes[n].x1 - whole.Left();
    if (std::fabs(at - was) > 0.1) return false;
  }
  return true;
}

TEST_F(CanvasTextPdfTest, ATextAsWideAsItsBoxIsTruncatedAtTheMiddleEndOrStart) {
  const char* text = "Wholesale Supplies Limited";
  const double w = Width(text);
  const int32_t narrow = int32_t(std::ceil(w)) - 1, fits = int32_t(std::ceil(w)) + 1;
  struct Case {
    int32_t box;  // the rectangle's width
    char align;
    bool endTruncation;
    const char* cut;  // "" whole, "middle", "end" or "start"
  };
  const Case cases[] = {
      {fits, 'L', false, ""},        {narrow, 'L', false, "middle"}, {narrow, 'L', true, "end"},
      {narrow, 'C', false, "end"},   {narrow, 'R', false, "middle"}, {narrow, 'D', false, "start"},
      {narrow, 'D', true, "end"},    {24, 'L', false, ""},  // 20 points inside: never cut
      {25, 'L', false, "middle"},
  };
  int row = 0;
  for (const Case& c : cases) {
    canvas.SetEndTruncation(c.endTruncation);
    LongRect rect = Row(row++, 20, 20 + c.box);
    canvas.WriteText(text, int16_t(std::strlen(text)), &rect, c.align);
  }
  canvas.SetEndTruncation(false);
  std::vector<ReadLine> lines = Read();
  ASSERT_EQ(lines.size(), std::size(cases));
  ASSERT_EQ(lines[0].text, text);
  const ReadLine whole = lines[0].Letters();
  for (size_t n = 1; n < lines.size(); ++n) {
    const Case& c = cases[n];
    const ReadLine line = lines[n].Letters();
    SCOPED_TRACE(std::to_string(c.box) + " " + c.align + " " + c.cut);
    const std::string cut = c.cut;
    if (cut.empty()) {  // clipped, not cut: what shows stands where the whole text has it
      EXPECT_TRUE(SamePlaces(line, whole, false, line.boxes.size()));
      continue;
    }
    ASSERT_EQ(line.boxes.size(), whole.boxes.size());
    if (c.box > 25) {  // a 25-point box keeps too little of either end to tell
      EXPECT_EQ(SamePlaces(line, whole, false, 3), cut != "start");
      EXPECT_EQ(SamePlaces(line, whole, true, 3), cut != "end");
    }
    // Cut to 4 points more than the narrowed box: the box's own width.
    EXPECT_LE(line.Right() - line.Left(), c.box + 0.3);
    EXPECT_LT(line.Right() - line.Left(), whole.Right() - whole.Left());
    if (c.align == 'L') EXPECT_NEAR(line.Left(), 22, kNear);
    // Cut at the start, the text still ends at the decimal alignment's right edge.
    if (cut == "start") EXPECT_NEAR(line.Right(), 20 + c.box - 4, 0.3);
  }
}

TEST_F(CanvasTextPdfTest, TextBytesBecomeTheCharactersTheyMean) {
  struct Case {
    const char* bytes;
    int16_t length;
    const char* expected;
    bool logged;
  };
  const Case cases[] = {
      {"\xC3\xA9t\xC3\xA9", 1, "\xC3\xA9", false},  // one byte asked: the whole character
      {"caf\xC3", 4, "caf\xE2\x88\x9A", true},       // a lone lead byte: read as Mac Roman
      {"Caf\x8E", 4, "Caf\xC3\xA9", true},            // Mac Roman é
  };
  int row = 0;
  for (const Case& c : cases) {
    gErrors.clear();
    LongRect rect = Row(row++, 20, 300);
    canvas.WriteText(c.bytes, c.length, &rect, 'L');
    EXPECT_EQ(!gErrors.empty(), c.logged) << c.expected;
    if (c.logged) {
      ASSERT_EQ(gErrors.size(), 1u);
      EXPECT_NE(gErrors[0].find("was not utf8"), std::string::npos) << gErrors[0];
    }
  }
  std::vector<ReadLine> lines = Read();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t n = 0; n < lines.size(); ++n) EXPECT_EQ(lines[n].text, cases[n].expected);
}

TEST_F(CanvasTextPdfTest, WrappedTextKeepsItsPitchAndLeavesOutTheLineThatDoesNotFit) {
  const int16_t line = canvas.GetLineHeight();
  // Room for two lines of the four: the frame is the box, 10 points more below, 2 less
  // for the margins and the extra line spacing more above.
  const int32_t height = 2 * line - 10 + line / 2;
  LongRect box{100, 20, 100 + height, 300};
  canvas.TextBox("one\rtwo\rthree\rfour", 18, &box, 'L');
  LongRect wrapped{300, 20, 300 + 200, 80};
  canvas.TextBox("alpha beta gamma delta", 22, &wrapped, 'R');
  std::vector<ReadLine> lines = Read();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "one");
  EXPECT_EQ(lines[1].text, "two");
  EXPECT_NEAR(lines[1].Top() - lines[0].Top(), line, kNear);
  EXPECT_NE(lines[2].text, "three");
  // The narrow box wraps its words, right-aligned against its right margin.
  std::string words;
  for (size_t n = 2; n < lines.size(); ++n) {
    words += (words.empty() ? "" : " ") + lines[n].text;
    EXPECT_NEAR(lines[n].Right(), 80 - 2, kNear) << lines[n].text;
    if (n > 2) EXPECT_NEAR(lines[n].Top() - lines[n - 1].Top(), line, kNear);
  }
  EXPECT_EQ(words, "alpha beta gamma delta");
}

TEST_F(CanvasTextPdfTest, SizeTextGivesWholeLinesOfTheLineHeight) {
  const int16_t line = canvas.GetLineHeight();
  LongRect rect{50, 10, 0, 400};
  canvas.SizeText("one\rtwo\rthree", 13, &rect, 'R');
  EXPECT_EQ(rect.bottom, 50 + 3 * line);
  LongRect narrow{50, 10, 0, 70};
  canvas.SizeText("alpha beta gamma delta", 22, &narrow, 'L');
  EXPECT_GT(narrow.bottom, 50 + line);
  EXPECT_EQ((narrow.bottom - 50) % line, 0);
  LongRect empty{50, 10, 99, 400};
  canvas.SizeText("", 0, &empty, 'L');
  EXPECT_EQ(empty.bottom, 50);
}

TEST_F(CanvasTextPdfTest, AFaceNamedBoldIsNotMadeBolderAndAMissingFamilyKeepsItsSize) {
  canvas.CanvasCreateFont("DejaVu Sans Bold", 12, 1);
  EXPECT_EQ(canvas.GetFontStyle(), 0);
  LongRect rect = Row(0, 20, 300);
  canvas.WriteText("Bold", 4, &rect, 'L');
  canvas.CanvasCreateFont("Helvetica Bold", 12, 1);
  EXPECT_EQ(canvas.GetFontStyle(), 0);
  rect = Row(1, 20, 300);
  canvas.WriteText("Sub", 3, &rect, 'L');  // the substitute's bold face

  gErrors.clear();
  canvas.CanvasCreateFont("No Such Family", 20, 0);
  canvas.CanvasCreateFont("No Such Family", 21, 0);
  EXPECT_EQ(canvas.GetFontSize(), 21);
  ASSERT_EQ(gErrors.size(), 1u) << "logged once for the family";
  EXPECT_NE(gErrors[0].find("No Such Family"), std::string::npos);
  MCanvas reference;
  reference.CanvasCreateFont("DejaVu Sans", 21, 0);
  EXPECT_EQ(canvas.GetAscent(), reference.GetAscent());
  EXPECT_EQ(canvas.XTextWidth("1234", 0, 4), reference.XTextWidth("1234", 0, 4));
  Finish();

  PopplerDocument* document =
      poppler_document_new_from_file(("file://" + path_).c_str(), nullptr, nullptr);
  ASSERT_NE(document, nullptr);
  PopplerFontInfo* info = poppler_font_info_new(document);
  PopplerFontsIter* fonts = nullptr;
  std::string names;
  if (poppler_font_info_scan(info, 1, &fonts) && fonts) {
    do names += std::string(poppler_fonts_iter_get_name(fonts)) + " ";
    while (poppler_fonts_iter_next(fonts));
    poppler_fonts_iter_free(fonts);
  }
  g_object_unref(info);
  g_object_unref(document);
  EXPECT_NE(names.find("DejaVuSans-Bold"), std::string::npos) << names;
  EXPECT_EQ(names.find("DejaVuSans "), std::string::npos) << "no regular face drawn: " << names;
}

// Widths are remembered between measurements: a text measured again, after others in
// other sizes, faces and spacings, has the width its own font gives, never another's.
TEST(CanvasTextMeasureTest, ARememberedWidthIsTheOneItsFontSizeFaceAndSpacingGive) {
  struct Setting {
    float size;
    int16_t style;
    double spacing;
  };
  const Setting settings[] = {{11, 0, 0}, {11, 1, 0}, {14, 0, 0}, {11, 0, 1.5}, {12, 1, 0}};
  auto measure = [](const Setting& setting) {
    MCanvas canvas;
    canvas.CanvasCreateFont("DejaVu Sans", setting.size, setting.style);
    canvas.SetCharacterSpacing(setting.spacing);
    return canvas.XTextWidth("Invoice 1234.56", 0, 15);
  };
  std::vector<float> first;
  for (const Setting& setting : settings) first.push_back(measure(setting));
  for (size_t i = 0; i < first.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " against " << j;
  for (int round = 0; round < 2; ++round)
    for (size_t i = std::size(settings); i-- > 0;) EXPECT_EQ(measure(settings[i]), first[i]) << i;
}

TEST(CanvasTextMeasureTest, FontsMeasureAlikeWithAndWithoutAContextAndAtAnyScale) {
  MCanvas plain;
  plain.CanvasCreateFont("DejaVu Sans", 11, 0);
  const float unscaled = plain.XTextWidth("Invoice 1234.56", 0, 15);
  EXPECT_EQ(plain.StringWidth(reinterpret_cast<ConstStringPtr>("\x04" "1234")), 0)
      << "string widths need somewhere to draw";
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* context = cairo_create(surface);
  cairo_scale(context, 3, 3);
  plain.SetContext(context);
  EXPECT_EQ(plain.XTextWidth("Invoice 1234.56", 0, 15), unscaled);
  EXPECT_EQ(plain.StringWidth(reinterpret_cast<ConstStringPtr>("\x04" "1234")),
            int32_t(std::ceil(plain.XTextWidth("1234", 0, 4))));
  // Tabular digits: every digit is as wide as every other.
  EXPECT_EQ(plain.XTextWidth("1111", 0, 4), plain.XTextWidth("8888", 0, 4));
  plain.SetContext(nullptr);
  cairo_destroy(context);
  cairo_surface_destroy(surface);
}

TEST(CanvasTextMeasureTest, AFullPascalStringLosesTheCharacterItsEndCutInTwo) {
  MCanvas canvas;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 20);
  cairo_t* context = cairo_create(surface);
  canvas.SetContext(context);
  unsigned char text[256];
  text[0] = 255;
  std::memset(text + 1, 'a', 254);
  text[255] = 0xC3;  // the first byte of "é"
  gErrors.clear();
  gErrorHook = CollectError;
  LongRect rect{0, 0, 20, 100};
  canvas.WriteTextP(text, &rect, 'L');
  gErrorHook = nullptr;
  EXPECT_TRUE(gErrors.empty()) << gErrors.front();
  canvas.SetContext(nullptr);
  cairo_destroy(context);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace canvas_text_test
