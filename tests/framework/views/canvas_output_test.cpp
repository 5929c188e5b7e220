// The canvas's modes beyond drawing into a pane: recording a spool page (the exact element
// of every primitive, and a whole document that parses), drawing on image surfaces with
// anti-aliasing off (where every pixel is known), PDF files read back with poppler, and PNG
// images read back with gdk-pixbuf.
#include <cairo.h>
#include <expat.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <poppler.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/files/textfile.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/xmlwriter.h"
#include "framework/views/canvas.h"
#include "platform/memory.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

extern char** environ;

namespace canvas_output_test {

using qs_test::P;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

bool ParsesAsXML(const std::string& text) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  bool ok = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// ---- Recording ----

class Recording {
 public:
  explicit Recording(const std::string& path) {
    file_ = new CTextFile;
    file_->IDataFile();
    CFileSpec spec;
    spec.Specify(path.c_str());
    file_->Specify(&spec);
    ok_ = file_->CreateNew(0, MakeFourCC("TEXT")) == noErr && file_->Open(fsRdWrPerm) == noErr;
    path_ = path;
  }
  // The whole document, after the calls were recorded on one page.
  std::string Record(MCanvas& canvas, const std::function<void(MCanvas&)>& calls) {
    if (!ok_) return {};
    LongRect paper{0, 0, 792, 612}, page{18, 18, 774, 594};
    canvas.BeginSpool(&paper, &page, new XMLWriter(file_));
    canvas.BeginPage();
    calls(canvas);
    canvas.EndPage();
    canvas.EndSpool();
    file_->Dispose();
    return ReadFile(path_);
  }

 private:
  CTextFile* file_ = nullptr;
  std::string path_;
  bool ok_ = false;
};

constexpr char kHeader[] =
    "<?xml version=\"1.0\"?>\n<document>\n"
    "\t<paperrect left=\"0\" top=\"0\" right=\"612\" bottom=\"792\" />\n"
    "\t<pagerect left=\"18\" top=\"18\" right=\"594\" bottom=\"774\" />\n";

// The elements between the page's tags.
std::string PageBody(const std::string& document) {
  size_t open = document.find("<page ");
  size_t start = document.find('\n', open) + 1;
  size_t end = document.rfind("\t</page>");
  if (open == std::string::npos || end == std::string::npos || end < start) return "<none>";
  return document.substr(start, end - start);
}

struct RecordCase {
  const char* what;
  std::function<void(MCanvas&)> calls;
  const char* elements;
};

const LongRect kTextBox{10, 0, 20, 100};

const RecordCase kRecordCases[] = {
    {"a frame and a fill, the origin subtracted",
     [](MCanvas& c) {
       LongRect r{0, 0, 10, 20};
       c.FrameRect(&r);
       c.SetOrigin(5, 3);
       LongRect f{10, 10, 20, 20};
       c.FillSolidRect(&f);
     },
     "\t\t<rect l=\"0\" t=\"0\" r=\"20\" b=\"10\" stroke=\"yes\" />\n"
     "\t\t<rect l=\"5\" t=\"7\" r=\"15\" b=\"17\" fill=\"yes\" />\n"},
    {"an equal colour records once, alpha alone records again",
     [](MCanvas& c) {
       RGBColor dark = MakeRGBColour(128, 0, 0);
       c.SetForeColor(&dark, 1);
       c.SetForeColor(&dark, 1);
       c.SetForeColor(&dark, 0.5);
     },
     "\t\t<state fg=\"#ff800000\" />\n\t\t<state fg=\"#7f800000\" />\n"},
    {"the back colour: white at first, so only blue records",
     [](MCanvas& c) {
       RGBColor white{65535, 65535, 65535}, blue{0, 0, 65535};
       c.SetBackColor(&white);
       c.SetBackColor(&blue);
       c.SetBackColor(&blue);
     },
     "\t\t<state bg=\"#ff0000ff\" />\n"},
    {"the current pen width records nothing",
     [](MCanvas& c) {
       c.PenWidth(1);
       c.PenWidth(2.5);
       c.PenWidth(2.5);
     },
     "\t\t<state penWidth=\"2.5\" />\n"},
    {"line styles: the same records nothing, a join alone writes the style and cap",
     [](MCanvas& c) {
       c.SetLineStyle(0, 0, 0, 0);
       c.SetLineStyle(0, 0, 0, 1);
       c.SetLineStyle(1, 0, 1, 1);
       c.SetLineStyle(0, 1, 2, 1);
     },
     "\t\t<state penstyle=\"solid\" cap=\"0\" />\n"
     "\t\t<state penstyle=\"dotted\" cap=\"1\" />\n"
     "\t\t<state penstyle=\"dashed\" cap=\"2\" />\n"},
    {"round rectangles and a segment",
     [](MCanvas& c) {
       LongRect r{1, 2, 30, 40};
       c.FrameRoundRect(&r, 6);
       c.FillRoundRect(&r, 0);
       c.Segment(&r, 0, 1.5);
     },
     "\t\t<roundrect l=\"2\" t=\"1\" r=\"40\" b=\"30\" radius=\"6\" stroke=\"yes\" />\n"
     "\t\t<roundrect l=\"2\" t=\"1\" r=\"40\" b=\"30\" radius=\"0\" fill=\"yes\" />\n"
     "\t\t<segment l=\"2\" t=\"1\" r=\"40\" b=\"30\" start=\"0\" finish=\"1.5\" stroke=\"yes\" "
     "fill=\"yes\" />\n"},
    {"paths and lines, each arrow at the end it sits on",
     [](MCanvas& c) {
       c.MoveTo(1, 2);
       c.LineTo(3, 4);
       c.DrawLine({1, 2}, {3, 4});
       c.DrawLine({1, 2}, {3, 4}, 1, 0);
       c.DrawLine({1, 2}, {3, 4}, 0, 1);
       c.DrawLine({1, 2}, {3, 4}, 1, 1);
     },
     "\t\t<moveto h=\"1\" v=\"2\" />\n\t\t<lineto h=\"3\" v=\"4\" />\n"
     "\t\t<line l=\"2\" t=\"1\" r=\"4\" b=\"3\" />\n"
     "\t\t<line l=\"2\" t=\"1\" r=\"4\" b=\"3\" arrow=\"end\" />\n"
     "\t\t<line l=\"2\" t=\"1\" r=\"4\" b=\"3\" arrow=\"start\" />\n"
     "\t\t<line l=\"2\" t=\"1\" r=\"4\" b=\"3\" arrow=\"both\" />\n"},
    {"erasing, focus rings and decoded images record nothing",
     [](MCanvas& c) {
       LongRect r{1, 2, 30, 40};
       c.EraseRect(&r);
       c.DrawFocusRect(&r);
       c.DrawPNG(nullptr, &r, 1, 1, nullptr, 1);
     },
     ""},
    {"image and picture data as hexadecimal, PDF with its page",
     [](MCanvas& c) {
       LongRect r{1, 2, 30, 40};
       Handle png = HandleOf("\x89PNG\r\n\x1a\nab");
       Handle pdf = HandleOf("%PDF-x");
       c.DrawImage(png, &r, 1, nullptr, 0);
       c.DrawImage(pdf, &r, 2, nullptr, 0);
       c.DrawPicture(pdf, &r, 3);
       c.DrawPicture(png, &r, 1);
       DisposeHandle(png);
       DisposeHandle(pdf);
     },
     "\t\t<image b=\"30\" r=\"40\" t=\"1\" l=\"2\">89504e470d0a1a0a6162</image>\n"
     "\t\t<pdf pdfpage=\"2\" b=\"30\" r=\"40\" t=\"1\" l=\"2\">255044462d78</pdf>\n"
     "\t\t<pdf pdfpage=\"3\" b=\"30\" r=\"40\" t=\"1\" l=\"2\">255044462d78</pdf>\n"
     "\t\t<qdpic b=\"30\" r=\"40\" t=\"1\" l=\"2\">89504e470d0a1a0a6162</qdpic>\n"},
    {"two equal font requests: one state before the first text",
     [](MCanvas& c) {
       c.CanvasCreateFont(gSystemFontName, 10, 0);
       c.CanvasCreateFont(gSystemFontName, 10, 0);
       c.WriteText("ab  ", 4, &kTextBox, 'L');
       c.WriteText("c&d", 3, &kTextBox, -1);
       c.TextBox("wrap me", 7, &kTextBox, 1);
     },
     "\t\t<state font=\"DejaVu Sans\" size=\"10\" style=\"0\" leading=\"2\" />\n"
     "\t\t<text leading=\"2\" align=\"L\" b=\"20\" r=\"100\" t=\"10\" l=\"0\">ab</text>\n"
     "\t\t<text leading=\"2\" align=\"R\" b=\"20\" r=\"100\" t=\"10\" l=\"0\">c&amp;d</text>\n"
     "\t\t<wrapped_text leading=\"2\" lineheight=\"@LH@\" align=\"C\" b=\"20\" r=\"100\" t=\"10\" "
     "l=\"0\">wrap me</wrapped_text>\n"},
    {"the decimal template goes with the first of two decimal texts only",
     [](MCanvas& c) {
       static const P hint(".00");
       gDecimalPointHint = hint;
       c.WriteText("12.34", 5, &kTextBox, 'D');
       c.WriteText("5.6", 3, &kTextBox, 'D');
     },
     "\t\t<text format=\".00\" leading=\"2\" align=\"D\" b=\"20\" r=\"100\" t=\"10\" "
     "l=\"0\">12.34</text>\n"
     "\t\t<text leading=\"2\" align=\"D\" b=\"20\" r=\"100\" t=\"10\" l=\"0\">5.6</text>\n"},
    {"one byte of a two-byte character records the character",
     [](MCanvas& c) { c.WriteText("\xC3\xA9t\xC3\xA9", 1, &kTextBox, 'L'); },
     "\t\t<text leading=\"2\" align=\"L\" b=\"20\" r=\"100\" t=\"10\" l=\"0\">\xC3\xA9</text>\n"},
    {"a shadow layer grows its area and records pen, colour and font afresh",
     [](MCanvas& c) {
       LongRect area{10, 10, 20, 20};
       c.BeginShadowLayer(2, -2, 4, &area);
       c.PenWidth(1);
       c.CanvasCreateFont(gSystemFontName, 11, 0);
       c.WriteText("x", 1, &kTextBox, 'L');
       c.EndShadowLayer();
     },
     "\t\t<transparencylayer b=\"26\" r=\"26\" t=\"6\" l=\"6\" sh_size=\"4\" sh_voff=\"-2\" "
     "sh_hoff=\"2\">\n"
     "\t\t\t<state fg=\"#ff000000\" />\n"
     "\t\t\t<state penWidth=\"1\" />\n"
     "\t\t\t<state font=\"DejaVu Sans\" size=\"11\" style=\"0\" leading=\"2\" />\n"
     "\t\t\t<text leading=\"2\" align=\"L\" b=\"20\" r=\"100\" t=\"10\" l=\"0\">x</text>\n"
     "\t\t</transparencylayer>\n"},
};

TEST(CanvasRecording, EveryPrimitiveWritesItsElement) {
  qs_test::TempFolder folder("canvasrec");
  int made = 0;
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.what);
    gDecimalPointHint = nullptr;
    MCanvas canvas;
    canvas.CanvasCreateFont(gSystemFontName, 11, 0);
    Recording recording(folder.Path("page" + std::to_string(++made) + ".xml"));
    std::string document = recording.Record(canvas, c.calls);
    std::string expected = c.elements;
    if (size_t at = expected.find("@LH@"); at != std::string::npos)
      expected.replace(at, 4, std::to_string(canvas.GetLineHeight()));
    EXPECT_EQ(PageBody(document), expected);
    EXPECT_TRUE(document.starts_with(kHeader)) << document;
    EXPECT_TRUE(document.ends_with("\t</page>\n</document>\n")) << document;
    EXPECT_TRUE(ParsesAsXML(document)) << document;
    EXPECT_EQ(gDecimalPointHint, nullptr);  // a template serves one text
  }
}

// A font is written once for the texts that use it: an equal request, or a colour, makes no
// new one; another size does.
TEST(CanvasRecording, AnEqualFontRequestWritesNoNewState) {
  qs_test::TempFolder folder("canvasrec");
  MCanvas canvas;
  const LongRect box{10, 0, 20, 100};
  std::string document = Recording(folder.Path("fonts.xml")).Record(canvas, [&](MCanvas& c) {
    c.CanvasCreateFont("DejaVu Sans", 14, 2);
    c.WriteText("a", 1, &box, 'L');
    c.CanvasCreateFont("DejaVu Sans", 14, 2);
    RGBColor red{0xFFFF, 0, 0};
    c.SetForeColor(&red, 1);
    c.CanvasCreateFont("DejaVu Sans", 14, 2);
    c.WriteText("b", 1, &box, 'L');
    c.CanvasCreateFont("DejaVu Sans", 14.5f, 2);
    c.WriteText("c", 1, &box, 'L');
  });
  size_t states = 0;
  for (size_t at = document.find("<state font="); at != std::string::npos; at = document.find("<state font=", at + 1))
    ++states;
  EXPECT_EQ(states, 2u) << document;
}

TEST(CanvasRecording, PagesAreNumberedAcrossRunsAndTheCanvasEndsIdle) {
  qs_test::TempFolder folder("canvasrec");
  MCanvas canvas;
  EXPECT_FALSE(canvas.IsHQRendering());
  canvas.SetOrigin(7, 7);  // ignored: neither context nor writer
  std::string first = Recording(folder.Path("a.xml")).Record(canvas, [](MCanvas& c) {
    EXPECT_TRUE(c.IsHQRendering());
    LongRect r{0, 0, 1, 1};
    c.FrameRect(&r);
  });
  EXPECT_NE(first.find("\t\t<rect l=\"0\" t=\"0\" r=\"1\" b=\"1\" stroke=\"yes\" />\n"),
            std::string::npos);
  EXPECT_NE(first.find("\t<page decimal_sep=\"46\" pageNum=\"1\">\n"), std::string::npos);
  std::string second = Recording(folder.Path("b.xml")).Record(canvas, [](MCanvas&) {});
  EXPECT_NE(second.find("pageNum=\"2\""), std::string::npos);
  EXPECT_FALSE(canvas.IsHQRendering());
  RGBColor untouched{1, 2, 3};
  canvas.GetForeColor(&untouched);
  EXPECT_EQ(untouched, (RGBColor{1, 2, 3}));
}

// ---- Drawing on image surfaces ----

class CanvasPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 50, 40);
    context = cairo_create(surface);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
    canvas.SetContext(context);
  }
  void TearDown() override {
    cairo_destroy(context);
    cairo_surface_destroy(surface);
  }
  uint32_t Pixel(int x, int y) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    return *reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(surface) +
                                        x * 4) &
           0xFFFFFF;
  }
  bool Black(int x, int y) { return Pixel(x, y) == 0; }
  // The row's pixels from x0 to x1 as '#' (black) and '.' (anything else).
  std::string Row(int y, int x0, int x1) {
    std::string row;
    for (int x = x0; x <= x1; ++x) row += Black(x, y) ? '#' : '.';
    return row;
  }

  MCanvas canvas;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
};

TEST_F(CanvasPixels, FramesLandOnTheirPixelsWithAndWithoutExactPixelFrames) {
  LongRect r{0, 0, 10, 20};
  canvas.FrameRect(&r);  // strokes (0.5, 0.5) 20 by 10: columns 0 and 20, rows 0 and 10
  EXPECT_TRUE(Black(0, 0) && Black(20, 0) && Black(0, 10) && Black(20, 10));
  EXPECT_FALSE(Black(21, 10) || Black(20, 11) || Black(5, 5));
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  canvas.exactPixelFrames = 1;  // 19 by 9: columns 0 and 19, rows 0 and 9
  canvas.FrameRect(&r);
  EXPECT_TRUE(Black(19, 9) && Black(0, 9) && Black(19, 0));
  EXPECT_FALSE(Black(20, 10) || Black(20, 9));
}

TEST_F(CanvasPixels, TheOriginMovesEveryPrimitive) {
  canvas.SetOrigin(10, 5);
  LongRect r{10, 20, 15, 25};  // at (10, 5) to (15, 10) once moved
  canvas.FillSolidRect(&r);
  EXPECT_TRUE(Black(12, 7));
  EXPECT_FALSE(Black(22, 12));
  canvas.DrawLine({30, 10}, {30, 40});  // row 25, columns 0 to 30
  EXPECT_TRUE(Black(5, 25) && Black(29, 25));
  EXPECT_FALSE(Black(5, 30));
}

TEST_F(CanvasPixels, RoundCornersAreQuarterCirclesAndRadiusZeroIsSquare) {
  LongRect r{0, 0, 20, 20};
  canvas.FillRoundRect(&r, 6);
  EXPECT_FALSE(Black(0, 0) || Black(1, 1) || Black(19, 19));  // outside the corner arcs
  EXPECT_TRUE(Black(3, 3) && Black(10, 1) && Black(1, 10) && Black(16, 16));
  LongRect square{0, 25, 20, 45};
  canvas.FillRoundRect(&square, 0);
  EXPECT_TRUE(Black(26, 1) && Black(44, 19));
  EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
}

TEST_F(CanvasPixels, ASegmentTurnsClockwiseFromItsStartAngle) {
  RGBColor red{65535, 0, 0};
  canvas.SetForeColor(&red, 1);
  LongRect r{0, 0, 30, 30};
  canvas.Segment(&r, 0, M_PI / 2);  // from three o'clock down to six
  EXPECT_EQ(Pixel(20, 20), 0xFF0000u);
  EXPECT_EQ(Pixel(8, 8), 0xFFFFFFu);
  EXPECT_EQ(Pixel(20, 8), 0xFFFFFFu);
  EXPECT_EQ(Pixel(8, 20), 0xFFFFFFu);
  EXPECT_TRUE(Black(25, 15));  // the outline, in black
}

TEST_F(CanvasPixels, DottedAndDashedPatternsWithTheirCaps) {
  struct Style {
    const char* what;
    uint8_t dotted, dashed;
    int16_t cap;
    float pen;
    const char* row;  // row 5, columns 8 to 29
  } const styles[] = {
      {"dotted, one on one off", 1, 0, 0, 1, "#.#.#.#.#.#.#.#.#.#.#."},
      {"dashed, three on one off", 0, 1, 0, 1, "###.###.###.###.###.##"},
      {"square caps shorten the dash by the pen and lengthen the gap by half of it", 0, 1, 2, 2,
       "####.######.######.###"},
  };
  for (const Style& s : styles) {
    SCOPED_TRACE(s.what);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    canvas.PenWidth(s.pen);
    canvas.SetLineStyle(s.dotted, s.dashed, s.cap, 0);
    canvas.DrawLine({5, 0}, {5, 45});
    EXPECT_EQ(Row(5, 8, 29), s.row);
  }
  canvas.SetLineStyle(0, 0, 0, 0);
  canvas.PenWidth(1);
  canvas.DrawLine({20, 0}, {20, 45});
  EXPECT_EQ(Row(20, 8, 29), std::string(22, '#'));  // solid again
}

TEST_F(CanvasPixels, ArrowHeadsEndAtTheirPointsAndGrowWithThePen) {
  canvas.DrawLine({10, 0}, {10, 40}, 1, 0);  // head at the second point
  EXPECT_TRUE(Black(39, 10) && Black(35, 12) && Black(35, 8));
  EXPECT_FALSE(Black(41, 10) || Black(33, 13));
  canvas.PenWidth(4);
  canvas.DrawLine({30, 40}, {30, 0}, 0, 1);  // head at the first point, with a wider pen
  EXPECT_TRUE(Black(39, 30) && Black(33, 33) && Black(33, 27));
  EXPECT_FALSE(Black(41, 30));
  FloatPoint tip;
  canvas.ArrowHead({10, 0}, {10, 40}, &tip);
  EXPECT_NEAR(tip.h, 40 - 8.8 / 1.0296385288238525, 1e-4);
  EXPECT_FLOAT_EQ(tip.v, 10);
}

TEST_F(CanvasPixels, AZeroLengthArrowDrawsNoHeadAndTheContextStillDraws) {
  canvas.DrawLine({10, 10}, {10, 10}, 1, 1);
  FloatPoint tip;
  canvas.ArrowHead({10, 10}, {10, 10}, &tip);
  EXPECT_FLOAT_EQ(tip.h, 10);
  EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
  LongRect r{20, 20, 30, 30};
  canvas.FillSolidRect(&r);
  EXPECT_TRUE(Black(25, 25));
}

TEST_F(CanvasPixels, ColoursComeBackAsTheyWereSet) {
  const RGBColor colours[] = {MakeRGBColour(128, 0, 255), MakeRGBColour(255, 255, 255),
                              MakeRGBColour(1, 127, 254)};
  for (const RGBColor& colour : colours) {
    canvas.SetForeColor(&colour, 1);
    RGBColor back;
    canvas.GetForeColor(&back);
    EXPECT_EQ(back, colour);
    canvas.SetBackColor(&colour);
    canvas.GetBackColor(&back);
    EXPECT_EQ(back, colour);
  }
  EXPECT_TRUE(SameColour(RGBColor{0x8000, 0, 0}, MakeRGBColour(128, 0, 0)));
  EXPECT_FALSE(SameColour(MakeRGBColour(127, 0, 0), MakeRGBColour(128, 0, 0)));
}

TEST_F(CanvasPixels, AShadowLayerPaintsAThirdOfBlackUnderItsContent) {
  RGBColor red{65535, 0, 0};
  canvas.SetForeColor(&red, 1);
  LongRect area{0, 0, 40, 40};
  canvas.BeginShadowLayer(4, -4, 0, &area);  // four right and four down
  LongRect r{5, 5, 15, 15};
  canvas.FillSolidRect(&r);
  canvas.EndShadowLayer();
  EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
  uint32_t shadow = Pixel(17, 17);
  EXPECT_NEAR(int(shadow & 0xFF), 170, 3);
  EXPECT_EQ(shadow & 0xFF, (shadow >> 16) & 0xFF);  // grey
  EXPECT_EQ(Pixel(25, 25), 0xFFFFFFu);
  EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
}

// A colour PNG of the size with the rectangle filled red.
Handle RedOnPNG(int32_t width, int32_t height, LongRect filled) {
  MCanvas* maker = MCanvas::CreatePNGRenderingCanvas(width, height, 1);
  RGBColor red{65535, 0, 0};
  maker->SetForeColor(&red, 1);
  maker->FillSolidRect(&filled);
  Handle png = maker->EndPNGRenderingToHandle();
  delete maker;
  return png;
}

TEST_F(CanvasPixels, ImageDataIsStretchedIntoItsRectangleAtTheForeColoursAlpha) {
  Handle png = RedOnPNG(4, 2, {0, 0, 2, 4});
  ASSERT_NE(png, nullptr);
  LongRect r{10, 10, 20, 30};
  canvas.DrawImage(png, &r, 1, nullptr, 1);
  EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
  EXPECT_EQ(Pixel(29, 19), 0xFF0000u);
  EXPECT_EQ(Pixel(30, 20), 0xFFFFFFu);
  RGBColor black{};
  canvas.SetForeColor(&black, 0.5);
  LongRect beside{25, 10, 35, 30};
  canvas.DrawImage(png, &beside, 1, nullptr, 0);
  EXPECT_NEAR(int(Pixel(15, 30) & 0xFF), 128, 2);  // red at half over white
  EXPECT_EQ(Pixel(15, 30) >> 16, 0xFFu);
  // Damaged data and no data draw nothing and leave the context drawing.
  uint32_t before = Pixel(40, 5);
  SetHandleSize(png, 30);
  LongRect top{0, 35, 10, 50};
  canvas.DrawImage(png, &top, 1, nullptr, 0);
  canvas.DrawImage(nullptr, &top, 1, nullptr, 0);
  Handle garbage = HandleOf("%PDF-1.4 nothing more");
  canvas.DrawPicture(garbage, &top, 1);
  DisposeHandle(garbage);
  DisposeHandle(png);
  EXPECT_EQ(Pixel(40, 5), before);
  EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
}

// ---- PDF files ----

struct PDFDocument {
  explicit PDFDocument(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
  }
  ~PDFDocument() {
    if (document) g_object_unref(document);
  }
  int Pages() const { return document ? poppler_document_get_n_pages(document) : -1; }
  // The colour poppler renders at a point of a page, at one pixel a point.
  uint32_t ColourAt(int page, int x, int y) const {
    PopplerPage* p = poppler_document_get_page(document, page);
    double w = 0, h = 0;
    poppler_page_get_size(p, &w, &h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    poppler_page_render(p, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    uint32_t pixel = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  y * cairo_image_surface_get_stride(surface) +
                                                  x * 4) &
                     0xFFFFFF;
    cairo_surface_destroy(surface);
    g_object_unref(p);
    return pixel;
  }
  PopplerDocument* document = nullptr;
};

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void DrawPages(MCanvas& canvas, int pages) {
  const RGBColor colours[] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
  for (int n = 0; n < pages; ++n) {
    canvas.BeginPage();
    canvas.SetForeColor(&colours[n % 3], 1);
    LongRect r{20, 20, 60, 80};
    canvas.FillSolidRect(&r);
    canvas.EndPage();
  }
}

TEST(CanvasPDF, ThreePagesOnLetterAndOnA4WithMargins) {
  qs_test::TempFolder folder("canvaspdf");
  struct Layout {
    const char* what;
    LongRect paper, page;
  } const layouts[] = {
      {"Letter, the page the whole paper", {0, 0, 792, 612}, {0, 0, 792, 612}},
      {"A4 with margins", {0, 0, 842, 595}, {36, 30, 806, 565}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::string path = folder.Path("run.pdf");
    CFileSpec spec;
    spec.Specify(path.c_str());
    MCanvas canvas;
    ASSERT_TRUE(canvas.BeginPDFSpool(&layout.paper, &layout.page, 1, &spec));
    DrawPages(canvas, 3);
    EXPECT_TRUE(canvas.EndSpool());
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"run.pdf"});
    PDFDocument pdf(path);
    ASSERT_EQ(pdf.Pages(), 3);
    gchar* creator = poppler_document_get_creator(pdf.document);
    EXPECT_STREQ(creator, gPDFCreator.c_str());
    g_free(creator);
    const uint32_t expected[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int n = 0; n < 3; ++n) {
      PopplerPage* page = poppler_document_get_page(pdf.document, n);
      double w = 0, h = 0;
      poppler_page_get_size(page, &w, &h);
      g_object_unref(page);
      EXPECT_EQ(w, layout.paper.right - layout.paper.left);
      EXPECT_EQ(h, layout.paper.bottom - layout.paper.top);
      // The fill lies at its place on the page, the page at its place on the paper.
      int x = layout.page.left + 50, y = layout.page.top + 40;
      EXPECT_EQ(pdf.ColourAt(n, x, y), expected[n]);
      EXPECT_EQ(pdf.ColourAt(n, x + 40, y), 0xFFFFFFu);
    }
  }
  EXPECT_TRUE(gPDFCreator.starts_with("Quillstack"));
}

TEST(CanvasPDF, AFolderThatCannotHoldTheFileAnswersFalseAndLeavesNothing) {
  qs_test::TempFolder folder("canvaspdf");
  folder.MakeFile("plain");
  std::string path = folder.Path("plain/run.pdf");  // "plain" is a file, not a folder
  CFileSpec spec;
  spec.Specify(path.c_str());
  MCanvas canvas;
  LongRect paper{0, 0, 792, 612};
  EXPECT_FALSE(canvas.BeginPDFSpool(&paper, &paper, 1, &spec));
  EXPECT_FALSE(canvas.IsHQRendering());
  DrawPages(canvas, 1);  // nothing to draw into
  EXPECT_FALSE(canvas.EndSpool());
  EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"plain"});
  EXPECT_EQ(ReadFile(folder.Path("plain")), "data");
}

TEST(CanvasPDF, AStoppedRunAndAFailedRunLeaveTheEarlierFileAsItWas) {
  qs_test::TempFolder folder("canvaspdf");
  const std::string earlier = "%PDF-1.4 the user's earlier file";
  std::string path = folder.MakeFile("run.pdf", earlier);
  CFileSpec spec;
  spec.Specify(path.c_str());
  LongRect paper{0, 0, 792, 612};
  {
    MCanvas canvas;
    ASSERT_TRUE(canvas.BeginPDFSpool(&paper, &paper, 1, &spec));
    DrawPages(canvas, 2);
    canvas.AbandonSpool();
  }
  EXPECT_EQ(ReadFile(path), earlier);
  EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"run.pdf"});
  // Writing fails part way: the files of the child may not grow beyond 2 KB.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    MCanvas canvas;
    if (!canvas.BeginPDFSpool(&paper, &paper, 1, &spec)) _exit(3);
    for (int n = 0; n < 40; ++n) {
      canvas.BeginPage();
      for (int row = 0; row < 40; ++row) {
        LongRect bar{row * 18, 10, row * 18 + 12, 10 + (row * 37 + n * 11) % 500};
        canvas.FillSolidRect(&bar);
      }
      canvas.EndPage();
    }
    _exit(canvas.EndSpool() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // EndSpool answered false
  EXPECT_EQ(ReadFile(path), earlier);
  EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"run.pdf"});
}

int RunPDFHelper(const std::string& path, const std::string& point) {
  const char* argv[] = {QS_PDFCRASH_HELPER, path.c_str(), point.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_PDFCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv),
                  environ) != 0)
    return -1;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? 1000 : -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(CanvasPDF, AProgramKilledWhileWritingLeavesTheEarlierFileAtThePath) {
  qs_test::TempFolder folder("canvaspdf");
  const std::string earlier = "%PDF-1.4 the user's earlier file";
  std::string path = folder.MakeFile("report.pdf", earlier);
  EXPECT_EQ(RunPDFHelper(path, "page:100"), 1000);
  EXPECT_EQ(ReadFile(path), earlier);
  // Finished, the run replaces it with all its pages, readable by others as a new file is.
  EXPECT_EQ(RunPDFHelper(path, "none"), 0);
  EXPECT_EQ(PDFDocument(path).Pages(), 200);
  EXPECT_NE(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_read,
            std::filesystem::perms::none);
}

// ---- PNG images ----

struct DecodedPNG {
  explicit DecodedPNG(Handle png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (png && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(*png),
                                       gsize(GetHandleSize(png)), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
      if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    if (png) bytes.assign(*png, size_t(GetHandleSize(png)));
  }
  ~DecodedPNG() {
    if (pixbuf) g_object_unref(pixbuf);
  }
  const guchar* At(int x, int y) const {
    return gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
           x * gdk_pixbuf_get_n_channels(pixbuf);
  }
  GdkPixbuf* pixbuf = nullptr;
  std::string bytes;
};

TEST(CanvasPNG, AColourImageKeepsItsSizeAndItsTopLeftCorner) {
  Handle png = RedOnPNG(30, 20, {0, 0, 5, 8});
  DecodedPNG image(png);
  DisposeHandle(png);
  ASSERT_NE(image.pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image.pixbuf), 30);
  EXPECT_EQ(gdk_pixbuf_get_height(image.pixbuf), 20);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image.pixbuf));
  const guchar* top = image.At(2, 2);
  EXPECT_EQ(std::vector<int>(top, top + 4), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(image.At(20, 15)[3], 0);  // nothing drawn there
  EXPECT_EQ(image.At(2, 15)[3], 0);
}

TEST(CanvasPNG, AGreyImageIsEightBitGreyWithoutAlphaInBlackAndWhiteOnly) {
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(40, 30, 0);
  RGBColor white{65535, 65535, 65535};
  canvas->SetForeColor(&white, 1);
  LongRect corner{0, 0, 6, 9};
  canvas->FillSolidRect(&corner);
  canvas->PenWidth(1.5);
  canvas->DrawLine({3, 35}, {27, 12});
  LongRect round{12, 5, 28, 30};
  canvas->FrameRoundRect(&round, 5);
  Handle png = canvas->EndPNGRenderingToHandle();
  delete canvas;
  DecodedPNG image(png);
  DisposeHandle(png);
  ASSERT_NE(image.pixbuf, nullptr);
  ASSERT_GE(image.bytes.size(), 26u);
  EXPECT_EQ(image.bytes[24], 8);  // bit depth
  EXPECT_EQ(image.bytes[25], 0);  // colour type: grey
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(image.pixbuf));
  EXPECT_EQ(gdk_pixbuf_get_width(image.pixbuf), 40);
  EXPECT_EQ(image.At(1, 1)[0], 255);
  EXPECT_EQ(image.At(39, 29)[0], 0);
  int white_ = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      int value = image.At(x, y)[0];
      EXPECT_TRUE(value == 0 || value == 255) << x << "," << y << ": " << value;
      white_ += value == 255;
    }
  EXPECT_GT(white_, 6 * 9 + 20);  // the line and the frame are there too
}

}  // namespace canvas_output_test
