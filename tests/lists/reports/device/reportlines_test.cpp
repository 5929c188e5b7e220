// Report lines through the device: text files read back with Python's csv (extra fields,
// hidden and trailing hidden columns, a line continued by the next), HTML files read by
// xmllint (legacy cells with their bare colour, styled cells with two rule classes, hidden
// cells), fields drawn on the canvas (hidden columns, stripes), the printf's tiny amounts, a
// wrapped row kept on one page, the cell road in the ruler's formats, and the encoders.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/text/numformat.h"
#include "lists/reports/device/device_fixture.h"
#include "support/processes.h"

namespace qs_test {
namespace {

// The rows Python's csv module reads from a tab-separated file, one per line, fields
// joined by "|".
std::string CsvRows(const std::string& path, const std::string& folder) {
  const std::string script =
      "import csv,sys\n"
      "for row in csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'):\n"
      "    print('|'.join(row))\n";
  const std::string out = folder + "/csv.out";
  if (RunProgramWritingTo({"/usr/bin/env", "python3", "-c", script, path}, out) != 0)
    return "python failed";
  return ReadAll(out);
}

// Whether xmllint's HTML parser reads the file without complaint (its complaints go to the
// standard error and make its status non-zero).
bool XmllintReads(const std::string& path) {
  return RunProgram({"/usr/bin/xmllint", "--html", "--noout", path}) == 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using ReportLines = ReportDeviceTest;

TEST_F(ReportLines, TextFilesKeepTheRulersShownColumns) {
  ASSERT_TRUE(Open(kRepTextFile, "lines.txt"));
  // Column 1 is hidden, and so is the last one.
  Use(MakeRuler({{80}, {2}, {80}, {3}}));
  Line("a\thidden\tc\tgone\textra\n");  // trailing hidden and extra fields left out
  Line("d\te\tf\n");                    // hidden text before a shown field stays
  Line("g\t");                          // no line end: the next call continues it
  Line("h\n");
  Line("multi\rline\n");  // a carriage return inside a field is no line end
  const std::string written = Close();
  EXPECT_EQ(written, "a\thidden\tc\t\nd\te\tf\ng\th\nmulti\vline\n");
  report->SetError(0);
}

TEST_F(ReportLines, PythonsCsvReadsTheTextFile) {
  ASSERT_TRUE(Open(kRepTextFile, "read.txt"));
  Use(MakeRuler({{80}, {80, 1, 'D'}, {80}}));
  report->Print({RepCell::Text("Rent"), RepCell::Amount(1234.5), RepCell::Text("paid")});
  report->Print({RepCell::Text("Light"), RepCell::Amount(-20), RepCell::Text("")});
  Close();
  Str255 one, two;
  NumberFormatter().FmtFtoP(1, 1234.5, one);
  NumberFormatter().FmtFtoP(1, -20, two);
  EXPECT_EQ(CsvRows(path, folder.Root()),
            "Rent|" + PToStd(one) + "|paid\nLight|" + PToStd(two) + "|\n");
}

TEST_F(ReportLines, TinyAmountsOfThePrintfWriteNothing) {
  ASSERT_TRUE(Open(kRepTextFile, "printf.txt"));
  Use(MakeRuler({{80}, {80, 1, 'D'}, {80, 3, 'D'}}));
  report->RPrintF("%s\t%&\t%d\n", "tiny", 0.000001, 7);
  report->RPrintF("%#s\t%&\t%ld\n", "\x05small", 0.00001, int32_t(8));
  report->RPrintF("%%\t%0.3f\t%c\n", 2.5, 'x');
  // A C form with a conversion inside is refused: no text is taken for the double.
  report->RPrintF("%0%s\t%$\n", 3.0);
  const std::string written = Close();
  Str255 small, three;
  NumberFormatter().FmtFtoP(1, 0.00001, small);
  NumberFormatter().FmtFtoP(1, 3.0, three);
  EXPECT_EQ(written,
            "tiny\t\t7\nsmall\t" + PToStd(small) + "\t8\n%\t2.500\tx\ns\t" + PToStd(three) + "\n");
}

TEST_F(ReportLines, PrintfLinesStopAtTheLimitOnACharacter) {
  ASSERT_TRUE(Open(kRepTextFile, "long.txt"));
  Use(MakeRuler({{400}}));
  std::string euros;
  for (int i = 0; i < 1000; ++i) euros += "\xE2\x82\xAC";
  report->RPrintF("%s\n", euros.c_str());
  report->CentredHeader("%s %d", "Heading", 3);
  const std::string written = Close();
  const size_t end = written.find('\n');
  // 2047 bytes is 682 whole characters and one byte more; that byte is not written.
  EXPECT_EQ(end, 682u * 3);
  EXPECT_EQ(written.substr(end), "\nHeading 3\n");
}

TEST_F(ReportLines, LegacyHTMLCellsCarryTheBareColour) {
  ASSERT_TRUE(Open(kRepHTMLNoStyle, "legacy.html"));
  auto ruler = MakeRuler({{120}, {80, 1, 'R', kRepShade}, {2}, {80}});
  ruler->SetFieldColour(1, kRepRed, kRepBlack, RGBColor{0x1200, 0x3400, 0x5600});
  ruler->SetAttr(kRepRuleBelow, 1, 0);
  Use(std::move(ruler));
  Line("Name\t12.00\thidden\tlast\n");
  const std::string html = Close();
  EXPECT_NE(
      html.find("<TD WIDTH=120 VALIGN=TOP >\n<FONT size=2 color=#000000>\nName<HR SIZE=1 NOSHADE>"),
      std::string::npos)
      << html;
  EXPECT_NE(
      html.find("<TD WIDTH=80 VALIGN=TOP #123456>\n<DIV ALIGN=RIGHT><FONT size=2 color=#ff0000>"),
      std::string::npos)
      << html;
  EXPECT_EQ(html.find("hidden"), std::string::npos);
  EXPECT_EQ(Count(html, "<TD "), 3u);
  EXPECT_NE(html.find("<BASEFONT FACE="), std::string::npos);
  EXPECT_EQ(html.find("<style"), std::string::npos);
}

TEST_F(ReportLines, StyledHTMLCellsNameTheirRulesAndColours) {
  ASSERT_TRUE(Open(kRepHTMLFile, "styled.html"));
  auto ruler =
      MakeRuler({{120}, {80, 1, 'D'}, {80, 1, 'C', kRepBox}, {60, -1, 'L', kRepNoRulesWhenEmpty}});
  ruler->SetFieldAttr(1, kRepRuleAbove | kRepRuleBelow, 1, 0);
  ruler->SetFieldAttr(3, kRepDoubleRuleBelow, 1, 0);
  ruler->SetFieldColour(0, RGBColor{0x0100, 0x8000, 0}, kRepBlack, kRepWhite);
  ruler->SetFieldStyle(0, 1);
  Use(std::move(ruler));
  Line("A & <B>\t1.00\t2.00\t\n");
  const std::string html = Close();
  EXPECT_NE(
      html.find("<td width=120 valign=TOP style=\"color: #018000;\"><B>A &amp; &lt;B&gt;</B></td>"),
      std::string::npos)
      << html;
  EXPECT_NE(
      html.find("<td class=\"oscore uscore\" width=80 valign=TOP>\n<DIV align=RIGHT>1.00</DIV>"),
      std::string::npos)
      << html;
  EXPECT_NE(html.find("<td class=\"boxed\" width=80 valign=TOP>\n<DIV align=CENTER>"),
            std::string::npos);
  // An empty field of a tab without rules when empty carries no class.
  EXPECT_NE(html.find("<td width=60 valign=TOP>&nbsp;</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("td.uscore"), std::string::npos);
  EXPECT_NE(html.find("td.boxed"), std::string::npos);
  EXPECT_TRUE(XmllintReads(path));
}

TEST_F(ReportLines, HTMLRestartsItsTableForANewRulerAndARule) {
  ASSERT_TRUE(Open(kRepHTMLFile, "restart.html"));
  Use(MakeRuler({{100}, {100}}));
  Line("one\ttwo\n");
  report->RuleLine(2);
  Use(MakeRuler({{200}}));
  Line("three\n");
  const std::string html = Close();
  // The head's, the change from the standard ruler, the rule's two, the second ruler's.
  EXPECT_EQ(Count(html, "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0"), 5u) << html;
  EXPECT_EQ(Count(html, "<HR SIZE=2 NOSHADE>"), 1u);
  EXPECT_TRUE(XmllintReads(path));
}

TEST_F(ReportLines, HiddenColumnsAreNotDrawnOnTheCanvas) {
  ASSERT_TRUE(Open(kRepXMLSpool, "hidden.xml"));
  Use(MakeRuler({{100}, {5}, {100, 1, 'D'}}));
  const int16_t first = Line("left\tunseen\t5.00");
  const int16_t second = Line("again\n");  // no line feed before: the same line position
  EXPECT_EQ(first, second);
  std::vector<std::string> drawn;
  for (const auto& t : report->texts) drawn.push_back(t.text);
  EXPECT_EQ(drawn, (std::vector<std::string>{"left", "5.00", "again"}));
  const std::string spool = Close();
  EXPECT_EQ(spool.find("unseen"), std::string::npos);
  EXPECT_NE(spool.find("left"), std::string::npos);
}

TEST_F(ReportLines, StripePeriodsShadeTheirLines) {
  struct Case {
    int16_t period;
    std::vector<bool> shaded;  // lines 0..5
    bool changeRulers = false;
  };
  const RGBColor pyjama{0xFFFF, 0xEEEE, 0xA000};
  for (const Case& c : {Case{0, {false, false, false, false, false, false}},
                        Case{3, {true, false, false, true, false, false}},
                        Case{-2, {true, true, false, false, true, true}},
                        Case{-5, {false, true, false, true, false, true}, true}}) {
    SCOPED_TRACE(c.period);
    Renew();
    ASSERT_TRUE(Open(kRepXMLSpool, "stripes" + std::to_string(c.period) + ".xml"));
    report->stripePeriod = c.period;
    auto a = MakeRuler({{100}});
    auto b = MakeRuler({{100}});
    CRepRuler* rulers[2] = {a.get(), b.get()};
    for (int line = 0; line < 6; ++line) {
      if (c.changeRulers)
        report->UseRuler(rulers[line % 2]);
      else if (line == 0)
        report->UseRuler(rulers[0]);
      report->fills.clear();
      Line("row\n");
      const bool filled = !report->fills.empty() && SameColour(report->fills[0].colour, pyjama);
      EXPECT_EQ(filled, c.shaded[size_t(line)]) << "line " << line;
    }
    Close();
    report->UseRuler(nullptr);
  }
}

// The page count runs past what 16 bits hold: a long report goes on rather than reading
// page 32768 as a closed device.
TEST_F(ReportLines, AReportRunsPast32767Pages) {
  ASSERT_TRUE(Open(kRepXMLSpool, "pages.xml"));
  constexpr int32_t kPages = 32770;
  for (int32_t page = 1; page < kPages; ++page) {
    Line("x\n");
    report->PageBreak();
  }
  Line("last\n");
  EXPECT_EQ(report->PageNumber(), kPages);
  EXPECT_EQ(report->Error(), 0);
  Close();
}

TEST_F(ReportLines, AWrappedRowMovesToTheNextPageWhole) {
  ASSERT_TRUE(Open(kRepXMLSpool, "wrap.xml"));
  Use(MakeRuler({{60}, {60, -1, 'L', kRepWrap}, {60, 1, 'D'}}));
  do Line("filler\n");
  while (report->LinesLeft() > 2);
  ASSERT_EQ(report->PageNumber(), 1);
  const std::string words = "one two three four five six seven eight nine ten";
  report->texts.clear();
  const int16_t top = Line("row\t" + words + "\t9.00\n");
  EXPECT_EQ(report->PageNumber(), 2);
  EXPECT_EQ(top, 0);
  std::string wrapped;
  for (const auto& t : report->texts)
    if (t.text != "row" && t.text != "9.00") wrapped += t.text + "|";
  EXPECT_GE(std::count(wrapped.begin(), wrapped.end(), '|'), 3) << wrapped;
  // Every word arrives, in order, on lines of the column's width.
  std::string joined;
  for (const auto& t : report->texts)
    if (t.text != "row" && t.text != "9.00") joined += (joined.empty() ? "" : " ") + t.text;
  EXPECT_EQ(joined.substr(0, 3), "one");
  for (const char* w : {"three", "seven", "ten"})
    EXPECT_NE(joined.find(w), std::string::npos) << joined;
  Close();
}

TEST_F(ReportLines, CellLinesTakeTheRulersFormatsAndCurrencies) {
  ASSERT_TRUE(Open(kRepTextFile, "cells.txt"));
  Use(MakeRuler({{80}, {80, 3, 'D'}, {80}}));
  report->Print({RepCell::Text("Total"), RepCell::Labelled("Open: ", 10), RepCell::Amount(5)});
  const std::string written = Close();
  Str255 three, one;
  NumberFormatter().FmtFtoP(3, 10, three);
  NumberFormatter().FmtFtoP(1, 5, one);  // a text column's number takes format 1
  EXPECT_EQ(written, "Total\tOpen: " + PToStd(three) + "\t" + PToStd(one) + "\n");
  ASSERT_EQ(report->Lines().size(), 1u);
  EXPECT_EQ(report->Lines()[0].cells[1].label, "Open: ");
}

TEST(ReportEncoders, HTMLFieldsColoursAndLineBreaks) {
  char out[kHTMLFieldBufferSize];
  EXPECT_EQ(std::string(out, size_t(HTMLEncodeField("", 0, out, 1))), "<B>&nbsp;</B>");
  EXPECT_EQ(std::string(out, size_t(HTMLEncodeField("a\rb&<>", 6, out, 0))), "a<br>b&amp;&lt;&gt;");
  // A long field stops at the limit, never inside a character.
  std::string euros;
  for (int i = 0; i < 400; ++i) euros += "\xE2\x82\xAC";
  const int16_t n = HTMLEncodeField(euros.data(), int16_t(euros.size()), out, 0);
  EXPECT_LE(size_t(n), kHTMLFieldLimit + 3);
  EXPECT_EQ(n % 3, 0);
  EXPECT_EQ(HexColour(RGBColor{0xFFFF, 0x0A00, 0x00FF}), "#ff0a00");
  EXPECT_EQ(NewlinesToVTs("a\rb\nc\n"), "a\vb c\n");
}

}  // namespace
}  // namespace qs_test
