// Rulers and the built-in rulers: every built-in ruler against a transcription of the table
// in the written layout ("heading width t|fN just [wrap]", stretch column from 1), tab
// placement around the stretch tab, headings with their placeholders, the six-entry cache,
// attributes, line heights and the per-tab setters' guard.
#include "lists/reports/device/ruler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"

namespace {

// One row of the table. The stretch column is held as text so that "none" can stand where other
// rows have a number; the test turns "2" into index 1 and "none" into -1, which no column index
// equals. The columns are parted by semicolons, and a column without a heading starts with a bare
// dash.
struct WrittenRuler {
  int16_t number;
  const char* stretch;
  const char* columns;
};

// clang-format off
const WrittenRuler kWritten[] = {
    {133, "2", R"w(- 60 t L; - 280 t L; - 120 t L; - 80 f12 L)w"},
    {134, "1", R"w("Details" 300 t L wrap; "Net" 80 f1 D; "GST" 80 f1 D; "Gross" 80 f1 D)w"},
    {135, "1", R"w(- 400 t L; "Gross" 80 f1 D)w"},
    {136, "4", R"w("Date" 70 t R; "Type" 40 t C; "Ref" 100 t L; "Description" 190 t L; "Gross" 80 f1 D)w"},
    {137, "6", R"w(- 40 t R; - 28 t C; - 60 t R; - 10 t L; - 105 t L; - 160 t L; - 70 f1 D; - 70 f1 D; - 20 t L)w"},
    {138, "4", R"w(- 20 t L; - 12 t L; - 30 t L; - 99 t L; - 25 t L; - 35 t L; - 75 f1 D)w"},
    {140, "none", R"w(- 62 t L; - 120 t L; - 120 t L; - 120 t L; - 70 t R; - 120 t L)w"},
    {141, "2", R"w("Account" 75 t L; - 99 t L; "Debit" 80 f1 D; "Credit" 80 f1 D; "Debit" 80 f1 D; "Credit" 80 f1 D; "Debit" 80 f1 D; "Credit" 80 f1 D)w"},
    {146, "6", R"w(- 40 t R; - 28 t C; - 65 t R; - 12 t L; - 75 t L; - 160 t L; - 80 f1 D; - 80 f1 D; - 160 t L)w"},
    {147, "3", R"w(- 40 t L; - 90 t L; - 99 t L; - 80 f3 D)w"},
    {148, "2", R"w(- 40 t L; - 99 t L; - 80 f3 D)w"},
    {150, "2", R"w(- 62 t L; "Total" 99 t L; "Net" 75 f1 D; "GST" 75 f1 D; "Gross" 75 f1 D)w"},
    {151, "none", R"w(- 220 t L; - 135 f3 R; - 165 f3 R; - 135 f3 R)w"},
    {152, "1", R"w(- 99 t L; - 80 f3 D)w"},
    {153, "4", R"w(- 70 t L; - 30 t C; - 75 t L; - 99 t L; - 80 f3 D; - 80 f3 D)w"},
    {160, "2", R"w("Code" 80 t L; "Name" 99 t L; "^0" 70 f1 D; - 20 t L; "List Price" 70 f1 D; - 20 t L; "List Price (incl. GST)" 70 f1 D; - 20 t L)w"},
    {163, "5", R"w(- 62 t L; "Allocation" 85 t L; "^0" 40 t L; - 140 t L; - 99 t L; "Net" 75 f1 D; "GST" 75 f1 D; "Gross" 75 f1 D)w"},
    {164, "2", R"w(- 120 t L; - 120 t L; - 20 t C; - 120 t L; - 120 t L)w"},
    {165, "2", R"w("Date" 50 t L; "From" 99 t L; "Document" 70 t L; "Job" 55 t L; "Bank Debit" 65 f1 D; "Bank Credit" 65 f1 D; "GST" 65 f3 D; "Account" 75 f1 R; "Debit" 65 f1 D; "Credit" 65 f1 D)w"},
    {167, "6", R"w(- 40 t R; - 28 t C; - 60 t R; - 10 t L; - 105 t L; - 160 t L; - 60 f1 D; - 20 t C; - 70 f1 D; - 70 f1 D; - 20 t L)w"},
    {200, "2", R"w(- 120 t L; - 280 t C; - 120 t R)w"},
    {201, "4", R"w(- 60 t L; - 220 t L; - 60 t L; - 240 t L)w"},
    {139, "5", R"w(- 62 t L; "Allocation" 85 t L; "^0" 40 t L; - 185 t L; - 99 t L; "Debit" 75 f1 D; "Credit" 75 f1 D)w"},
    {128, "4", R"w("Ref" 115 t L; "Bank" 70 t L; "Branch" 100 t L; "Account Name" 100 t L; "Ref" 70 t L; "Amount" 100 f1 D)w"},
    {142, "1", R"w(- 99 t L; "Opening" 160 t C; "Movement" 160 t C; "Closing" 160 t C)w"},
    {158, "4", R"w("Quantity" 50 f11 D; - 12 t L; "Item Code" 90 t L; - 99 t L; "^0" 40 t L; "Unit Price" 75 f1 D; "unit" 20 t R; "Disc." 45 f11 R; "Extension" 75 f1 D)w"},
    {175, "10", R"w("S" 12 t L; "Type" 20 t C; "Date" 60 t L; "OurRef" 65 t L; "TheirRef" 65 t L; "Qty" 30 f10 C; "Item" 70 t L; "Account" 60 t L; "Job" 42 t L; "Description" 99 t L; "Net" 65 f1 D)w"},
    {202, "3", R"w("Qty" 40 f11 L; "Item" 70 t L; "Description" 300 t L wrap; "Unit Price" 70 f1 D; "Discount" 70 f1 D; "Extension" 70 f1 D)w"},
    {143, "5", R"w(- 40 t L; - 60 t R; - 70 f1 D; - 30 t C; - 99 t L; - 75 f3 D; - 75 f3 D; - 75 f3 D; - 75 f3 D)w"},
    {144, "5", R"w(- 20 t C; - 65 t R; - 22 t L; - 90 t L; - 160 t L; - 75 f3 D; - 75 f3 D; - 75 f3 D; - 75 f3 D)w"},
    {145, "2", R"w(- 128 t L; - 90 t L; - 75 f1 D; - 75 f1 D; - 50 t L)w"},
    {180, "4", R"w("Object" 60 t C; "Kind" 50 t L; "Ident" 90 t L; "Formula" 99 t L)w"},
    {130, "none", R"w(- 36 t L; - 348 t L; - 136 f12 R)w"},
    {131, "none", R"w(- 108 t L; - 216 t L)w"},
    {132, "2", R"w("Reference #" 80 t L; "To" 300 t L; "Amount" 100 f1 D)w"},
    {149, "5", R"w("Date" 80 t L; "Type" 60 t L; "Our Ref" 75 t L; "Your Ref" 75 t L; "Description" 99 t L; "Amount" 80 f7 D)w"},
    {156, "2", R"w(- 60 t L; - 280 t L; - 120 t L; - 80 f12 L)w"},
    {157, "none", R"w("Code" 68 t L; "Address" 142 t L; "Phone/Delivery" 100 t L; "Fax/Categories" 100 t L; - 110 t L)w"},
    {159, "2", R"w("Code" 80 t L; "Name" 99 t L; "SOH" 60 f11 R; - 20 t C; "Ave Price" 60 f12 D; "Stock Value" 70 f1 D; "Buy Price" 70 f12 D; "Replace Value" 70 f1 D; "RRP" 70 f12 D; "Actual Sell" 70 f12 D; "Sell Value" 70 f1 D)w"},
    {168, "4", R"w("Job Code" 80 t L; "Description" 140 t L; "Client" 70 t L; - 99 t L; "Start Date" 60 t R; "Quote" 70 f1 D; "Billed to Date" 70 f1 D; "Pending" 70 f1 D)w"},
    {169, "2", R"w("Code" 80 t L; "Name" 99 t L; "Recorded SOH" 70 f11 R; - 60 t C; - 12 t C; "Counted SOH" 70 t C; - 12 t L)w"},
    {170, "2", R"w("Code" 80 t L; "Name" 99 t L; "SOH     " 55 f11 D; "On Order" 55 f11 D; "Committed" 55 f11 D; "Transfer" 55 f11 D; "Effective" 55 f11 D; "Reord Lvl" 55 f11 D; "Supplier" 55 t C; "Supp Code" 80 t L)w"},
    {172, "3", R"w(- 60 t L; - 75 t L; - 99 t L; - 130 t L; - 70 f1 R)w"},
    {173, "2", R"w(- 60 t L; - 99 t L; - 200 t L)w"},
    {174, "2", R"w("<BRK>" 60 t L; - 99 t L; "Ref" 70 t L; "Date" 70 t L; "Cost" 60 f1 D; "M/up" 60 f0 R; "Charge" 60 f1 D; "Recovered" 60 f1 D; "Balance" 60 f1 D)w"},
    {176, "2", R"w("Code" 80 t L; "Name" 99 t L; "SOH" 60 f11 R; "Units" 30 t C; "Ave Value" 60 f12 D; "Cost Price" 70 f1 D; "Sell Price" 70 f12 D; "Can Build" 70 f11 D)w"},
    {177, "2", R"w("<BRK>" 60 t L; - 99 t L; "Ref" 60 t L; "Date" 70 t L; "Qty" 60 f11 D; "Cost" 60 f1 D; "M/up" 60 f0 R; "Charge" 60 f1 D; "Recovered" 60 f1 D; "Balance" 60 f1 D)w"},
    {178, "2", R"w("<BRK>" 60 t L; - 99 t L; "Bud. Qty" 60 f11 D; "Bud. Cost" 60 f1 D; "Act. Qty" 60 f11 D; "Act. Cost" 60 f1 D; "Projected" 60 f0 R; "Recovered" 60 f1 D; "Profit to Date" 60 f1 D)w"},
    {179, "4", R"w("Type" 99 t R; - 6 t L; "Date" 60 t L; "Ref" 60 t L; "Description" 120 t L; "Value" 70 f1 D; "Qty" 70 f1 D; "Adj Val" 70 f12 D; "Adj SOH" 70 f11 D; "Av Val" 70 f12 D)w"},
    {171, "10", R"w(- 30 t L; "Date" 60 t L; "Job" 60 t L; "Resource" 70 t L; "Qty" 60 f11 R; "Cost" 60 f11 D; "Sell" 70 f11 D; "Account" 60 t L; "Cost C." 50 t L; "Memo" 99 t L)w"},
    {162, "3", R"w(- 90 t L; - 140 t L; - 99 t L; "3 months+" 85 f3 D; "2 months" 85 f3 D; "1 month" 85 f3 D; "Current" 85 f3 D; "GST" 80 f3 D; "Total" 85 f3 D)w"},
    {155, "6", R"w(- 68 t L; - 70 t L; - 70 t L; - 20 t L; - 60 t L; - 127 t L; - 85 f3 D; - 85 f3 D; - 85 f3 D; - 85 f3 D; - 85 f3 D; - 85 f3 D)w"},
    {129, "2", R"w("Invoice" 100 t L; "Date" 100 t R; "Invoice Amt" 110 f1 D; "Amount Paid" 120 f1 D)w"},
    {154, "2", R"w("Code" 68 t L; "Name" 142 t L; "Cat" 50 t L; "Hld" 25 t L; "Phone" 70 t L; - 70 t L; "XX90" 85 f3 D; "XX60" 85 f3 D; "XX30" 85 f3 D; "Current" 85 f3 D; "GST" 85 f3 D; "Total" 85 f3 D)w"},
    {166, "5", R"w(- 40 t L; "OurRef" 65 t L; "TheirRef" 65 t L; "Date" 60 t L; - 99 t L; "3 months+" 85 f3 D; "2 months" 85 f3 D; "1 month" 85 f3 D; "current" 85 f3 D; "GST" 80 f3 D; "Total" 85 f3 D)w"},
    {161, "2", R"w("Code" 80 t L; "Name" 99 t L; "Reference" 70 t D; "Date" 60 t R; "Amount" 70 f1 D; "Disc or W/O" 70 f1 D; - 10 t L; "Allocation" 70 t L; "Allocated" 70 f1 D)w"},
};
// clang-format on

struct WrittenColumn {
  std::string heading;
  int width = 0;
  // -1 stands for a text column, written "t" in the table; a column written "fN" gets N.
  int format = -1;
  char just = 'L';
  bool wrap = false;
};

// Splits the row at each semicolon, then takes the heading off the front of each part and reads
// the remaining words through a stream. The layout is taken on trust: a part needs a closing quote
// if it opens with one, and a width, a format and a justification after it. A missing
// justification would leave just empty.
std::vector<WrittenColumn> ParseColumns(const std::string& text) {
  std::vector<WrittenColumn> columns;
  std::stringstream all(text);
  std::string part;
  // The split comes before quotes are looked at, so a heading in the table must not contain a
  // semicolon. The space that follows each semicolon has to go before the first character is
  // tested for a quote.
  while (std::getline(all, part, ';')) {
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    WrittenColumn c;
    size_t rest = 0;
    if (part[0] == '"') {
      // For "Net" 80 f1 D the closing quote is at 4, so the heading is the three characters from
      // 1, and reading goes on at 6, past the quote and the space after it.
      const size_t close = part.find('"', 1);
      c.heading = part.substr(1, close - 1);
      rest = close + 2;
    } else {
      rest = 2;  // "- "
    }
    std::stringstream fields(part.substr(rest));
    // Declared afresh for each column: most columns have no fourth word, the read then fails and
    // wrap has to be empty, not left over from the column before.
    std::string format, just, wrap;
    fields >> c.width >> format >> just >> wrap;
    // The letter in front is skipped, so "f12" gives 12.
    c.format = format == "t" ? -1 : std::atoi(format.c_str() + 1);
    c.just = just[0];
    c.wrap = wrap == "wrap";
    columns.push_back(c);
  }
  return columns;
}

// Fetches a ruler only for its heading: the ruler returned is dropped at once and the Pascal
// string converted. The fetch still goes through the cache, so it counts as a use there.
std::string Heading(int16_t number) {
  Str255 heading;
  GetRULR(number, heading);
  return PToStd(heading);
}

}  // namespace

// Walks the built-in table and the written one side by side, so both the contents and the order of
// the rulers are held to the transcription. The cache is emptied first so that no ruler left by
// another test is compared.
TEST(BuiltInRulers, EveryRulerMatchesTheWrittenTable) {
  ClearRulerCache();
  // This has to stop the test on failure, as the loop indexes the built-in table with the written
  // table's row numbers.
  ASSERT_EQ(BuiltInRulers().size(), std::size(kWritten));
  for (size_t r = 0; r < std::size(kWritten); ++r) {
    const WrittenRuler& w = kWritten[r];
    EXPECT_EQ(BuiltInRulers()[r].number, w.number) << "table order at row " << r;
    const std::vector<WrittenColumn> columns = ParseColumns(w.columns);
    const int stretch = std::string(w.stretch) == "none" ? -1 : std::atoi(w.stretch) - 1;
    Str255 heading;
    std::unique_ptr<CRepRuler> ruler = GetRULR(w.number, heading);
    // Stops the test here for the same reason: the loop below asks the ruler for every tab the
    // written row has.
    ASSERT_EQ(ruler->Count(), columns.size()) << w.number;
    std::string expected;
    // Where the next tab should start: the sum of the written widths so far, which are positive
    // even for the stretch column.
    int position = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const CRepTab& tab = ruler->Tab(i);
      const WrittenColumn& c = columns[i];
      SCOPED_TRACE(testing::Message() << "ruler " << w.number << " column " << i);
      // The stretch tab is marked by a negative width. In ruler 133, stretch "2", the widths are
      // 60, -280, 120 and 80, while the positions run 0, 60, 340 and 460.
      EXPECT_EQ(tab.width, int(i) == stretch ? -c.width : c.width);
      EXPECT_EQ(tab.widthAsMade, tab.width);
      EXPECT_EQ(tab.position, position);
      EXPECT_EQ(tab.format, c.format);
      EXPECT_EQ(tab.just, c.just);
      EXPECT_EQ(tab.attributes, c.wrap ? kRepWrap : 0);
      EXPECT_EQ(tab.font, 0);
      EXPECT_EQ(tab.size, CReport::fontSize);
      EXPECT_EQ(tab.style, 0);
      position += c.width;
      // Headings are joined by tabs and closed by a line end, empty ones included, so a ruler of
      // four columns without headings still expects three tabs and a line end.
      expected += (i ? "\t" : "") + c.heading;
    }
    expected += "\n";
    // Headings with a placeholder are passed over, since GetRULR fills it from the alert
    // parameters of the moment; the placeholder test covers that with ruler 160.
    if (expected.find("^0") == std::string::npos) EXPECT_EQ(PToStd(heading), expected) << w.number;
    EXPECT_EQ(ruler->Stretching(), stretch) << w.number;
  }
}

// The caller gets a ruler object with no tabs rather than a null pointer, and a heading without
// even the line end that a known ruler's heading has.
TEST(BuiltInRulers, AnUnknownNumberGivesAnEmptyRulerAndHeading) {
  EXPECT_EQ(GetRULR(999)->Count(), 0u);
  EXPECT_EQ(Heading(999), "");
}

// Two sums are kept apart here. A tab's position adds up the absolute widths before it, while
// Width() is the last tab's position plus its width with the sign left on.
TEST(Rulers, TabsFollowTheStretchTabsAbsoluteWidth) {
  CRepRuler ruler(nullptr);
  EXPECT_EQ(ruler.Width(), 0);
  CRepTab tab;
  tab.IRepTab(60, 0, 10, 0, -1, 'L', 0);
  ruler.Append(tab);
  tab.IRepTab(-99, 0, 10, 0, -1, 'L', 0);
  ruler.Append(tab);
  // The stretch tab last: its position less its width.
  EXPECT_EQ(ruler.Width(), 60 - 99);
  tab.IRepTab(80, 0, 10, 0, 1, 'D', 0);
  ruler.Append(tab);
  // 60 + 99, the stretch width counted without its sign; the total is then 159 + 80 = 239.
  EXPECT_EQ(ruler.Tab(2).position, 159);
  EXPECT_EQ(ruler.Width(), 239);
}

// A new width shifts each tab to the right of it, and a negative one is stored as zero.
TEST(Rulers, SetFieldWidthMovesTheLaterTabsAndNeverGoesNegative) {
  std::unique_ptr<CRepRuler> ruler = GetRULR(145);  // 128, -90, 75, 75, 50
  // The stretch tab's -90 becomes a plain 100. The tabs after it then start at 128 + 100 = 228,
  // 303 and 378.
  ruler->SetFieldWidth(1, 100);
  EXPECT_EQ(ruler->Tab(1).width, 100);
  EXPECT_EQ(ruler->Tab(2).position, 228);
  EXPECT_EQ(ruler->Tab(4).position, 378);
  // With tab 2 down to zero width, tab 3 starts where tab 2 does, at 228.
  ruler->SetFieldWidth(2, -40);
  EXPECT_EQ(ruler->Tab(2).width, 0);
  EXPECT_EQ(ruler->Tab(3).position, 228);
}

// Ruler 145 has tabs 0 to 4, so 5 is the first index past the end and -1 lies before the start.
// Each call must return without touching a tab or adding one.
TEST(Rulers, PerTabSettersIgnoreATabTheRulerLacks) {
  std::unique_ptr<CRepRuler> ruler = GetRULR(145);
  const std::vector<CRepTab> before = ruler->Tabs();
  // Emptied first, so that the message looked for below can only come from the SetFieldStyle call.
  ClearLastError();
  ruler->SetFieldStyle(5, 1);
  EXPECT_NE(GetLastErrorFromLog().find("SetFieldStyle bad tab"), std::string::npos);
  ruler->SetFieldFont(-1, 3);
  ruler->SetFieldSize(40, 3);
  ruler->SetFieldFormat(5, 3);
  ruler->SetFieldJust(7, 'C');
  ruler->SetFieldWidth(5, 10);
  ruler->SetFieldAttr(9, kRepBox);
  ruler->SetFieldColour(5, kRepRed, kRepRed, kRepRed);
  ASSERT_EQ(ruler->Count(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(ruler->Tab(i).width, before[i].width);
    EXPECT_EQ(ruler->Tab(i).style, before[i].style);
    EXPECT_EQ(ruler->Tab(i).attributes, before[i].attributes);
  }
}

// The cache holds the heading with "^0" still in it and the replacement is made on each fetch.
// Were the filled text cached, the second fetch would still say "Wholesale".
TEST(BuiltInRulers, HeadingPlaceholdersAreReplacedButCachedUnreplaced) {
  ClearRulerCache();
  SetAlertParams("Wholesale");
  Str255 heading;
  std::unique_ptr<CRepRuler> ruler = GetRULR(160, heading);
  const std::string text = PToStd(heading);
  EXPECT_EQ(text, "Code\tName\tWholesale\t\tList Price\t\tList Price (incl. GST)\t\n");
  Str255 cached;
  ASSERT_NE(CachedRuler(160, cached), nullptr);
  EXPECT_EQ(PToStd(cached), "Code\tName\t^0\t\tList Price\t\tList Price (incl. GST)\t\n");
  // A hit replaces with the parameters of its own time.
  SetAlertParams("Retail");
  EXPECT_EQ(Heading(160), "Code\tName\tRetail\t\tList Price\t\tList Price (incl. GST)\t\n");
  // The parameters outlast the call that set them, as the fetches above rely on, so they are set
  // again without a text before other tests run.
  SetAlertParams();
}

// Seven different rulers go into six places, so the first one fetched, 133, is pushed out. The
// lookups in the loop run from the oldest to the newest, so the order of use is the same
// afterwards whether or not a lookup counts as a use.
TEST(BuiltInRulers, CacheKeepsTheSixTakenLast) {
  ClearRulerCache();
  const int16_t numbers[] = {133, 134, 135, 136, 137, 138, 140};
  for (int16_t n : numbers) GetRULR(n);
  EXPECT_EQ(CachedRuler(133), nullptr);
  for (size_t i = 1; i < std::size(numbers); ++i)
    EXPECT_NE(CachedRuler(numbers[i]), nullptr) << numbers[i];
  // A hit counts as a use: 134 survives the next newcomer, 135 goes.
  GetRULR(134);
  // After the hit on 134 the oldest entry is 135, and that is the one 141 replaces.
  GetRULR(141);
  EXPECT_NE(CachedRuler(134), nullptr);
  EXPECT_EQ(CachedRuler(135), nullptr);
}

// The first fetch after clearing builds the ruler and the second finds it in the cache. Changing
// the one handed out must not reach the cached entry, or every later report using that number
// would inherit the change.
TEST(BuiltInRulers, HitsAreCopiesWithNewSerials) {
  ClearRulerCache();
  std::unique_ptr<CRepRuler> first = GetRULR(143), second = GetRULR(143);
  EXPECT_NE(first->serial, second->serial);
  first->SetFieldWidth(0, 5);
  first->SetAttr(kRepBox);
  std::unique_ptr<CRepRuler> third = GetRULR(143);
  EXPECT_EQ(third->Tab(0).width, 40);
  EXPECT_EQ(third->Attr(), 0);
  // Placing a cached number again keeps the first copy.
  PlaceInRulerCache(*first, 143, nullptr);
  // The ruler offered has a width of 5 in tab 0; the 40 still found shows that the entry already
  // there was not overwritten.
  EXPECT_EQ(CachedRuler(143)->Tab(0).width, 40);
}

// Follows one ruler through the forms of SetAttr: with 1, 0 the bits are switched on, with 0, 1
// they are switched off, and given alone they take the place of the old ones. The steps build on
// each other, so their order matters.
TEST(Rulers, SetAttrWithNumericOnlyRulesOnlyTheNumericTabs) {
  std::unique_ptr<CRepRuler> ruler = GetRULR(134);  // wrapping text, then three numbers
  ruler->SetAttr(kRepNumericOnly | kRepRuleBelow, 1, 0);
  EXPECT_EQ(ruler->Attr(), kRepNumericOnly | kRepRuleBelow);
  // Tab 0 is a text column, so it gets neither the rule nor the numeric-only bit, though the ruler
  // itself records both.
  EXPECT_EQ(ruler->Tab(0).attributes, kRepWrap);
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(ruler->Tab(i).attributes, kRepNumericOnly | kRepRuleBelow);
  // Becoming other bits keeps each tab's wrap; the box stays the ruler's.
  ruler->SetAttr(kRepBox | kRepRuleAbove);
  EXPECT_EQ(ruler->Attr(), kRepBox | kRepRuleAbove);
  EXPECT_EQ(ruler->Tab(0).attributes, kRepWrap | kRepRuleAbove);
  EXPECT_EQ(ruler->Tab(1).attributes, kRepRuleAbove);
  // Only the named bit goes: the ruler keeps its box and tab 0 its wrap.
  ruler->SetAttr(kRepRuleAbove, 0, 1);
  EXPECT_EQ(ruler->Attr(), kRepBox);
  EXPECT_EQ(ruler->Tab(0).attributes, kRepWrap);
  // The single-tab setter keeps to the same condition: numeric tab 2 takes the shade, text tab 0
  // ignores the whole call.
  ruler->SetFieldAttr(2, kRepNumericOnly | kRepShade, 1, 0);
  ruler->SetFieldAttr(0, kRepNumericOnly | kRepShade, 1, 0);
  EXPECT_EQ(ruler->Tab(2).attributes, kRepNumericOnly | kRepShade);
  EXPECT_EQ(ruler->Tab(0).attributes, kRepWrap);
}

// In each case the height is 16 plus the room above and the room below; the bottom is given as a
// negative offset. A box on the ruler takes 2 points on each side and on a tab 3, a single rule 1
// and a double rule 3. So a tab's box gives 16 + 3 + 3 = 22. In the last case the ruler's box
// decides alone: 2 above, not the tab's 3 and not their sum.
TEST(Rulers, LineHeightMakesRoomForBoxesAndRules) {
  // Without a canvas each tab's font counts 16 points.
  struct Case {
    int16_t rulerAttr, tabAttr, height, top, bottom;
  };
  for (const Case& c :
       {Case{0, 0, 16, 0, 0}, Case{kRepBox, 0, 20, 2, -2}, Case{0, kRepBox, 22, 3, -3},
        Case{0, kRepRuleBelow, 17, 0, -1}, Case{0, kRepDoubleRuleBelow, 19, 0, -3},
        Case{0, kRepRuleAbove, 17, 1, 0}, Case{0, kRepDoubleRuleAbove, 19, 3, 0},
        Case{kRepRulesAboveAndBelow, 0, 18, 1, -1},
        Case{kRepBox, kRepDoubleRuleAbove, 20, 2, -2}}) {
    CRepRuler ruler(nullptr);
    CRepTab tab;
    tab.IRepTab(100, 0, 10, 0, -1, 'L', c.tabAttr);
    ruler.Append(tab);
    // Written straight to the field because SetAttr would also hand rule bits down to the tabs,
    // and the case needs the ruler's and the tab's bits kept apart.
    ruler.attributes = c.rulerAttr;
    EXPECT_EQ(ruler.LineHeight(), c.height) << c.rulerAttr << " " << c.tabAttr;
    EXPECT_EQ(ruler.TextTop(), c.top);
    EXPECT_EQ(ruler.TextBottom(), c.bottom);
  }
  // A ruler without tabs still has a usable line height.
  EXPECT_EQ(CRepRuler(nullptr).LineHeight(), 16);
}

// A height set by hand lasts only until something makes the ruler work it out again. Extra leading
// of zero does so, and so does a change of size, which is why the 99 is gone both times.
TEST(Rulers, ExtraLeadingZeroWorksTheHeightOutAgain) {
  std::unique_ptr<CRepRuler> ruler = GetRULR(143);
  const int16_t worked = ruler->LineHeight();
  ruler->SetExtraLeading(4);
  EXPECT_EQ(ruler->LineHeight(), worked + 4);
  ruler->SetLineHeight(99);
  ruler->SetExtraLeading(0);
  EXPECT_EQ(ruler->LineHeight(), worked);
  ruler->SetLineHeight(99);
  // The worked height stays the same at size 14 because, with no canvas to measure on, a font
  // counts 16 points whatever its size.
  ruler->SetSize(14);
  EXPECT_EQ(ruler->LineHeight(), worked);
}

// The canvas is declared before the ruler that points to it, so it is destroyed after it.
TEST(Rulers, LineHeightIsTheTallestFontOnTheCanvas) {
  MCanvas canvas;
  std::unique_ptr<CRepRuler> ruler = GetRULR(145);
  ruler->canvas = &canvas;
  const int16_t plain = ruler->LineHeight();
  ruler->SetFieldSize(3, 24);
  // Zero fixes no height but asks for it to be worked out again, now with tab 3 at 24 points.
  ruler->SetLineHeight(0);
  const int16_t tall = ruler->LineHeight();
  // Makes the same font on the canvas directly, font 0 at 24 points with no style, to get the
  // height to compare with. It comes after the ruler has been measured so that it cannot influence
  // that result.
  canvas.CanvasCreateFont(0, 24.f, int16_t(0));
  EXPECT_EQ(tall, canvas.GetLineHeight());
  EXPECT_GT(tall, plain);
}
