// Charts laid out and drawn: the value axis scaled to round steps, the plot and legend
// frames, and what the chart puts on a spool recording, element by element (title, axes,
// one- and two-level category labels, legend entries while room lasts, the drawing order
// of curves and the shadow layer); lookup and highlighting through the plot; the chart data.
#include "render/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "parser/intrinsics/tablefns.h"
#include "render/chart_recording.h"
#include "render/curves.h"
#include "support/pstr.h"

namespace qs_test {
namespace chart_test {
namespace {

using chart_recording::ChartCanvas;
using chart_recording::Element;
using chart_recording::Named;
using chart_recording::Record;

constexpr RGBColor kRed{0xFFFF, 0, 0}, kGreen{0, 0xFFFF, 0}, kBlue{0, 0, 0xFFFF};

std::shared_ptr<Series> MakeSeries(const char* name, std::vector<double> values) {
  auto series = std::make_shared<Series>(name);
  series->values = std::move(values);
  return series;
}

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart_recording::UseLineHeight(canvas, 14);
    ASSERT_EQ(canvas.GetLineHeight(), 14);
  }
  Chart& NewChart(const char* title, const std::vector<std::string>& labels, float scale = 1) {
    auto categories = std::make_unique<Categories>("months", 0);
    for (const std::string& label : labels) categories->AddCategory(label.c_str());
    chart = std::make_unique<Chart>(title, std::move(categories), &canvas);
    chart->scale = scale;
    return *chart;
  }
  void ShowLegend() { chart->AddLegend(std::make_unique<Legend>())->visible = 1; }
  void Layout(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const LongRect frame{top, left, bottom, right};
    chart->SetScales(&frame);
  }
  std::vector<Element> DrawRecorded() {
    return Record(canvas, [&] { chart->Draw(); });
  }

  ChartCanvas canvas;
  std::unique_ptr<Chart> chart;
};

// The texts written with their top at the row's top.
std::vector<std::string> TextsAt(const std::vector<Element>& elements, int top) {
  std::vector<std::string> texts;
  for (const Element& e : Named(elements, "text"))
    if (e.Int("t") == top) texts.push_back(e.text);
  return texts;
}

const Element* TextOf(const std::vector<Element>& elements, const std::string& text) {
  for (const Element& e : elements)
    if (e.name == "text" && e.text == text) return &e;
  return nullptr;
}

// ---- Scaling ----

struct ScaleCase {
  const char* what;
  std::vector<double> values;
  float scale;
  double minimum, maximum, step;
  int labelWidth;
  int usableHeight;
};

const ScaleCase kScaleCases[] = {
    {"0 to 1234: 16 divisions halved to 10, raw step 123.4", {0, 1234}, 1, 0, 1400, 200, 51, 246},
    {"all negative: from a multiple of the step up to 0", {-30, -1234}, 1, -1400, 0, 200, 51, 246},
    {"all 0: the range counts as 1, a raw step of one decade doubles",
     {0, 0},
     1,
     0,
     1,
     0.2,
     15,
     246},
    {"no values at all", {}, 1, 0, 1, 0.2, 15, 246},
    {"0 to 1234 at scale 1.5: 10 divisions become 7", {0, 1234}, 1.5f, 0, 1400, 200, 76, 226},
};

TEST_F(ChartTest, TheValueAxisRoundsToStepsOfOneTwoOrFive) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.what);
    NewChart("", {"a", "b"}, c.scale);
    chart->AddCurve(std::make_unique<Column>(MakeSeries("s", c.values), kRed));
    Axes* axes = chart->AddAxes();
    Layout(0, 0, 400, 300);
    EXPECT_EQ(axes->minimum, c.minimum);
    EXPECT_NEAR(axes->maximum, c.maximum, 1e-12);
    EXPECT_NEAR(axes->step, c.step, 1e-12);
    EXPECT_EQ(chart->valueLabelWidth, c.labelWidth);
    EXPECT_EQ(axes->valueAxisPosition, float(c.labelWidth));
    EXPECT_NEAR(axes->pixelsPerUnit * (axes->maximum - axes->minimum), c.usableHeight, 1e-9);
    // The minimum lies on the band's top edge, 40 units a scale above the frame's bottom.
    EXPECT_EQ(int(axes->ValueY(axes->minimum)), int(300 - 40 * c.scale));
  }
}

TEST_F(ChartTest, AllZeroIsLabelledFromZeroToOneInTenths) {
  NewChart("", {"a"});
  chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 0}), kRed));
  chart->AddAxes();
  Layout(0, 0, 400, 300);
  const std::vector<Element> page = DrawRecorded();
  std::vector<std::string> labels;
  for (const Element& e : Named(page, "text"))
    if (e.attributes.at("align") == "R") labels.push_back(e.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
}

TEST_F(ChartTest, ValueLabelsSitBesideTheirGridLines) {
  NewChart("", {"a"});
  chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 1234}), kRed));
  chart->AddAxes();
  Layout(0, 0, 400, 300);
  const std::vector<Element> page = DrawRecorded();
  const std::vector<Element> lines = Named(page, "line");
  ASSERT_GE(lines.size(), 2u);
  // The value axis from the band up to the frame's top, the category axis at the zero line.
  EXPECT_EQ(lines[0].Rect(), (LongRect{260, 51, 0, 51}));
  EXPECT_EQ(lines[1].Rect(), (LongRect{260, 51, 260, 400}));
  // 0 to 1400 in steps of 200: a grid line for each but 0, from just right of the axis.
  EXPECT_EQ(lines.size(), 2u + 7u);
  std::vector<std::string> labels;
  for (const Element& e : Named(page, "text")) labels.push_back(e.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "200", "400", "600", "800", "1,000", "1,200",
                                              "1,400", "a"}));
  // 200 lies at 260 - 200 × 246 / 1400 = 224.857.
  EXPECT_EQ(lines[2].Rect(), (LongRect{224, 52, 224, 400}));
  const Element* label = TextOf(page, "200");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Rect(), (LongRect{217, 0, 231, 47}));
}

// A range of 0.0005 has a negative logarithm: the label width comes out negative and the
// value axis moves left of the frame, as computed.
TEST_F(ChartTest, ATinyRangeMovesTheValueAxisLeftOfTheFrame) {
  for (float scale : {1.0f, 1.5f}) {
    NewChart("", {"a"}, scale);
    chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 0.0005}), kRed));
    Axes* axes = chart->AddAxes();
    Layout(100, 0, 400, 300);
    EXPECT_EQ(chart->valueLabelWidth, int(-12 * scale));
    EXPECT_EQ(axes->valueAxisPosition, 100 + int(-12 * scale));
    EXPECT_EQ(chart->plot->frame.left, 100 + int(-12 * scale));
    EXPECT_TRUE(axes->HasScale());
  }
}

struct FrameCase {
  float scale;
  LongRect plot, legend;
  float categoryWidth;
};

TEST_F(ChartTest, TitleLegendAndLabelBandShareTheFrame) {
  const FrameCase cases[] = {
      {1, {16, 51, 260, 400}, {16, 410, 300, 500}, 87},
      {1.5f, {16, 76, 240, 395}, {16, 410, 300, 500}, 79},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.scale);
    NewChart("Sales", {"a", "b", "c", "d"}, c.scale);
    chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 1234}), kRed));
    ShowLegend();
    Axes* axes = chart->AddAxes();
    Layout(0, 0, 500, 300);
    EXPECT_EQ(chart->titleHeight, 16);
    EXPECT_EQ(chart->plot->frame, c.plot);
    EXPECT_EQ(chart->legend->frame, c.legend);
    EXPECT_EQ(axes->categoryWidth, c.categoryWidth);
  }
}

TEST_F(ChartTest, WithoutCategoriesACategoryIsThirtyUnitsAScale) {
  for (float scale : {1.0f, 1.5f}) {
    NewChart("", {}, scale);
    Axes* axes = chart->AddAxes();
    Layout(0, 0, 400, 300);
    EXPECT_EQ(axes->categoryWidth, 30 * scale);
  }
  chart = std::make_unique<Chart>(nullptr, nullptr, &canvas);  // no title, no categories
  chart->AddCurve(std::make_unique<ZigZag>(MakeSeries(nullptr, {1, 2}), kRed));
  chart->AddAxes();
  Layout(0, 0, 400, 300);
  EXPECT_EQ(chart->axes->categoryWidth, 30);
  EXPECT_FALSE(DrawRecorded().empty());
}

// Categories are whole units wide while each can have one; more share the width rather
// than all falling on the value axis.
TEST_F(ChartTest, MoreCategoriesThanUnitsShareTheWidth) {
  struct Case {
    int categories;
    float width;
  } const cases[] = {{349, 1}, {350, 349.0f / 350}, {1000, 0.349f}};
  for (const Case& c : cases) {
    NewChart("", std::vector<std::string>(size_t(c.categories), "x"));
    chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 1234}), kRed));
    Axes* axes = chart->AddAxes();
    Layout(0, 0, 400, 300);
    EXPECT_FLOAT_EQ(axes->categoryWidth, c.width) << c.categories;
    EXPECT_LE(axes->CategoryCentre(c.categories - 1), 400);
  }
}

TEST_F(ChartTest, WithoutAxesThePlotKeepsTheWholeFrameButTheLegend) {
  NewChart("Share", {"a", "b"});
  chart->AddCurve(std::make_unique<Pavlova>(MakeSeries("s", {1, 2})));
  ShowLegend();
  Layout(0, 0, 500, 300);
  EXPECT_EQ(chart->plot->frame, (LongRect{16, 0, 300, 400}));
}

// ---- Drawing ----

TEST_F(ChartTest, TheTitleIsCentredInABandOfALineAndTwo) {
  NewChart("Sales by month", {"a"});
  Layout(20, 10, 420, 310);
  const std::vector<Element> page = DrawRecorded();
  const Element* title = TextOf(page, "Sales by month");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->attributes.at("align"), "C");
  EXPECT_EQ(title->Rect(), (LongRect{10, 20, 26, 420}));
}

std::vector<std::string> TwoYears(bool yearFirst) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<std::string> labels;
  for (const char* year : {"2024", "2025"})
    for (int m = 0; m < 12; ++m)
      labels.push_back(m > 0       ? months[m]
                       : yearFirst ? std::string(year) + ":" + months[m]
                                   : std::string(months[m]) + ":" + year);
  return labels;
}

// One group label per year across its twelve months, a divider where the year changes.
TEST_F(ChartTest, TwoLevelLabelsGroupTheMonthsOfAYear) {
  for (bool yearFirst : {false, true}) {
    SCOPED_TRACE(yearFirst ? "2024:Jan" : "Jan:2024");
    NewChart("", TwoYears(yearFirst));
    chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 1234}), kRed));
    Axes* axes = chart->AddAxes();
    Layout(0, 0, 51 + 24 * 30, 400);
    ASSERT_EQ(axes->categoryWidth, 30);
    const std::vector<Element> page = DrawRecorded();
    std::vector<std::string> months = TextsAt(page, 364);
    ASSERT_EQ(months.size(), 24u);
    EXPECT_EQ(months[0], "Jan");
    EXPECT_EQ(months[1], "Feb");
    EXPECT_EQ(months[12], "Jan");
    EXPECT_EQ(TextsAt(page, 380), (std::vector<std::string>{"2024", "2025"}));
    EXPECT_EQ(TextOf(page, "2024")->Rect(), (LongRect{380, 52, 396, 412}));
    EXPECT_EQ(TextOf(page, "2025")->Rect(), (LongRect{380, 412, 396, 771}));
    int dividers = 0;
    for (const Element& line : Named(page, "line"))
      if (line.Rect() == LongRect{396, 410, 0, 410}) ++dividers;
    EXPECT_EQ(dividers, 1);
  }
}

// Each month its own year: no year fits one month, so each is drawn when the next begins,
// across its months, and the last across as much room.
TEST_F(ChartTest, AGroupTooWideForItsSpanIsDrawnLateAcrossTheGroup) {
  std::vector<std::string> labels;
  for (const char* year : {"2024", "2025"})
    for (const char* month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun"})
      labels.push_back(std::string(month) + ":" + year);
  NewChart("", labels);
  chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 1234}), kRed));
  Axes* axes = chart->AddAxes();
  Layout(0, 0, 51 + 12 * 20 + 10, 400);
  ASSERT_EQ(axes->categoryWidth, 20);
  const std::vector<Element> page = Record(canvas, [&] {
    ASSERT_GT(canvas.StringWidth(P("2024")), 20)
        << "the group fits a month: no late drawing to see";
    chart->Draw();
  });
  // 18 units a label: the first character only.
  EXPECT_EQ(TextsAt(page, 364),
            (std::vector<std::string>{"J", "F", "M", "A", "M", "J", "J", "F", "M", "A", "M", "J"}));
  EXPECT_EQ(TextsAt(page, 380), (std::vector<std::string>{"2024", "2025"}));
  EXPECT_EQ(TextOf(page, "2024")->Rect(), (LongRect{380, 52, 396, 172}));
  EXPECT_EQ(TextOf(page, "2025")->Rect(), (LongRect{380, 172, 396, 292}));
}

TEST_F(ChartTest, NarrowCategoriesShowOneCharacterThenNothing) {
  struct Case {
    int width;
    std::vector<std::string> texts;
  } const cases[] = {{25, {"J", "F", "M", "A"}}, {13, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    NewChart("", {"Jan", "Feb", "Mar", "Apr"});
    chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {0, 1234}), kRed));
    Axes* axes = chart->AddAxes();
    Layout(0, 0, 51 + 4 * c.width, 400);
    ASSERT_EQ(axes->categoryWidth, c.width);
    EXPECT_EQ(TextsAt(DrawRecorded(), 364), c.texts);
  }
}

TEST_F(ChartTest, ALegendStopsAtTheChartsBottom) {
  NewChart("", {"a"});
  for (const char* name : {"S1", "S2", "S3", "S4", "S5", "S6"})
    chart->AddCurve(std::make_unique<Column>(MakeSeries(name, {1, 2}), kRed));
  ShowLegend();
  chart->AddAxes();
  Layout(0, 0, 400, 100);
  const std::vector<Element> page = DrawRecorded();
  // Entries 26 units apart (a line of 16 and the gap): the fifth would start at 104.
  std::vector<std::string> entries;
  for (const Element& e : Named(page, "text"))
    if (e.attributes.at("align") == "L") entries.push_back(e.text);
  EXPECT_EQ(entries, (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
  // The text beside its icon: icon 16 × 14 at the legend's left, text after the gap.
  const Element* first = TextOf(page, "S1");
  EXPECT_EQ(first->Rect(), (LongRect{-1, 336, 15, 400}));
}

// Lines lie over columns and pies, the first line added on top of the others.
TEST_F(ChartTest, LinesAreDrawnLastAndTheFirstAddedOnTop) {
  NewChart("", {"a", "b"});
  chart->AddCurve(std::make_unique<ZigZag>(MakeSeries("first line", {1, 2}), kRed));
  chart->AddCurve(std::make_unique<Column>(MakeSeries("columns", {1, 2}), kGreen));
  chart->AddCurve(std::make_unique<ZigZag>(MakeSeries("second line", {2, 1}), kBlue));
  chart->AddAxes();
  Layout(0, 0, 400, 300);
  const std::vector<Element> page = DrawRecorded();
  std::vector<std::string> order;
  for (const Element& e : Named(page, "state")) {
    if (!e.Has("fg")) continue;
    const std::string& fg = e.attributes.at("fg");
    if ((fg == "#ffff0000" || fg == "#ff00ff00" || fg == "#ff0000ff") &&
        std::find(order.begin(), order.end(), fg) == order.end())
      order.push_back(fg);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"#ff00ff00", "#ff0000ff", "#ffff0000"}));
}

TEST_F(ChartTest, CurvesDrawInAShadowLayerOverTheFrameGrownBySeven) {
  NewChart("", {"a"});
  chart->AddCurve(std::make_unique<Column>(MakeSeries("s", {1}), kRed));
  chart->AddAxes();
  Layout(0, 0, 400, 300);
  std::vector<Element> page = DrawRecorded();
  const std::vector<Element> layers = Named(page, "transparencylayer");
  ASSERT_EQ(layers.size(), 1u);
  const Element& layer = layers[0];
  EXPECT_EQ(layer.Number("sh_hoff"), 1);
  EXPECT_EQ(layer.Number("sh_voff"), -3);
  EXPECT_EQ(layer.Number("sh_size"), 3);
  // The canvas grows the area by the blur and the offset on its side.
  EXPECT_EQ(layer.Rect(), (LongRect{-7 - 3, -7 - 3, 307 + 3 + 3, 407 + 3 + 1}));
  // Only the curves are inside: the axes came before it.
  auto at = std::find_if(page.begin(), page.end(),
                         [](const Element& e) { return e.name == "transparencylayer"; });
  EXPECT_EQ(std::count_if(at, page.end(), [](const Element& e) { return e.name == "rect"; }), 2);

  chart->plot->shadow = 0;
  EXPECT_TRUE(Named(DrawRecorded(), "transparencylayer").empty());
}

// ---- Lookup and highlight ----

TEST_F(ChartTest, ThePlotLooksUpValuesAndHighlightsByName) {
  NewChart("", {"a", "b", "c"});
  Curve* sales = chart->AddCurve(std::make_unique<Column>(MakeSeries("Sales", {1, 2, 3}), kRed));
  Curve* costs = chart->AddCurve(std::make_unique<ZigZag>(MakeSeries("Costs", {4, 5, 6}), kBlue));
  Curve* hidden =
      chart->AddCurve(std::make_unique<Column>(MakeSeries("Hidden", {7, 8, 9}), kGreen));
  Curve* mark = chart->AddCurve(std::make_unique<Watermark>(3.5, kRed));
  hidden->visible = 0;
  hidden->highlighted = 2;
  Plot& plot = *chart->plot;

  EXPECT_EQ(plot.GetSeriesValue("Costs", 1), 5);
  EXPECT_EQ(plot.GetSeriesValue("Hidden", 0), 7);  // lookup ignores visibility
  EXPECT_EQ(plot.GetSeriesValue("Costs", 3), 0);
  EXPECT_EQ(plot.GetSeriesValue("costs", 1), 0);  // names match byte for byte
  EXPECT_EQ(plot.GetSeriesValue(nullptr, 0), 0);

  // A known name: curves before it clear their highlight, it takes the index.
  sales->highlighted = 1;
  EXPECT_TRUE(plot.HighlightOneDataPoint("Costs", 2));
  EXPECT_EQ(sales->highlighted, -1);
  EXPECT_EQ(costs->highlighted, 2);
  EXPECT_EQ(hidden->highlighted, 2);
  // A name no series has: every visible curve with a series takes the index.
  EXPECT_TRUE(plot.HighlightOneDataPoint("Totals", 1));
  EXPECT_EQ(sales->highlighted, 1);
  EXPECT_EQ(costs->highlighted, 1);
  EXPECT_EQ(mark->highlighted, -1);
  EXPECT_EQ(hidden->highlighted, 2);
  EXPECT_TRUE(plot.HighlightOneDataPoint("@@@", 0));
  EXPECT_EQ(sales->highlighted, 0);
  // Index -1 clears every visible curve; the hidden one keeps its index.
  EXPECT_TRUE(plot.HighlightOneDataPoint("Costs", -1));
  EXPECT_EQ(sales->highlighted, -1);
  EXPECT_EQ(costs->highlighted, -1);
  EXPECT_EQ(hidden->highlighted, 2);
}

// ---- Chart data ----

TEST(ChartData, OutOfRangeLookupsAnswerNothing) {
  Categories categories(nullptr, 1);
  EXPECT_EQ(categories.name, "");
  EXPECT_EQ(categories.period, 1);
  categories.AddCategory("Jan");
  categories.AddCategory(static_cast<const char*>(nullptr));
  categories.AddCategory(P("Feb").data());
  categories.AddCategory(static_cast<const unsigned char*>(nullptr));
  ASSERT_EQ(categories.NumCategories(), 4);
  EXPECT_STREQ(categories.GetCategory(1), "");
  EXPECT_STREQ(categories.GetCategory(2), "Feb");
  EXPECT_STREQ(categories.GetCategory(-1), "");
  EXPECT_STREQ(categories.GetCategory(4), "");

  Series series(static_cast<const char*>(nullptr));
  EXPECT_EQ(series.name, "");
  series.AddValue(2.5);
  EXPECT_EQ(series.GetValue(0), 2.5);
  EXPECT_EQ(series.GetValue(series.NumValues()), 0.0);
  EXPECT_EQ(series.GetValue(-1), 0.0);
}

// The flag tells table lookups they may binary-search, which compare without case.
TEST(ChartData, LabelsStayAscendingInTheTablesCaseBlindOrder) {
  struct Case {
    std::vector<const char*> labels;
    bool ascending;
  } const cases[] = {
      {{"a", "B", "c"}, true},
      {{"B", "a"}, false},  // ascending by bytes, not for a case-blind lookup
      {{"a", "A", "b"}, true},
      {{"b", "a", "c"}, false},  // never set again
      {{"x"}, true},
  };
  for (const Case& c : cases) {
    Categories categories("keys", 0);
    for (const char* label : c.labels) categories.AddCategory(label);
    EXPECT_EQ(categories.ascending, c.ascending)
        << c.labels.size() << " labels from " << c.labels[0];
  }
}

// A series no curve takes stays its maker's; one a curve takes lives as long as either.
TEST(ChartData, CurvesShareTheirSeries) {
  auto series = std::make_shared<Series>("s");
  std::weak_ptr<Series> watch = series;
  {
    MCanvas canvas;
    Chart chart("", nullptr, &canvas);
    chart.AddCurve(std::make_unique<Column>(series, kRed));
    chart.AddCurve(std::make_unique<ZigZag>(series, kRed));
    EXPECT_EQ(series.use_count(), 3);
    series.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace chart_test
}  // namespace qs_test
