// The XML writer's exact bytes: every call sequence below is written through a real file
// and read back whole.
#include "foundation/text/xmlwriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "support/errorlog.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace xmlwriter_test {

using qs_test::P;

// The cases expect this line in front of an element opened by Begin at depth 0. A leaf written at
// depth 0 goes out without it, so the expected bytes of those cases leave it off.
constexpr char kProlog[] = "<?xml version=\"1.0\"?>\n";

// One row of the table: the calls run on a writer of their own, and bytes is everything the file
// must hold afterwards. A null logged is a check too: the calls must then log nothing at all.
struct Case {
  const char* what;
  std::function<void(XMLWriter&)> calls;
  std::string bytes;
  const char* logged = nullptr;  // an error the calls log
};

std::string Prolog(const std::string& rest) { return kProlog + rest; }

// Lets the C library spell out numbers that are too long to type as literals. The format is passed
// on as it stands, so it must take exactly one double.
std::string FullDouble(const char* format, double value) {
  // The longest text needed is -DBL_MAX as %lf: a sign, 309 digits, a point, six decimals and the
  // closing null, 318 bytes in all.
  char text[400];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const Case kCases[] = {
    {"an element holding a text leaf, indented",
     [](XMLWriter& w) { w.Begin("a"); w.Write("b", "x"); w.End("a"); },
     Prolog("<a>\n\t<b>x</b>\n</a>\n")},
    {"the same without indentation: one line feed, from the end",
     [](XMLWriter& w) { w.indent = false; w.Begin("a"); w.Write("b", "x"); w.End("a"); },
     Prolog("<a><b>x</b></a>\n")},
    {"markup characters", [](XMLWriter& w) { w.Write("v", "x < y & z > 1"); },
     "<v>x &lt; y &amp; z &gt; 1</v>\n"},
    {"line ends become references", [](XMLWriter& w) { w.Write("v", "a\r\nb\tc"); },
     "<v>a&#13;&#10;b&#9;c</v>\n"},
    {"a form feed disappears, quotes stay", [](XMLWriter& w) { w.Write("v", "a\fb\"'"); },
     "<v>ab\"'</v>\n"},
    {"UTF-8 passes through", [](XMLWriter& w) { w.Write("v", "caf\xC3\xA9 & co"); },
     "<v>caf\xC3\xA9 &amp; co</v>\n"},
    {"a cut-off lead byte is dropped and logged", [](XMLWriter& w) { w.Write("v", "abc\xC3"); },
     "<v>abc</v>\n", "invalid utf8 in source text"},
    {"bytes that are not UTF-8 are read as the system encoding",
     [](XMLWriter& w) { w.Write("v", "caf\x8E", 4); }, "<v>caf\xC3\xA9</v>\n",
     "invalid utf8 in source text"},
    {"a document's P-string in the system encoding",
     [](XMLWriter& w) { w.WriteValidatedString("v", P("caf\x8E")); }, "<v>caf\xC3\xA9</v>\n"},
    {"a length-given value loses trailing blanks and low bytes, not tabs",
     [](XMLWriter& w) {
       // The length counts the two trailing blanks, and they are still cut off.
       w.Write("t", "ABC  ", 5);
       // A value of nothing but blanks shrinks to nothing, yet keeps its pair of tags and does not
       // turn into the short empty tag.
       w.Write("t", "   ", 3);
       // From the end, the blank and the 0x01 go; the tab stops the trimming and comes out as a
       // reference.
       w.Write("t", "A\t\x01 ", 4);
       w.WriteTransparent("t", P("Z "));
     },
     "<t>ABC</t>\n<t></t>\n<t>A&#9;</t>\n<t>Z</t>\n"},
    {"an attribute value with a double quote goes in apostrophes",
     [](XMLWriter& w) { w.Attribute("t", "say \"hi\""); w.Write("e"); },
     "<e t='say \"hi\"' />\n"},
    {"an attribute value with both quotes is left out",
     [](XMLWriter& w) { w.Attribute("t", "it's \"x\""); w.Attribute("k", "1"); w.Write("e"); },
     "<e k=\"1\" />\n"},
    {"attribute values are encoded",
     [](XMLWriter& w) { w.Attribute("t", "a<b&c\n"); w.Write("e"); },
     "<e t=\"a&lt;b&amp;c&#10;\" />\n"},
    {"open tags list attributes last first, empty tags first first; repeats are kept",
     [](XMLWriter& w) {
       // Attributes wait for the next tag, which uses them up. These three come out in Begin's tag
       // as 3, 2, 1, and none of them shows up again in the tag of f.
       w.Attribute("a", 1);
       w.Attribute("b", 2);
       w.Attribute("a", 3);
       w.Begin("e");
       // The same two names once more, now for an empty tag, where they keep the order of the
       // calls.
       w.Attribute("a", 1);
       w.Attribute("b", 2);
       w.Write("f");
       w.Attribute("p", P("q"));
       w.Write("g", 5);
       w.End("e");
     },
     Prolog("<e a=\"3\" b=\"2\" a=\"1\">\n\t<f a=\"1\" b=\"2\" />\n\t<g p=\"q\">5</g>\n</e>\n")},
    {"float attributes as %g", [](XMLWriter& w) { w.Attribute("f", 0.5f); w.Attribute("g", 1e10f); w.Write("e"); },
     "<e f=\"0.5\" g=\"1e+10\" />\n"},
    {"empty tags without indentation have no line feed",
     [](XMLWriter& w) { w.indent = false; w.WriteEmptyTag("e"); w.Write("n", 1); },
     "<e /><n>1</n>"},
    {"seven nested elements: six tabs at most",
     [](XMLWriter& w) {
       // The names open at depths 0 to 7. The tabs follow the depth up to g at depth 6; h at depth
       // 7 gets six as well.
       const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
       for (const char* name : names) w.Begin(name);
       // End writes the name it is handed, so the names must be given innermost first, from h back
       // to a.
       for (int n = 7; n >= 0; --n) w.End(names[n]);
     },
     Prolog("<a>\n\t<b>\n\t\t<c>\n\t\t\t<d>\n\t\t\t\t<e>\n\t\t\t\t\t<f>\n\t\t\t\t\t\t<g>\n"
            "\t\t\t\t\t\t<h>\n\t\t\t\t\t\t</h>\n\t\t\t\t\t\t</g>\n\t\t\t\t\t</f>\n\t\t\t\t</e>\n"
            "\t\t\t</d>\n\t\t</c>\n\t</b>\n</a>\n")},
    {"a second top-level element gets a second prolog; an unpaired end stays at depth 0",
     [](XMLWriter& w) { w.End("z"); w.Begin("a"); w.End("a"); w.Begin("b"); w.End("b"); },
     "</z>\n" + Prolog("<a>\n</a>\n") + Prolog("<b>\n</b>\n")},
    {"CDATA splits its end marker",
     [](XMLWriter& w) {
       // The marker is cut after its two brackets: the first section holds a]] and the second >b,
       // so neither holds the full marker.
       w.WriteCDATA("c", "a]]>b", 5);
       // Two markers in a row give three sections, holding ]] then >]] then >.
       w.WriteCDATA("c", "]]>]]>", 6);
     },
     "<c><![CDATA[a]]]]><![CDATA[>b]]></c>\n"
     "<c><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></c>\n"},
    {"ASCII leaves the bytes alone", [](XMLWriter& w) { w.WriteASCII("r", "<&> ", 4); },
     "<r><&> </r>\n"},
    {"integers", [](XMLWriter& w) { w.Write("n", -7); w.Write("u", 4294967295u); },
     "<n>-7</n>\n<u>4294967295</u>\n"},
    {"numbers and money",
     [](XMLWriter& w) {
       // With false as the last argument, 0.25 and 0.5 get sixteen decimals, while 2.0 and 0.0 get
       // six.
       w.Write("d", 0.25, false);
       // With true there are two decimals, and 1234.5 becomes 1234.50 with no thousands separator.
       w.Write("d", -0.25, true);
       w.Write("d", 1234.5, true);
       w.Write("d", 0.5, false);
       w.Write("d", 2.0, false);
       w.Write("d", 0.0, false);
       // The division yields an IEEE infinity, which is written as a word and not refused.
       w.Write("d", 1.0 / 0.0, false);
       w.Write("d", -1.0 / 0.0, false);
     },
     "<d>0.2500000000000000</d>\n<d>-0.25</d>\n<d>1234.50</d>\n<d>0.5000000000000000</d>\n"
     "<d>2.000000</d>\n<d>0.000000</d>\n<d>inf</d>\n<d>-inf</d>\n"},
    {"the largest numbers in full",
     [](XMLWriter& w) { w.Write("d", 1e300, false); w.Write("d", -DBL_MAX, false); },
     "<d>" + FullDouble("%lf", 1e300) + "</d>\n<d>" + FullDouble("%lf", -DBL_MAX) + "</d>\n"},
    {"a negative length writes nothing", [](XMLWriter& w) { w.WriteASCIIBytes("x", -1); }, "",
     "bad length"},
    {"names and values of any length are written whole",
     [](XMLWriter& w) {
       // Both temporary strings are gone by the end of this statement, but their text is written
       // only by the next one, so the writer has to hold its own copy.
       w.Attribute(std::string(300, 'k').c_str(), std::string(1000, 'v').c_str());
       w.Write(std::string(600, 'n').c_str(), "x");
     },
     "<" + std::string(600, 'n') + " " + std::string(300, 'k') + "=\"" + std::string(1000, 'v') +
         "\">x</" + std::string(600, 'n') + ">\n"},
};

// Each case gets a new file and a new writer, so an indent switched off or an attribute left
// waiting cannot reach the next case. A wrong result is reported and the loop goes on; a file that
// cannot be made or opened ends the whole test.
TEST(XMLWriter, WritesTheExactBytesOfEachCallSequence) {
  qs_test::TempFolder folder("xmlwriter");
  ASSERT_TRUE(folder.Made());
  int made = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto* file = new CTextFile;
    file->IDataFile();
    CFileSpec spec;
    // The counter gives out1.xml, out2.xml and so on, so CreateNew does not meet a file from an
    // earlier case.
    spec.Specify(folder.Path("out" + std::to_string(++made) + ".xml").c_str());
    file->Specify(&spec);
    ASSERT_EQ(file->CreateNew(0, MakeFourCC("TEXT")), noErr);
    ASSERT_EQ(file->Open(fsRdWrPerm), noErr);
    // Declared after the file is open and before the calls, so that what it gathers belongs to
    // this case.
    qs_test::ErrorLog log;
    XMLWriter writer(file);
    c.calls(writer);
    std::string written;
    // Reads back through the writer, so it has to come while the file is still open.
    EXPECT_EQ(writer.GetFileAsString(written), noErr);
    EXPECT_EQ(written, c.bytes);
    // The streamed front() is evaluated only when the check fails, which means the list has at
    // least one line by then.
    if (c.logged)
      EXPECT_TRUE(log.Has(c.logged));
    else
      EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    file->Dispose();
  }
}

// A null file is allowed: the tags go to standard output, encoded as usual. There is nothing to
// read back, so GetFileAsString must report an error.
TEST(XMLWriter, WithoutAFileWritesToTheStandardOutput) {
  XMLWriter writer(nullptr);
  // Has to start before Write, since the waiting attribute and its tag are put out there.
  testing::internal::CaptureStdout();
  writer.Attribute("k", "a&b");
  writer.Write("e");
  std::string text;
  EXPECT_NE(writer.GetFileAsString(text), noErr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "<e k=\"a&amp;b\" />\n");
}

}  // namespace xmlwriter_test
