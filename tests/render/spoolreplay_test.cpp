// The page replay: every element the canvas records comes back as the same element when
// replayed onto a recording canvas and as the same drawing in a PDF; the reading rules of
// the page format (tabs, trailing blanks, incomplete rectangles and fonts, blur, decimal
// separators, arrows, charts); areas, highlights and search marks; hot links, record sets
// and meta lines; links in PDF; and the preview pages' renderer.
#include <cairo-pdf.h>

#include <cstring>
#include <filesystem>

#include "database/recordset.h"
#include "foundation/text/numformat.h"
#include "framework/views/preview.h"
#include "platform/memory.h"
#include "render/pdflinks.h"
#include "spool_support.h"
#include "support/errorlog.h"
#include "support/pstr.h"

namespace spoolreplay_test {

using namespace spool_test;
using qs_test::P;

// Cairo hands over its output in pieces, so each call appends to the string that closure points
// to.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The caller owns the handle and has to dispose of it.
Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// A small PNG: a green square with a red corner.
std::string PNGBytes() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0.6, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  // The corner takes 6 of 16 pixels each way, which the image test counts on when it picks one red
  // and one green pixel.
  cairo_rectangle(cr, 0, 0, 6, 6);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// A one-page PDF: a blue disc.
std::string PDFBytes() {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, 40, 40);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 1);
  // 6.3 is a little more than two pi, so the arc closes into a full disc.
  cairo_arc(cr, 20, 20, 15, 0, 6.3);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The last parts of a PDF are written when its surface is finished, so the bytes are complete
  // only after this call.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

// The length goes through int16_t, so a text must stay under 32,768 bytes.
void Text(MCanvas& c, const char* text, LongRect box, char align) {
  c.WriteText(text, int16_t(std::strlen(text)), &box, align);
}

// One of every element the canvas records (but the back colour, which a replay reads and
// does not apply).
void EveryKind(MCanvas& c) {
  // Rectangles are given as top, left, bottom, right. Colour, pen and font hold from one call to
  // the next, so moving a call changes what the later ones record. Both the recording test and the
  // PDF test use this drawing.
  RGBColor teal{0, 0x8080, 0x8080}, black{0, 0, 0}, orange{0xFFFF, 0x8000, 0};
  c.SetForeColor(&teal, 0.5);
  c.PenWidth(2);
  c.SetLineStyle(0, 1, 1, 0);
  c.MoveTo(20, 20);
  c.LineTo(200, 20);
  c.LineTo(200, 40);
  c.SetLineStyle(1, 0, 0, 0);
  c.SetForeColor(&black, 1);
  // The four lines go through the four pairs of the two arrow flags, from arrows at both ends down
  // to none.
  c.DrawLine({60, 20}, {60, 200}, 1, 1);
  c.DrawLine({80, 20}, {80, 200}, 1, 0);
  c.DrawLine({100, 20}, {100, 200}, 0, 1);
  c.SetLineStyle(0, 0, 0, 0);
  c.PenWidth(1);
  c.DrawLine({120, 20}, {120, 200}, 0, 0);
  LongRect frame{140, 20, 180, 120}, fill{140, 140, 180, 240};
  c.FrameRect(&frame);
  c.SetForeColor(&orange, 1);
  c.FillSolidRect(&fill);
  LongRect round{190, 20, 230, 120};
  c.FillRoundRect(&round, 6);
  c.SetForeColor(&black, 1);
  c.FrameRoundRect(&round, 6);
  LongRect pie{190, 140, 250, 200};
  c.Segment(&pie, 0.5, 2.25);
  c.CanvasCreateFont("DejaVu Serif", 14, 1);
  Text(c, "Invoice 1042", {260, 20, 280, 300}, 'L');
  c.CanvasCreateFont("DejaVu Sans", 10, 0);
  Text(c, "Centred", {285, 20, 300, 300}, 'C');
  Text(c, "Right", {305, 20, 320, 300}, -1);
  P hint(".00");
  gDecimalPointHint = hint;
  Text(c, "1234.5", {325, 20, 340, 300}, 'D');
  Text(c, "99.25", {345, 20, 360, 300}, 'D');
  const char wrapped[] = "A wrapped text that runs over more than one line of its box.";
  LongRect box{365, 20, 420, 160};
  c.TextBox(wrapped, int32_t(std::strlen(wrapped)), &box, 'L');
  LongRect area{430, 20, 470, 200};
  // Colour, fill, font and text all change between the beginning and the end of the layer, so that
  // a replay has to deal with state inside a layer as well.
  c.BeginShadowLayer(2, -2, 4, &area);
  c.SetForeColor(&teal, 1);
  LongRect inside{435, 25, 460, 180};
  c.FillSolidRect(&inside);
  c.CanvasCreateFont("DejaVu Sans", 10, 0);
  Text(c, "In a shadow", {440, 30, 455, 170}, 'L');
  c.EndShadowLayer();
  // The same two sets of bytes serve three calls, so that the page holds each of the three image
  // elements the recording test looks for.
  Handle png = HandleOf(PNGBytes()), pdf = HandleOf(PDFBytes());
  LongRect image{480, 20, 520, 60}, picture{480, 80, 520, 120}, drawing{480, 140, 520, 180};
  c.DrawImage(png, &image, 1, nullptr, 0);
  c.DrawPicture(pdf, &picture, 1);
  c.DrawPicture(png, &drawing, 1);
  DisposeHandle(png);
  DisposeHandle(pdf);
}

TEST(SpoolReplay, EveryRecordedElementReplaysAsTheSameElement) {
  RecordedRun run;
  Record(run, 1, [](MCanvas& c, SpoolRecorder&, int) { EveryKind(c); });
  ASSERT_TRUE(run.file->Preparse());
  std::string original = PageBody(run.Text());
  // The comparison at the end would also hold if an element were missing from both sides, so each
  // kind is first shown to be in the recording.
  for (const char* kind : {"<state fg",
                           "<state penWidth",
                           "<state penstyle",
                           "<state font",
                           "<moveto",
                           "<lineto",
                           "<line",
                           "arrow=\"both\"",
                           "arrow=\"end\"",
                           "arrow=\"start\"",
                           "<rect",
                           "<roundrect",
                           "<segment",
                           "<text",
                           "format=",
                           "<wrapped_text",
                           "<transparencylayer",
                           "<image",
                           "<pdf",
                           "<qdpic"})
    EXPECT_NE(original.find(kind), std::string::npos) << kind;
  // Replaying and recording again must give the same body to the byte, attribute order and numbers
  // included.
  EXPECT_EQ(Rerecorded(run.file->GetPageXML(1)), original);
}

TEST(SpoolReplay, APageReplayedIntoAPDFLooksLikeTheSameDrawingMadeStraightIntoOne) {
  qs_test::TempFolder folder("replaypdf");
  CFileSpec straight, replayed;
  straight.Specify(folder.Path("straight.pdf").c_str());
  replayed.Specify(folder.Path("replayed.pdf").c_str());
  {
    // Drawn directly, without a spool, as the measure for the replayed PDF. Paper, page and
    // drawing must be the same in both for the comparison to mean anything.
    MCanvas canvas;
    ASSERT_TRUE(canvas.BeginPDFSpool(&kPaper, &kPage, 1, &straight));
    canvas.BeginPage();
    EveryKind(canvas);
    canvas.EndPage();
    ASSERT_TRUE(canvas.EndSpool());
  }
  RecordedRun run;
  Record(run, 1, [](MCanvas& c, SpoolRecorder&, int) { EveryKind(c); });
  ASSERT_TRUE(run.file->Preparse());
  int32_t first = 1;
  ASSERT_TRUE(run.file->SaveAsPDF(&kPaper, &kPage, 1, &replayed, first, 1));
  PDFDocument a(folder.Path("straight.pdf")), b(folder.Path("replayed.pdf"));
  ASSERT_EQ(a.Pages(), 1);
  ASSERT_EQ(b.Pages(), 1);
  cairo_surface_t* left = a.Render(0, 2);
  cairo_surface_t* right = b.Render(0, 2);
  // Up to 0.2 percent of the pixels may differ at twice the size; the two PDFs are compared by
  // look and not by their bytes.
  EXPECT_LT(DifferingShare(left, right), 0.002);
  // The drawing is there at all: the orange fill, 18 points in from the paper's edge.
  EXPECT_EQ(PixelAt(right, 2 * (18 + 190), 2 * (18 + 160)), 0xFF8000u);
  cairo_surface_destroy(left);
  cairo_surface_destroy(right);
}

// ---- Reading rules ----

struct RuleCase {
  const char* what;
  const char* elements;
  // Compared whole, so an empty text means that the replay records nothing at all.
  const char* replayed;  // the elements a recording canvas records from the replay
};

// Elements are read by attribute name: texts given as l, t, r, b come back with their attributes
// in the recorder's own order. The line height of wrapped text is not carried over, as 14 goes in
// and 15 comes out. A font state without its style is dropped whole, so no state element is
// recorded for it.
const RuleCase kRules[] = {
    {"a tab in wrapped text breaks the line, as a carriage return",
     "<wrapped_text l=\"0\" t=\"0\" r=\"100\" b=\"40\" align=\"L\" lineheight=\"14\" "
     "leading=\"2\">one&#9;two</wrapped_text>\n",
     "<wrapped_text leading=\"2\" lineheight=\"15\" align=\"L\" b=\"40\" r=\"100\" t=\"0\" "
     "l=\"0\">one&#13;two</wrapped_text>\n"},
    {"trailing blanks of a text are dropped",
     "<text l=\"0\" t=\"0\" r=\"100\" b=\"14\" align=\"L\" leading=\"2\">total   </text>\n",
     "<text leading=\"2\" align=\"L\" b=\"14\" r=\"100\" t=\"0\" l=\"0\">total</text>\n"},
    {"a rect without its bottom draws nothing", "<rect l=\"0\" t=\"0\" r=\"10\" fill=\"yes\" />\n",
     ""},
    {"a roundrect without its left draws nothing",
     "<roundrect t=\"0\" r=\"10\" b=\"10\" radius=\"2\" stroke=\"yes\" />\n", ""},
    {"a state with font and size but no style keeps the font",
     "<state font=\"DejaVu Serif\" size=\"20\" />\n"
     "<text l=\"0\" t=\"0\" r=\"100\" b=\"14\" align=\"L\" leading=\"2\">x</text>\n",
     "<text leading=\"2\" align=\"L\" b=\"14\" r=\"100\" t=\"0\" l=\"0\">x</text>\n"},
    {"a whole font state changes the font",
     "<state font=\"DejaVu Serif\" size=\"20\" style=\"2\" />\n"
     "<text l=\"0\" t=\"0\" r=\"100\" b=\"14\" align=\"L\" leading=\"2\">x</text>\n",
     "<state font=\"DejaVu Serif\" size=\"20\" style=\"2\" leading=\"2\" />\n"
     "<text leading=\"2\" align=\"L\" b=\"14\" r=\"100\" t=\"0\" l=\"0\">x</text>\n"},
    {"a blur of 2.5 replays as 2",
     "<transparencylayer sh_hoff=\"0\" sh_voff=\"0\" sh_size=\"2.5\" l=\"0\" t=\"0\" r=\"20\" "
     "b=\"20\">\n</transparencylayer>\n",
     "<transparencylayer b=\"20\" r=\"20\" t=\"0\" l=\"0\" sh_size=\"2\" sh_voff=\"0\" "
     "sh_hoff=\"0\">\n<state fg=\"#ff000000\" />\n</transparencylayer>\n"},
    {"charts are skipped", "<chart>anything</chart>\n", ""},
    {"the back colour is read and not applied", "<state bg=\"#ff00ff00\" />\n", ""},
    {"an arrow at the end is drawn at (r, b)",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"end\" />\n",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"end\" />\n"},
    {"an arrow at the start is drawn at (l, t)",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"start\" />\n",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"start\" />\n"},
    {"any other arrow is drawn at (l, t)",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"yes\" />\n",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"start\" />\n"},
    {"arrows at both ends", "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"both\" />\n",
     "<line l=\"0\" t=\"0\" r=\"50\" b=\"0\" arrow=\"both\" />\n"},
    {"a stroke of \"no\" strokes nothing, any other value strokes",
     "<rect l=\"0\" t=\"0\" r=\"10\" b=\"10\" stroke=\"no\" />\n"
     "<rect l=\"0\" t=\"0\" r=\"10\" b=\"10\" stroke=\"maybe\" />\n",
     "<rect l=\"0\" t=\"0\" r=\"10\" b=\"10\" stroke=\"yes\" />\n"},
};

TEST(SpoolReplay, TheReadingRulesOfThePageFormat) {
  for (const RuleCase& c : kRules) {
    SCOPED_TRACE(c.what);
    // Each rule gets a page of its own, so no font or colour carries over from one case to the
    // next.
    EXPECT_EQ(Rerecorded(PageDocument(c.elements)), c.replayed);
  }
}

// Notes the decimal separator in force at each text.
class SeparatorWitness : public MCanvas {
 public:
  void WriteText(const char* text, int16_t length, const LongRect*, char align) override {
    // Text, a space, the alignment and the separator: "12,5" aligned 'D' while a comma is in force
    // is noted as "12,5 D,".
    seen.push_back(std::string(text, size_t(length)) + " " + align + gDecimalSeparator);
  }
  std::vector<std::string> seen;
};

TEST(SpoolReplay, APagesDecimalSeparatorHoldsWhileItReplaysAndThenReturns) {
  char saved = gDecimalSeparator;
  // Set to a known value, so the expectations below do not depend on what was in force before the
  // test.
  gDecimalSeparator = '.';
  SeparatorWitness canvas;
  XMLSpoolParser parser(0, &canvas);
  // The last argument is the page's separator as a character code: 44 is the comma. The 7 given
  // further down is a control character and leaves the full stop in force.
  std::string document = PageDocument(
      "<text l=\"0\" t=\"0\" r=\"100\" b=\"14\" align=\"D\" format=\",00\">12,5</text>\n", 1, 44);
  EXPECT_TRUE(parser.Replay(document));
  EXPECT_EQ(canvas.seen, std::vector<std::string>{"12,5 D,"});
  // The comma held while the text was drawn and is gone once Replay has returned.
  EXPECT_EQ(gDecimalSeparator, '.');
  // A separator that is no printable character is ignored.
  canvas.seen.clear();
  XMLSpoolParser(0, &canvas)
      .Replay(
          PageDocument("<text l=\"0\" t=\"0\" r=\"100\" b=\"14\" align=\"D\">1.5</text>\n", 1, 7));
  EXPECT_EQ(canvas.seen, std::vector<std::string>{"1.5 D."});
  // Only EXPECT checks stand above, which do not leave the test, so this line is always reached.
  gDecimalSeparator = saved;
}

TEST(SpoolReplay, WantedPageZeroReplaysEveryPageAndAnotherOnlyItsOwn) {
  RecordedRun run;
  Record(run, 3, [](MCanvas& c, SpoolRecorder&, int n) {
    std::string label = "page " + std::to_string(n);
    Text(c, label.c_str(), {10, 10, 30, 200}, 'L');
  });
  SeparatorWitness every;
  EXPECT_TRUE(run.file->ReplayPage(0, &every));
  // The full stop at the end of each note is the decimal separator in force, not part of the
  // label.
  EXPECT_EQ(every.seen, (std::vector<std::string>{"page 1 L.", "page 2 L.", "page 3 L."}));
  SeparatorWitness second;
  // Here the parser gets the text of all three pages and has to pass over the other two by itself.
  XMLSpoolParser(2, &second).Replay(run.Text());
  EXPECT_EQ(second.seen, std::vector<std::string>{"page 2 L."});
}

// ---- Areas and highlights ----

class ReplayAreas : public ::testing::Test {
 protected:
  // These are static and outlive a test. Clearing them here also covers a test that an ASSERT ends
  // early; otherwise the next replay would still highlight or skip.
  void TearDown() override {
    XMLSpoolParser::drawArea.reset();
    XMLSpoolParser::clipArea.reset();
    XMLSpoolParser::highlightArea.reset();
    XMLSpoolParser::highlightIntensity = 0;
    XMLSpoolParser::currentSearchContext = nullptr;
  }
};

TEST_F(ReplayAreas, ADrawAreaAboveTheTextsSkipsThemButNotLinesAndRectangles) {
  // The area ends at 50. The text at 10 to 24 lies in it and the one at 100 to 114 below it; the
  // rectangle and the line lie below it too but are recorded all the same.
  XMLSpoolParser::drawArea = LongRect{0, 0, 50, 500};
  std::string replayed = Rerecorded(PageDocument(
      "<rect l=\"0\" t=\"100\" r=\"50\" b=\"120\" fill=\"yes\" />\n"
      "<line l=\"0\" t=\"130\" r=\"50\" b=\"130\" />\n"
      "<text l=\"0\" t=\"100\" r=\"100\" b=\"114\" align=\"L\" leading=\"2\">skipped</text>\n"
      "<text l=\"0\" t=\"10\" r=\"100\" b=\"24\" align=\"L\" leading=\"2\">inside</text>\n"));
  EXPECT_NE(replayed.find("<rect"), std::string::npos);
  EXPECT_NE(replayed.find("<line"), std::string::npos);
  EXPECT_EQ(replayed.find("skipped"), std::string::npos);
  EXPECT_NE(replayed.find("inside"), std::string::npos);
}

TEST_F(ReplayAreas, AHighlightedRoundRectIsDrawnAgainInTheHighlightColour) {
  XMLSpoolParser::highlightArea = LongRect{0, 0, 100, 100};
  XMLSpoolParser::highlightIntensity = 3;
  // The shape is drawn as usual, then a second time over itself in the highlight colour, and
  // opaque black is set again for what follows. The alpha is 0.3 of 255, 76.5 cut to 76, which is
  // 4c.
  EXPECT_EQ(Rerecorded(PageDocument(
                "<roundrect l=\"10\" t=\"10\" r=\"60\" b=\"30\" radius=\"4\" fill=\"yes\" />\n")),
            "<roundrect l=\"10\" t=\"10\" r=\"60\" b=\"30\" radius=\"4\" fill=\"yes\" />\n"
            "<state fg=\"#4c00008b\" />\n"  // dark blue at 0.3
            "<roundrect l=\"10\" t=\"10\" r=\"60\" b=\"30\" radius=\"4\" fill=\"yes\" />\n"
            "<state fg=\"#ff000000\" />\n");
}

TEST_F(ReplayAreas, AHighlightedTextGlowsAndBlackTurnsBlueAtTwoAndRedAtFour) {
  XMLSpoolParser::highlightArea = LongRect{0, 0, 100, 200};
  const std::string text =
      "<text l=\"10\" t=\"10\" r=\"100\" b=\"24\" align=\"L\" leading=\"2\">Owing</text>\n";
  struct Case {
    int16_t intensity;
    const char* blur;
    const char* colour;
  } cases[] = {{2, "6", "#ff00008b"}, {4, "12", "#ffff0000"}, {3, "9", nullptr}};
  for (const Case& c : cases) {
    XMLSpoolParser::highlightIntensity = c.intensity;
    std::string replayed = Rerecorded(PageDocument(text));
    SCOPED_TRACE(replayed);
    EXPECT_NE(replayed.find(std::string("sh_size=\"") + c.blur + "\""), std::string::npos);
    size_t layer = replayed.find("<transparencylayer"), shown = replayed.find(">Owing<");
    // A layer that was not found gives npos, the largest size_t, and so fails this check too.
    ASSERT_LT(layer, shown);
    if (c.colour) {
      EXPECT_LT(replayed.find(c.colour, layer), shown);
      // Searched for after the text: black has to come back once the coloured text is drawn.
      EXPECT_NE(replayed.find("<state fg=\"#ff000000\" />", shown), std::string::npos);
    }
  }
  // A text the area does not cover from side to side is not highlighted.
  XMLSpoolParser::highlightArea = LongRect{0, 50, 100, 200};
  EXPECT_EQ(Rerecorded(PageDocument(text)).find("transparencylayer"), std::string::npos);
}

class FakeSearch : public SpoolSearchContext {
 public:
  // Notes each question, then answers with the first match lying wholly inside the range; one that
  // only overlaps it does not count. The current flag is written only when a match is found.
  bool RangeContainsMatch(int32_t page, int32_t start, int32_t length, uint8_t* current) override {
    asked.push_back({page, start, length});
    for (const Match& m : matches)
      if (m.start >= start && m.start + m.length <= start + length) {
        *current = m.current;
        return true;
      }
    return false;
  }
  void SetCurrentMatchRect(const LongRect& rect) override { currentRect = rect; }
  struct Match {
    int32_t start, length;
    uint8_t current;
  };
  struct Asked {
    int32_t page, start, length;
  };
  std::vector<Match> matches;
  std::vector<Asked> asked;
  LongRect currentRect{};
};

TEST_F(ReplayAreas, SearchMatchesAreMarkedYellowWhenCurrentAndGreyOtherwise) {
  std::string document = PageDocument(
      "<text l=\"10\" t=\"10\" r=\"100\" b=\"24\" align=\"L\" leading=\"2\">first</text>\n"
      "<text l=\"10\" t=\"30\" r=\"100\" b=\"44\" align=\"L\" leading=\"2\">second</text>\n",
      3);
  // Positions are byte offsets into the whole document. The second search starts one byte further
  // on, or it would find the first text again.
  size_t first = document.find("<text"), second = document.find("<text", first + 1);
  FakeSearch search;
  // The first match begins at the range's start and is the current one; the second begins one byte
  // into its range and is not.
  search.matches = {{int32_t(first), 2, 1}, {int32_t(second) + 1, 3, 0}};
  XMLSpoolParser::currentSearchContext = &search;
  std::string replayed = Rerecorded(document);
  // One question for each text: it starts at the element's opening bracket, not at its characters,
  // and is 5 long, the length of "first".
  ASSERT_EQ(search.asked.size(), 2u);
  EXPECT_EQ(search.asked[0].page, 3);
  EXPECT_EQ(search.asked[0].start, int32_t(first));
  EXPECT_EQ(search.asked[0].length, 5);
  // The mark reaches one point beyond the text on each side, so 10, 10, 100, 24 becomes 9, 9, 101,
  // 25. It must come before the text in the recording, or it would cover the letters.
  size_t yellow = replayed.find(
      "<state fg=\"#ffffdd14\" />\n<roundrect l=\"9\" t=\"9\" r=\"101\" b=\"25\" radius=\"4\" "
      "fill=\"yes\" />");
  size_t grey = replayed.find(
      "<state fg=\"#ffdddddd\" />\n<roundrect l=\"9\" t=\"29\" r=\"101\" b=\"45\" radius=\"4\" "
      "fill=\"yes\" />");
  EXPECT_LT(yellow, replayed.find(">first<"));
  EXPECT_LT(grey, replayed.find(">second<"));
  EXPECT_GT(grey, replayed.find(">first<"));
  // Two marks were drawn, but the rectangle handed back is that of the current match, the first
  // text; the grey one would have given a bottom of 45.
  EXPECT_EQ(search.currentRect.left, 9);
  EXPECT_EQ(search.currentRect.bottom, 25);
}

// ---- Links and meta lines ----

TEST(SpoolReplay, LinksAndRecordSetsBecomeHotAreasAndMetaLinesAreCollected) {
  CSet records;
  records.ISet(100);
  records.Select(5);
  records.Select(42);
  // 19 and 235 bytes make 254, so the two bytes of the accented letter are the 255th and 256th. A
  // plain cut at 255 would keep half of it; the link has to end before it.
  std::string long_link = "http://example.com/" + std::string(235, 'a') + "\xC3\xA9" + "tail";
  RecordedRun run;
  Record(
      run, 2,
      [&](MCanvas&, SpoolRecorder& r, int n) {
        // Page 1 stays empty, so everything found below must come from page 2.
        if (n != 2) return;
        r.WriteLink({10, 10, 20, 100}, "quillstack://open?Invoices", "Open", "Opens the list",
                    "Click to open", 'o');
        r.WriteLink({30, 10, 40, 100}, "");
        r.WriteLink({50, 10, 60, 100}, long_link);
        r.WriteLinkSet({70, 10, 80, 100}, 3, records);
        r.WriteBuiltin({90, 10, 110, 100}, "no such image");
      },
      [](int n) { return n == 2 ? std::string("mailto:carol@example.com") : std::string(); },
      [](int n) { return n == 2; });
  ASSERT_TRUE(run.file->Preparse());
  MHotList hot;
  std::string meta;
  qs_test::ErrorLog errors;
  // No canvas is given, only places for the areas and the meta lines, so this replay collects
  // without drawing.
  EXPECT_TRUE(run.file->ReplayPage(2, nullptr, &hot, &meta));
  EXPECT_EQ(meta, "mailto:carol@example.com\neject:\n");
  // The two filled links and the record set, in the order they were written.
  ASSERT_EQ(hot.Count(), 3u);  // the empty link adds none
  CHotRect* link = hot.At(0);
  EXPECT_EQ(link->link, "quillstack://open?Invoices");
  EXPECT_EQ(link->pageNumber, 2);
  // A plain link carries -1 as its table, which tells it from a record set.
  EXPECT_EQ(link->tableNumber, -1);
  EXPECT_EQ(link->tip, "Open");
  EXPECT_EQ(link->extendedTip, "Opens the list");
  EXPECT_EQ(link->clickCoach, "Click to open");
  EXPECT_EQ(link->key, 'o');
  EXPECT_EQ(link->rect.right, 100);
  EXPECT_EQ(hot.At(1)->link, long_link.substr(0, 254));  // cut before the split character
  CHotRect* set = hot.At(2);
  EXPECT_EQ(set->tableNumber, 3);
  ASSERT_NE(set->recordSet, nullptr);
  EXPECT_TRUE(set->recordSet->Test(42));
  // Exactly the two records selected above, 5 and 42, come back.
  EXPECT_EQ(set->recordSet->PopCount(), 2);
  // Without a canvas nothing is drawn, so no built-in image is looked for.
  EXPECT_FALSE(errors.Has("missing builtin image"));
  MCanvas canvas;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 200);
  cairo_t* cr = cairo_create(surface);
  canvas.SetContext(cr);
  // The same page drawn onto a canvas does look for the built-in image. That it is missing is
  // logged, and the replay still succeeds.
  EXPECT_TRUE(run.file->ReplayPage(2, &canvas));
  EXPECT_TRUE(errors.Has("missing builtin image: no such image"));
  canvas.SetContext(nullptr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(SpoolReplay, LinksInAPDFOpenOnlyWebAndMailAddressesWhereTheyWereDrawn) {
  RecordedRun run;
  Record(run, 1, [](MCanvas& c, SpoolRecorder& r, int) {
    LongRect box{200, 100, 220, 150};
    c.FillSolidRect(&box);
    // The space, the apostrophe and the backslash have to arrive as %20, %27 and %5C, while the
    // rest of the link stays as written.
    r.WriteLink(box, "http://example.com/a b'c\\d");
    r.WriteLink({300, 100, 320, 150}, "javascript:alert(1)");
    r.WriteLink({400, 100, 420, 150}, "MAILTO:dora@example.com");
  });
  ASSERT_TRUE(run.file->Preparse());
  qs_test::TempFolder folder("links");
  CFileSpec spec;
  spec.Specify(folder.Path("links.pdf").c_str());
  int32_t first = 1;
  ASSERT_TRUE(run.file->SaveAsPDF(&kPaper, &kPage, 1, &spec, first, 1));
  PDFDocument pdf(folder.Path("links.pdf"));
  PopplerPage* page = poppler_document_get_page(pdf.document, 0);
  GList* links = poppler_page_get_link_mapping(page);
  std::vector<std::string> found;
  for (GList* l = links; l; l = l->next) {
    auto* mapping = static_cast<PopplerLinkMapping*>(l->data);
    // Nothing but web links may come out, so the script link recorded above must leave no action
    // in the page.
    ASSERT_EQ(mapping->action->type, POPPLER_ACTION_URI);
    // Copied into a string of its own, because the list and its actions are freed before the links
    // are compared.
    std::string uri = mapping->action->uri.uri;
    found.push_back(uri);
    if (uri.rfind("http", 0) == 0) {
      // The page lies 18 points into the paper; PDF counts y upwards from the foot.
      EXPECT_NEAR(mapping->area.x1, 118, 0.01);
      EXPECT_NEAR(mapping->area.x2, 168, 0.01);
      EXPECT_NEAR(mapping->area.y1, 792 - 238, 0.01);
      EXPECT_NEAR(mapping->area.y2, 792 - 218, 0.01);
    }
  }
  poppler_page_free_link_mapping(links);
  g_object_unref(page);
  // Sorted so the test does not depend on the order in which the links are listed. Capital M comes
  // before small h in byte order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"MAILTO:dora@example.com",
                                             "http://example.com/a%20b%27c%5Cd"}));
}

TEST(SpoolReplay, OnlyWebAndMailAddressesAreSchemes) {
  struct Case {
    const char* text;
    bool scheme;
  } cases[] = {
      {"http://x", true},       {"HTTPS://x", true},    {"mailto:a@b", true}, {"ftp://x", false},
      {"javascript:x", false},  {"file:///etc", false}, {"http:/x", false},   {"", false},
      {"quillstack://x", false}};
  for (const Case& c : cases) {
    // Both overloads must agree on every case: letter case does not matter, a web scheme needs
    // both slashes, and an empty text is no scheme.
    EXPECT_EQ(IsScheme(std::string_view(c.text)), c.scheme) << c.text;
    EXPECT_EQ(IsScheme(P(c.text)), c.scheme) << c.text;
  }
}

// ---- Images ----

TEST(SpoolReplay, ImagesDecodedOnceAreKeptForTheNextReplay) {
  RecordedRun run;
  Record(run, 1, [](MCanvas& c, SpoolRecorder&, int) {
    Handle png = HandleOf(PNGBytes());
    LongRect image{10, 10, 42, 42};
    c.DrawImage(png, &image, 1, nullptr, 0);
    DisposeHandle(png);
  });
  ASSERT_TRUE(run.file->Preparse());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 60);
  cairo_t* cr = cairo_create(surface);
  // Lives outside the loop while canvas and parser are made anew, so only the cache can carry the
  // decoded image from the first pass to the second.
  SpoolImageCache cache;
  for (int pass = 0; pass < 2; ++pass) {
    // Painted white again each time, so the pixels checked in the second pass were drawn by that
    // pass.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    MCanvas canvas;
    canvas.SetContext(cr);
    XMLSpoolParser parser(0, &canvas);
    parser.images = &cache;
    EXPECT_TRUE(parser.Replay(run.file->GetPageXML(1)));
    canvas.SetContext(nullptr);
    cairo_surface_flush(surface);
    // Still one entry after the second replay: the image was found again and not added twice.
    EXPECT_EQ(cache.Count(), 1u);
    // The 16 pixel image fills 32 points, so its red corner reaches from 10 to 22 and holds (12,
    // 12), while (35, 35) lies in the green, where 0.6 of 255 is 153, or 99 in hexadecimal.
    EXPECT_EQ(PixelAt(surface, 12, 12), 0xFF0000u) << "pass " << pass;
    EXPECT_EQ(PixelAt(surface, 35, 35), 0x009900u) << "pass " << pass;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// ---- The preview pages' renderer ----

TEST(SpoolReplay, APreviewPageReplaysItsSpoolOnThePaperAtThePagesPlace) {
  InstallSpoolReplayHooks();
  // An assertion and not an expectation, since the test calls through this pointer further down.
  ASSERT_NE(gPreviewHooks.drawSpool, nullptr);
  RecordedRun run;
  Record(run, 1, [](MCanvas& c, SpoolRecorder&, int) {
    RGBColor red{0xFFFF, 0, 0};
    c.SetForeColor(&red, 1);
    LongRect corner{0, 0, 10, 10};
    c.FillSolidRect(&corner);
  });
  // Only the spool's path and the two rectangles reach the hook through this record; run has to
  // stay alive until the drawing is done, because the file is its own.
  CPreviewRec page;
  page.spoolPath = run.path;
  page.paperRect = kPaper;
  page.pageRect = kPage;
  page.hasPage = true;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  gPreviewHooks.drawSpool(cr, page);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // The red square starts at the page's corner, 18 points into the paper, and so covers 18 to 28.
  // Pixel 23 is its middle and pixel 10 lies in the margin, which would be red if the page's place
  // were ignored.
  EXPECT_EQ(PixelAt(surface, 23, 23), 0xFF0000u);
  EXPECT_EQ(PixelAt(surface, 10, 10), 0xFFFFFFu);
  cairo_surface_destroy(surface);
  page.spoolPath.clear();  // the run removes its file
}

}  // namespace spoolreplay_test
