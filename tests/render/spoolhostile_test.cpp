// Spool files as untrusted input: damaged and hostile files (tests/fixtures/render) and
// ten thousand seeded mutations of a recorded page are indexed and replayed onto drawing
// and recording canvases without a fault of the program; the good pages before the damage
// still replay, damaged elements draw nothing, and what went wrong is logged.
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "database/recordset.h"
#include "foundation/text/numformat.h"
#include "platform/memory.h"
#include "spool_support.h"
#include "support/errorlog.h"
#include "support/fixtures.h"

namespace spoolhostile_test {

using namespace spool_test;

// Compared byte for byte with what Rerecorded returns, so the attribute order, the spacing and the
// closing newline must stay just as a recording canvas writes them.
constexpr char kGoodPage[] = "<rect l=\"10\" t=\"10\" r=\"60\" b=\"30\" fill=\"yes\" />\n";

// A spool file read from disk as the preview reads one: indexed by Preparse alone.
class DiskSpool {
 public:
  // The ofstream is a temporary and closes at the end of its statement, so the whole text is on
  // disk before the spool file is pointed at it. Binary mode keeps damaged bytes and line ends as
  // they are in the fixture.
  explicit DiskSpool(const std::string& text) : folder_("hostile") {
    std::string path = folder_.Path("run.xml");
    std::ofstream(path, std::ios::binary) << text;
    CFileSpec spec;
    spec.Specify(path.c_str());
    file_ = new CSpoolFile;
    file_->ISpoolFile();
    file_->Specify(&spec);
  }
  ~DiskSpool() {
    // The body runs before the members are destroyed, so the file is closed and disposed of while
    // folder_ still exists.
    if (file_->IsOpen()) file_->Close();
    file_->Dispose();
  }
  CSpoolFile* operator->() { return file_; }
  CSpoolFile* get() { return file_; }

 private:
  qs_test::TempFolder folder_;
  CSpoolFile* file_;
};

// Replays onto a canvas drawing into a small bitmap; true when the page parsed whole.
bool DrawnOnBitmap(const std::string& document) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
  cairo_t* cr = cairo_create(surface);
  MCanvas canvas;
  canvas.SetContext(cr);
  bool whole = XMLSpoolParser(0, &canvas).Replay(document);
  // The context is taken off the canvas before it is destroyed, because the canvas itself lives on
  // until the function returns.
  canvas.SetContext(nullptr);
  // A cairo context keeps its first error and ignores later drawing, so one look at the end covers
  // the whole replay.
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return whole;
}

struct HostileCase {
  const char* file;
  // Serves twice: as the expected PageCount and, when above zero, as the expectation that Preparse
  // returns true.
  int pages;           // indexed by Preparse
  // An empty text is not the same as null: with "" page 2 is replayed and must record nothing,
  // with null it is not asked for at all.
  const char* page2;   // page 2 replayed onto a recording canvas; null when not indexed
  const char* logged;  // a text the log holds
};

const HostileCase kHostile[] = {
    {"hostile-numbers.xml", 3,
     "<rect l=\"1\" t=\"1\" r=\"2\" b=\"2\" fill=\"yes\" />\n"
     "<rect l=\"20\" t=\"20\" r=\"40\" b=\"40\" stroke=\"yes\" />\n",
     "spool page 2: an element holds a number out of range"},
    {"hostile-hex.xml", 2,
     "<qdpic b=\"10\" r=\"10\" t=\"0\" l=\"0\">89504e47</qdpic>\n"
     "<pdf pdfpage=\"1\" b=\"10\" r=\"10\" t=\"0\" l=\"0\">255044462d312e340a</pdf>\n"
     "<rect l=\"20\" t=\"20\" r=\"40\" b=\"40\" stroke=\"yes\" />\n",
     "spool page 2: image data is not hexadecimal"},
    {"hostile-unbalanced.xml", 1, nullptr, "parse error: mismatched tag"},
    {"hostile-entities.xml", 0, nullptr, "document type declarations are refused"},
    {"hostile-truncated.xml", 1, nullptr, "parse error"},
    {"hostile-filenum.xml", 2, "", "spool page 2: a record set names no table"},
    {"hostile-nonutf8.xml", 1, nullptr, "not well-formed"},
};

TEST(SpoolHostile, DamagedFilesKeepTheirGoodPagesAndLogTheRest) {
  // A replay may put a page's own separator into this global. Comparing it after each file shows
  // that it is put back even when the parse breaks off.
  char separator = gDecimalSeparator;
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.file);
    std::string text = qs_test::ReadFixture(std::string("render/") + c.file);
    ASSERT_FALSE(text.empty());
    DiskSpool spool(text);
    qs_test::ErrorLog errors;
    // One indexed page is enough for success: the unbalanced file breaks after its first page and
    // still gives true with a count of 1, while the file with entities gives false and 0.
    EXPECT_EQ(spool->Preparse(), c.pages > 0);
    EXPECT_EQ(spool->PageCount(), c.pages);
    if (c.pages >= 1) EXPECT_EQ(Rerecorded(spool->GetPageXML(1)), kGoodPage);
    if (c.page2) EXPECT_EQ(Rerecorded(spool->GetPageXML(2)), c.page2);
    // Each indexed page has to parse whole, also a page 2 with numbers out of range or image data
    // that is no hexadecimal: such an element is left out and is no failure of the parse.
    for (int n = 1; n <= c.pages; ++n) EXPECT_TRUE(DrawnOnBitmap(spool->GetPageXML(n)));
    // The whole file replayed at once stops at the damage.
    MHotList hot;
    // Once with only a hot list and once with only a canvas, so both ways of reading meet the
    // damage. The results are ignored because they differ from file to file.
    XMLSpoolParser(0, nullptr, &hot).Replay(text);
    DrawnOnBitmap(text);
    EXPECT_TRUE(errors.Has(c.logged));
    EXPECT_EQ(gDecimalSeparator, separator);
    EXPECT_EQ(gDecimalPointHint, nullptr);
  }
}

TEST(SpoolHostile, ARecordSetOfNoTableOrUnreadableAddsNothing) {
  DiskSpool spool(qs_test::ReadFixture("render/hostile-filenum.xml"));
  ASSERT_TRUE(spool->Preparse());
  MHotList hot;
  qs_test::ErrorLog errors;
  EXPECT_TRUE(spool->ReplayPage(2, nullptr, &hot));
  // The page holds a good set beside the one that names no table, so exactly one area shows that
  // the bad one was left out without losing the other.
  ASSERT_EQ(hot.Count(), 1u);
  EXPECT_EQ(hot.At(0)->tableNumber, 2);
  EXPECT_TRUE(hot.At(0)->recordSet->Test(7));
  EXPECT_TRUE(errors.Has("a record set names no table"));  // logged once for the page
  // Emptied so that the count of 0 below speaks of the second document alone.
  hot.Clear();
  // The replay still succeeds: a set whose text cannot be read is a matter for the log, since the
  // XML around it is well formed.
  EXPECT_TRUE(
      XMLSpoolParser(0, nullptr, &hot)
          .Replay(PageDocument(
              "<linkset l=\"0\" t=\"0\" r=\"1\" b=\"1\" fileNum=\"2\">not a set</linkset>\n")));
  EXPECT_EQ(hot.Count(), 0u);
  EXPECT_TRUE(errors.Has("a record set does not read"));
}

// Builds the start and end tags in step, so the nest is balanced at any depth: Nested(3, x) gives
// three start tags, x, three end tags and a newline. With depth 0 only the inside and the newline
// remain.
std::string Nested(int depth, const std::string& inside) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open +=
        "<transparencylayer sh_hoff=\"1\" sh_voff=\"-1\" sh_size=\"1\" l=\"0\" t=\"0\" r=\"30\" "
        "b=\"30\">";
    close += "</transparencylayer>";
  }
  return open + inside + close + "\n";
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Searching for "<transparencylayer" does not count end tags, because their slash comes between
  // the bracket and the name. That lets the tests count starts and ends apart.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SpoolHostile, AHundredThousandNestedLayersOpenSixteen) {
  std::string document = PageDocument(Nested(100000, kGoodPage));
  qs_test::ErrorLog errors;
  std::string replayed = Rerecorded(document);
  // Sixteen starts and sixteen ends: the end tags of the 99,984 refused layers must not close a
  // layer that was opened, nor be recorded themselves.
  EXPECT_EQ(Count(replayed, "<transparencylayer"), 16u);
  EXPECT_EQ(Count(replayed, "</transparencylayer>"), 16u);
  // The rectangle sits inside the innermost, refused layer and has to be drawn all the same.
  EXPECT_NE(replayed.find("<rect l=\"10\""), std::string::npos);
  EXPECT_TRUE(errors.Has("transparency layers nest too deep"));
  EXPECT_TRUE(DrawnOnBitmap(document));
}

TEST(SpoolHostile, LayersLeftOpenByDamageCloseWithThePage) {
  std::string document = PageDocument(Nested(3, kGoodPage));
  // The first end tag belongs to the innermost layer, so the cut leaves three layers open after
  // the rectangle and drops the end of the page too.
  document.resize(document.find("</transparencylayer>"));  // cut inside the innermost layer
  qs_test::ErrorLog errors;
  std::string replayed = Rerecorded(document);
  // rfind with position 0 asks whether the text begins with the mark, which Rerecorded sets before
  // the recording when the parse fails.
  EXPECT_EQ(replayed.rfind("<fault>", 0), 0u);
  EXPECT_EQ(Count(replayed, "<transparencylayer"), 3u);
  // The document holds no end tag any more, so these three come from the replay closing what it
  // had opened.
  EXPECT_EQ(Count(replayed, "</transparencylayer>"), 3u);
  EXPECT_FALSE(DrawnOnBitmap(document));
  // An end tag with no layer of its own is refused by the parse, before it ends anything.
  EXPECT_EQ(Rerecorded(PageDocument("</transparencylayer>\n" + std::string(kGoodPage))),
            "<fault>\n");
}

TEST(SpoolHostile, ATenMegabyteLinkIsCutTo255Bytes) {
  std::string link = "http://example.com/" + std::string(10 << 20, 'a');
  std::string document =
      PageDocument("<link l=\"0\" t=\"0\" r=\"10\" b=\"10\">" + link + "</link>\n");
  MHotList hot;
  EXPECT_TRUE(XMLSpoolParser(0, nullptr, &hot).Replay(document));
  ASSERT_EQ(hot.Count(), 1u);
  // The leading part has 19 bytes, so 236 of the 10,485,760 letters remain.
  EXPECT_EQ(hot.At(0)->link, link.substr(0, 255));
}

TEST(SpoolHostile, TextsAndNamesAreCutToWhatTheyMayHold) {
  // Each text is longer than its limit: 100 letters of font name against 63, a format of 41
  // characters against 32, and 40,000 characters of text against 32,767, the largest length
  // WriteText's int16_t can hold.
  std::string line(40000, 'x'), name(100, 'F');
  std::string replayed =
      Rerecorded(PageDocument("<state font=\"" + name +
                              "\" size=\"10\" style=\"0\" />\n"
                              "<text l=\"0\" t=\"0\" r=\"100\" b=\"20\" align=\"D\" format=\"." +
                              std::string(40, '0') + "\">" + line + "</text>\n"));
  // Searching with the quote or tag on both sides pins the length exactly; one letter more or less
  // would not be found.
  EXPECT_NE(replayed.find("font=\"" + std::string(63, 'F') + "\""), std::string::npos);
  EXPECT_NE(replayed.find("format=\"." + std::string(31, '0') + "\""), std::string::npos);
  EXPECT_NE(replayed.find(">" + std::string(32767, 'x') + "</text>"), std::string::npos);
}

// ---- Mutations ----

// A page with most kinds of element, recorded by the canvas.
std::string RecordedPage() {
  RecordedRun run;
  Record(run, 1, [](MCanvas& c, SpoolRecorder& r, int) {
    RGBColor blue{0, 0, 0xFFFF};
    c.SetForeColor(&blue, 0.75);
    c.PenWidth(1.5);
    c.SetLineStyle(0, 1, 1, 0);
    c.MoveTo(5, 5);
    c.LineTo(100, 5);
    c.DrawLine({10, 10}, {90, 90}, 1, 1);
    LongRect a{10, 10, 40, 60}, b{50, 10, 80, 60};
    c.FrameRect(&a);
    c.FillRoundRect(&b, 5);
    c.Segment(&a, 0.25, 3.5);
    c.CanvasCreateFont("DejaVu Sans", 9, 2);
    LongRect line{85, 5, 100, 110};
    // Lengths of texts here are counted by hand, 11 for this one and 23 for the wrapped one with
    // its tab, and must change with the text.
    c.WriteText("Total 12.50", 11, &line, 'D');
    LongRect box{20, 20, 60, 110};
    c.TextBox("Wrapped\ttext over lines", 23, &box, 'C');
    c.BeginShadowLayer(2, -2, 3, &a);
    c.FillSolidRect(&a);
    c.EndShadowLayer();
    static const uint8_t png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
        0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    Handle data = NewHandle(sizeof png);
    std::memcpy(*data, png, sizeof png);
    c.DrawImage(data, &a, 1, nullptr, 0);
    // Disposed of straight after the call, so the bytes must have been recorded by then.
    DisposeHandle(data);
    r.WriteLink(b, "http://example.com/x", "tip", {}, {}, 'k');
    CSet set;
    set.ISet(10);
    set.Select(3);
    r.WriteLinkSet(a, 1, set);
    r.AddMeta("mailto:someone@example.com");
  });
  return run.file->GetPageXML(1);
}

// Makes one to four changes, each at a random place in the text as the earlier ones left it. It
// uses the generator's raw values with % and no standard distribution, whose results differ
// between libraries, so a seed gives the same mutations everywhere.
std::string Mutated(const std::string& page, std::mt19937& random) {
  // Values at or past the edges of number types, such as 32768, one above int16_t, and
  // -2147483649, one below int32_t, beside others that are no finite number or no number at all.
  static const char* const kNumbers[] = {
      "nan", "-nan", "inf",  "1e300", "-1e300", "1e-320", "99999999999", "-2147483649",
      "0",   "-0",   "0x10", "65536", "32768",  "",       "1e6",         "-1e6"};
  // Markup that opens or closes something in the wrong place, characters XML does not allow, such
  // as the one past the last Unicode code point, and lone bytes that break UTF-8.
  static const char* const kFragments[] = {"<transparencylayer>",
                                           "</transparencylayer>",
                                           "</page>",
                                           "<page pageNum=\"1\">",
                                           "<text>",
                                           "</text>",
                                           "&amp;",
                                           "&#0;",
                                           "&#x110000;",
                                           "<!DOCTYPE d>",
                                           "]]>",
                                           "<![CDATA[",
                                           "\"",
                                           "'",
                                           "<",
                                           ">",
                                           "\xff",
                                           "\xc3",
                                           "<image l=\"0\" t=\"0\" r=\"9\" b=\"9\">",
                                           "</image>",
                                           "decimal_sep=\"0\" ",
                                           "pdfpage=\"0\" "};
  std::string text = page;
  int changes = 1 + int(random() % 4);
  // Stops when a deletion or truncation has emptied the text, since a remainder by a size of 0 is
  // undefined.
  for (int k = 0; k < changes && !text.empty(); ++k) {
    size_t at = random() % text.size();
    // Keeps the piece inside the text: three bytes before the end, the span is 1 to 3, elsewhere
    // at most 64.
    size_t span = 1 + random() % std::min<size_t>(64, text.size() - at);
    switch (random() % 6) {
      case 0:
        text[at] = char(random() % 256);
        break;
      case 1: {  // a number replaced
        // The search runs on from the chosen place to the next digit. With none left the round
        // changes nothing.
        size_t digit = text.find_first_of("0123456789", at);
        if (digit == std::string::npos) break;
        // The point belongs to the number, so "12.50" goes as a whole, but a minus sign before it
        // stays. When the digits reach the end of the text, end is npos and replace shortens the
        // count to what is there.
        size_t end = text.find_first_not_of("0123456789.", digit);
        text.replace(digit, end - digit, kNumbers[random() % std::size(kNumbers)]);
        break;
      }
      case 2:
        text.erase(at, span);
        break;
      case 3:
        text.insert(at, text.substr(at, span));
        break;
      case 4:
        text.insert(at, kFragments[random() % std::size(kFragments)]);
        break;
      default:
        text.resize(at);  // truncation
        break;
    }
  }
  return text;
}

TEST(SpoolHostile, TenThousandMutationsOfARecordedPageNeverFault) {
  const std::string page = RecordedPage();
  // Taken before the mutations and compared again after them, to show that ten thousand damaged
  // replays leave nothing behind that changes a good one.
  const std::string cleanReplay = Rerecorded(page);
  ASSERT_EQ(cleanReplay.find("<fault>"), std::string::npos);
  char separator = gDecimalSeparator;
  // A fixed seed, so a failure comes back on the next run with the same text.
  std::mt19937 random(20240617);
  // One context serves all rounds. As a cairo error stays, the status must be asserted after each
  // replay, or a later mutation would be blamed for an earlier one.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
  cairo_t* cr = cairo_create(surface);
  int faults = 0;
  qs_test::ErrorLog errors;
  for (int n = 0; n < 10000; ++n) {
    std::string mutated = Mutated(page, random);
    MCanvas canvas;
    canvas.SetContext(cr);
    MHotList hot;
    std::string meta;
    SpoolImageCache images;
    XMLSpoolParser parser(0, &canvas, &hot, &meta);
    parser.images = &images;
    // A refused document is an expected outcome and is only counted; the test fails on changed
    // globals or a cairo error.
    if (!parser.Replay(mutated)) ++faults;
    canvas.SetContext(nullptr);
    ASSERT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << mutated;
    ASSERT_EQ(gDecimalSeparator, separator) << mutated;
    ASSERT_EQ(gDecimalPointHint, nullptr) << mutated;
    // Twenty of the ten thousand rounds, n = 0, 500 and so on to 9500, because this way writes a
    // file each time.
    if (n % 500 == 0) {
      // Now and then the mutation is a file to index and a page recorded again.
      DiskSpool spool(mutated);
      spool->Preparse();
      for (int k = 1; k <= spool->PageCount(); ++k) Rerecorded(spool->GetPageXML(k));
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Guards the test itself: if nearly all mutations still parsed, the loop would prove little.
  EXPECT_GT(faults, 1000);  // the mutations did damage
  EXPECT_FALSE(errors.Lines().empty());
  // The good page replays as before.
  EXPECT_EQ(Rerecorded(page), cleanReplay);
}

}  // namespace spoolhostile_test
