// The curve kinds as a chart draws them on a spool recording: lines bridging values that
// are not numbers, markers only where there is room, columns sharing their category,
// stacks growing both ways from zero, pie slices, moving averages and reference lines;
// their legend entries and hit tests; and values at the ends of the doubles, which lay out
// and draw without a fault.
#include "render/curves.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/core/waitcursor.h"
#include "parser/intrinsics/tablefns.h"
#include "platform/memory.h"
#include "render/chart.h"
#include "render/chart_recording.h"
#include "render/seriescolours.h"

namespace qs_test {
namespace curves_test {
namespace {

using chart_recording::ChartCanvas;
using chart_recording::Element;
using chart_recording::Named;
using chart_recording::Record;

constexpr RGBColor kRed{0xFFFF, 0, 0}, kGreen{0, 0xFFFF, 0}, kBlue{0, 0, 0xFFFF},
    kMagenta{0xFFFF, 0, 0xFFFF};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::shared_ptr<Series> MakeSeries(const char* name, std::vector<double> values) {
  auto series = std::make_shared<Series>(name);
  series->values = std::move(values);
  return series;
}

int Whole(double v) {
  return int(v);
}

// The pixels of a PNG of the colour (0xRRGGBB); -1 when it does not decode.
int PixelsOf(Handle png, uint32_t colour) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(*png), GetHandleSize(png),
                          nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
  int count = picture ? 0 : -1;
  if (picture) {
    const int stride = gdk_pixbuf_get_rowstride(picture),
              channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        count += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == colour;
      }
  }
  g_object_unref(loader);
  return count;
}

class CurvesTest : public ::testing::Test {
 protected:
  void SetUp() override { chart_recording::UseLineHeight(canvas, 14); }
  Chart& NewChart(int categories) {
    auto labels = std::make_unique<Categories>("c", 0);
    for (int i = 0; i < categories; ++i) labels->AddCategory(("C" + std::to_string(i)).c_str());
    chart = std::make_unique<Chart>("", std::move(labels), &canvas);
    return *chart;
  }
  template <class C>
  C* Add(std::unique_ptr<C> curve) {
    C* added = curve.get();
    chart->AddCurve(std::move(curve));
    return added;
  }
  void Layout(int32_t right, int32_t bottom = 300) {
    if (!chart->axes && !onlyPies) chart->AddAxes();
    const LongRect frame{0, 0, bottom, right};
    chart->SetScales(&frame);
  }
  // What the curve alone draws, recorded.
  std::vector<Element> DrawnBy(Curve* curve) {
    return Record(canvas, [&] { curve->Draw(); });
  }
  // The texts the chart writes in its legend, with their tops.
  std::vector<std::pair<std::string, int>> LegendTexts() {
    std::vector<std::pair<std::string, int>> texts;
    for (const Element& e : Named(Record(canvas, [&] { chart->Draw(); }), "text"))
      if (e.Int("l") >= chart->legend->frame.left) texts.emplace_back(e.text, e.Int("t"));
    return texts;
  }
  double X(int i) const { return chart->axes->CategoryCentre(i); }
  double Y(double v) const { return chart->axes->ValueY(v); }

  ChartCanvas canvas;
  std::unique_ptr<Chart> chart;
  bool onlyPies = false;
};

// ---- Lines ----

struct LineCase {
  const char* what;
  std::vector<double> values;
  std::vector<std::pair<int, int>> segments;  // from index, to index
};

const LineCase kLineCases[] = {
    {"a value that is no number is bridged", {1, kNaN, 3}, {{0, 2}}},
    {"a first value that is no number: the line starts at the second", {kNaN, 1, 3}, {{1, 2}}},
    {"infinities are skipped as well", {1, kInf, 2, -kInf, 3}, {{0, 2}, {2, 4}}},
    {"one finite value: no segment", {kNaN, 2}, {}},
};

TEST_F(CurvesTest, ALineJoinsTheFiniteValuesInOrder) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    NewChart(int(c.values.size()));
    ZigZag* line = Add(std::make_unique<ZigZag>(MakeSeries("s", c.values), kRed));
    Layout(400);
    const std::vector<Element> page = DrawnBy(line);
    std::vector<LongRect> drawn, expected;
    for (const Element& e : Named(page, "line")) drawn.push_back(e.Rect());
    for (auto [from, to] : c.segments)
      expected.push_back(LongRect{Whole(Y(c.values[size_t(from)])), Whole(X(from)),
                                  Whole(Y(c.values[size_t(to)])), Whole(X(to))});
    EXPECT_EQ(drawn, expected);
    size_t finite = 0;
    for (double v : c.values) finite += std::isfinite(v);
    EXPECT_EQ(Named(page, "roundrect").size(), 2 * finite);  // a marker filled and framed each
  }
}

// More values than units: the points of one unit's column are joined by one vertical
// segment from the lowest to the highest, the line coming in at the first and leaving from
// the last, which covers what a segment between each two of them would.
TEST_F(CurvesTest, ALineDenserThanItsUnitsJoinsEachColumnOnce) {
  const std::vector<double> values{0, 1000, 500, 200, 1234, 100};
  NewChart(6);
  ZigZag* line = Add(std::make_unique<ZigZag>(MakeSeries("dense", values), kRed));
  Layout(51 + 2);
  ASSERT_FLOAT_EQ(chart->axes->categoryWidth, 2.0f / 6);
  std::vector<LongRect> drawn;
  for (const Element& e : Named(DrawnBy(line), "line")) drawn.push_back(e.Rect());
  const int a = Whole(X(0)), b = Whole(X(3));
  ASSERT_EQ(Whole(X(2)), a);
  ASSERT_EQ(b, a + 1);
  EXPECT_EQ(drawn, (std::vector<LongRect>{
                       {Whole(Y(1000)), a, Whole(Y(0)), a},    // column a, lowest to highest
                       {Whole(Y(500)), a, Whole(Y(200)), b},   // its last point to b's first
                       {Whole(Y(1234)), b, Whole(Y(100)), b},  // column b
                   }));
}

// A marker is 6 units a scale, and there are markers only while the values are fewer than a
// quarter of the plot's width; the hit test finds points either way.
TEST_F(CurvesTest, MarkersNeedRoomButPointsAreAlwaysHit) {
  struct Case {
    int count;
    bool markers;
  } const cases[] = {{44, true}, {45, false}, {50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<double> values;
    for (int i = 0; i < c.count; ++i) values.push_back(i * 25);
    NewChart(c.count);
    ZigZag* line = Add(std::make_unique<ZigZag>(MakeSeries("points", values), kRed));
    Layout(51 + 180);
    ASSERT_EQ(chart->plot->frame.right - chart->plot->frame.left, 180);
    line->highlighted = 10;
    canvas.focusRings.clear();
    const std::vector<Element> page = DrawnBy(line);
    EXPECT_EQ(Named(page, "roundrect").size(), c.markers ? 2u * c.count : 0u);
    EXPECT_EQ(canvas.focusRings.size(), c.markers ? 1u : 0u);

    std::string name;
    int index = -1;
    const LongPoint onTen{Whole(Y(250)), Whole(X(10))};
    EXPECT_TRUE(chart->plot->GetHitDataPoint(onTen, name, index));
    EXPECT_EQ(name, "points");
    EXPECT_EQ(index, 10);
    const LongPoint clear{Whole(Y(250)) - 10, Whole(X(10))};
    EXPECT_FALSE(chart->plot->GetHitDataPoint(clear, name, index));
  }
}

TEST_F(CurvesTest, TheHighlightedMarkerGetsAFocusRing) {
  NewChart(3);
  ZigZag* line = Add(std::make_unique<ZigZag>(MakeSeries("s", {100, 200, 300}), kRed));
  Layout(400);
  line->highlighted = 1;
  DrawnBy(line);
  ASSERT_EQ(canvas.focusRings.size(), 1u);
  // 3 units either side of the point, one more on the right and bottom.
  const int x = Whole(X(1)), y = Whole(Y(200));
  EXPECT_EQ(canvas.focusRings[0],
            (LongRect{Whole(Y(200) - 3), Whole(X(1) - 3), Whole(Y(200) + 4), Whole(X(1) + 4)}));
  EXPECT_LE(canvas.focusRings[0].left, x);
  EXPECT_LE(canvas.focusRings[0].top, y);
}

// ---- Columns ----

// Bars of the visible column curves share 90 % of their category, in the order added.
TEST_F(CurvesTest, ColumnsAndStacksShareEachCategoryInTheOrderAdded) {
  NewChart(2);
  Add(std::make_unique<Column>(MakeSeries("A", {100, 200}), kRed));
  Stacked* stack = Add(std::make_unique<Stacked>("Stack", 2));
  stack->AddSeries(MakeSeries("part", {50, 60}), kGreen);
  Column* b = Add(std::make_unique<Column>(MakeSeries("B", {300, 1234}), kBlue));
  Layout(51 + 2 * 90);
  ASSERT_EQ(chart->axes->categoryWidth, 90);
  canvas.fills.clear();
  Record(canvas, [&] { chart->plot->Draw(); });
  // Category 0 is centred at 96; bars of 27 with a 24.3 body: 69, 96 and 123.
  ASSERT_EQ(canvas.fills.size(), 6u);
  auto sides = [](const LongRect& r) { return std::pair(r.left, r.right); };
  EXPECT_EQ(sides(canvas.fills[0]), std::pair(56, 81));    // A, category 0
  EXPECT_EQ(sides(canvas.fills[2]), std::pair(83, 108));   // the stack, category 0
  EXPECT_EQ(sides(canvas.fills[4]), std::pair(110, 135));  // B, category 0
  EXPECT_EQ(sides(canvas.fills[1]), std::pair(146, 171));  // A, category 1

  // Hidden, a curve gives up its slot.
  b->visible = 0;
  Layout(51 + 2 * 90);
  canvas.fills.clear();
  Record(canvas, [&] { chart->plot->Draw(); });
  ASSERT_EQ(canvas.fills.size(), 4u);
  const float share = float(chart->axes->categoryWidth * 0.9 / 2), body = float(0.9 * share) * 0.5f;
  const double left = X(0) - 0.5 * share;
  EXPECT_EQ(sides(canvas.fills[0]), std::pair(Whole(left - body), Whole(left + body)));
}

// A high-quality canvas (a recording, a pane, a page) draws a bar to the zero line; one that
// draws nowhere grows it by a unit, as the hit test always does.
TEST_F(CurvesTest, BarsGrowAUnitOnlyOutsideHighQuality) {
  NewChart(1);
  Column* column = Add(std::make_unique<Column>(MakeSeries("A", {100}), kRed));
  Stacked* stack = Add(std::make_unique<Stacked>("S", 1));
  stack->AddSeries(MakeSeries("p", {100}), kGreen);
  Layout(400);
  canvas.fills.clear();
  Record(canvas, [&] { chart->plot->Draw(); });
  const std::vector<LongRect> recorded = canvas.fills;
  canvas.fills.clear();
  ASSERT_FALSE(canvas.IsHQRendering());
  column->Draw();
  stack->Draw();
  ASSERT_EQ(recorded.size(), 2u);
  ASSERT_EQ(canvas.fills.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(recorded[i].bottom, chart->axes->zeroLine);
    EXPECT_EQ(canvas.fills[i].bottom, chart->axes->zeroLine + 1);
    EXPECT_EQ(canvas.fills[i].top, recorded[i].top);
  }
}

TEST_F(CurvesTest, ANarrowBarWidensToTwoUnits) {
  NewChart(40);
  std::vector<double> values(40, 100);
  Column* column = Add(std::make_unique<Column>(MakeSeries("A", values), kRed));
  Layout(51 + 40);  // a category of 1 unit
  canvas.fills.clear();
  DrawnBy(column);
  ASSERT_EQ(canvas.fills.size(), 40u);
  EXPECT_GE(canvas.fills[0].right - canvas.fills[0].left, 2);
}

// ---- Stacks ----

TEST_F(CurvesTest, AStackGrowsUpAndDownFromZero) {
  NewChart(1);
  Stacked* stack = Add(std::make_unique<Stacked>("Total", 1));
  stack->AddSeries(MakeSeries("Five", {5}), kRed);
  stack->AddSeries(MakeSeries("Minus two", {-2}), kGreen);
  stack->AddSeries(MakeSeries("Three", {3, 99}), kBlue);  // beyond the categories: not totalled
  EXPECT_EQ(stack->series->values, std::vector<double>{6});

  Axes examined(chart.get());
  stack->ExamineCurveSeries(&examined);
  EXPECT_EQ(examined.minimum, -2);
  EXPECT_EQ(examined.maximum, 8);

  Layout(400);
  EXPECT_EQ(chart->axes->minimum, -2);
  EXPECT_EQ(chart->axes->maximum, 8);
  canvas.fills.clear();
  DrawnBy(stack);
  ASSERT_EQ(canvas.fills.size(), 3u);
  auto heights = [](const LongRect& r) { return std::pair(r.top, r.bottom); };
  EXPECT_EQ(heights(canvas.fills[0]), std::pair(Whole(Y(5)), Whole(Y(0))));
  EXPECT_EQ(heights(canvas.fills[1]), std::pair(Whole(Y(0)), Whole(Y(-2))));
  EXPECT_EQ(heights(canvas.fills[2]), std::pair(Whole(Y(8)), Whole(Y(5))));

  double value = 0;
  EXPECT_TRUE(stack->GetSeriesDataPoint("Total", 0, &value));
  EXPECT_EQ(value, 6);
  EXPECT_TRUE(stack->GetSeriesDataPoint("Minus two", 0, &value));
  EXPECT_EQ(value, -2);
  EXPECT_TRUE(stack->GetSeriesDataPoint("Three", 1, &value));
  EXPECT_EQ(value, 99);
  EXPECT_FALSE(stack->GetSeriesDataPoint("Four", 0, &value));
}

// A hit names the part; no curve's own series has that name, so highlighting it marks the
// category on every visible curve with a series, the stack among them.
TEST_F(CurvesTest, AHitOnAStackNamesItsPartAndHighlightsTheCategory) {
  NewChart(2);
  Column* column = Add(std::make_unique<Column>(MakeSeries("Sales", {1, 2}), kBlue));
  Stacked* stack = Add(std::make_unique<Stacked>("Costs", 2));
  stack->AddSeries(MakeSeries("Wages", {3, 4}), kRed);
  stack->AddSeries(MakeSeries("Rent", {1, 1}), kGreen);
  Layout(400);
  canvas.fills.clear();
  Record(canvas, [&] { chart->plot->Draw(); });
  ASSERT_EQ(canvas.fills.size(), 6u);  // the column's two bars, then the stack's parts
  const LongRect rent = canvas.fills[5];
  const LongPoint inRent{(rent.top + rent.bottom) / 2, (rent.left + rent.right) / 2};
  std::string name;
  int index = -1;
  ASSERT_TRUE(chart->plot->GetHitDataPoint(inRent, name, index));
  EXPECT_EQ(name, "Rent");
  EXPECT_EQ(index, 1);

  EXPECT_TRUE(chart->plot->HighlightOneDataPoint(name, index));
  EXPECT_EQ(column->highlighted, 1);
  EXPECT_EQ(stack->highlighted, 1);
  canvas.focusRings.clear();
  Record(canvas, [&] { chart->plot->Draw(); });
  ASSERT_EQ(canvas.focusRings.size(), 2u);
  // Around the whole stack of category 1, from its total down to zero.
  EXPECT_EQ(canvas.focusRings[1],
            (LongRect{Whole(Y(5)), rent.left, chart->axes->zeroLine, rent.right}));
}

TEST_F(CurvesTest, AStackLegendHeadsItsParts) {
  NewChart(1);
  Stacked* stack = Add(std::make_unique<Stacked>("Costs", 1));
  stack->AddSeries(MakeSeries("Wages", {3}), kRed);
  stack->AddSeries(MakeSeries("Rent", {1}), kGreen);
  Add(std::make_unique<Column>(MakeSeries("Sales", {2}), kBlue));
  chart->AddLegend(std::make_unique<Legend>())->visible = 1;
  Layout(500);
  const std::vector<std::pair<std::string, int>> texts = LegendTexts();
  // The heading in the icon's height; then a line of 16 and the gap of 10 an entry.
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, int>>{
                       {"Costs", 0}, {"Wages", 25}, {"Rent", 51}, {"Sales", 87}}));
}

// Reference lines and moving averages take no room in the legend.
TEST_F(CurvesTest, OnlyCurvesWithEntriesMoveTheLegendDown) {
  NewChart(3);
  Add(std::make_unique<Column>(MakeSeries("Sales", {1, 2, 3}), kRed));
  Add(std::make_unique<Watermark>(2, kGreen));
  Add(std::make_unique<Smooth>(MakeSeries("Average", {1, 2, 3}), kBlue, 2));
  Add(std::make_unique<ZigZag>(MakeSeries("Costs", {1, 2, 3}), kBlue));
  chart->AddLegend(std::make_unique<Legend>())->visible = 1;
  Layout(500);
  const std::vector<std::pair<std::string, int>> texts = LegendTexts();
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, int>>{{"Sales", -1}, {"Costs", 25}}));
}

// ---- Pies ----

struct PieCase {
  const char* what;
  std::vector<double> values;
  std::vector<std::pair<double, double>> slices;  // start, finish in quarter turns
};

const PieCase kPieCases[] = {
    {"1, 1, 2: a quarter, a quarter and a half from 0", {1, 1, 2}, {{0, 1}, {1, 2}, {2, 4}}},
    {"a zero value draws no slice", {1, 0, 1}, {{0, 2}, {2, 4}}},
    {"a value that is no number takes no angle", {1, kNaN, 3}, {{0, 1}, {1, 4}}},
    {"values summing to 0 have no angles", {1, -1}, {}},
    {"all 0", {0, 0}, {}},
    {"a sum past the doubles", {DBL_MAX, DBL_MAX}, {}},
    {"no values", {}, {}},
};

TEST_F(CurvesTest, PieSlicesTakeTheirShareOfTheTurn) {
  for (const PieCase& c : kPieCases) {
    SCOPED_TRACE(c.what);
    NewChart(int(c.values.size()));
    onlyPies = true;
    Pavlova* pie = Add(std::make_unique<Pavlova>(MakeSeries("Share", c.values)));
    Layout(400);
    const std::vector<Element> segments = Named(DrawnBy(pie), "segment");
    ASSERT_EQ(segments.size(), c.slices.size());
    for (size_t k = 0; k < segments.size(); ++k) {
      EXPECT_NEAR(segments[k].Number("start"), c.slices[k].first * std::numbers::pi / 2, 1e-5);
      EXPECT_NEAR(segments[k].Number("finish"), c.slices[k].second * std::numbers::pi / 2, 1e-5);
      // The largest square of the plot, centred, less 6 on the right and bottom.
      EXPECT_EQ(segments[k].Rect(), (LongRect{0, 50, 294, 344}));
    }
  }
}

TEST_F(CurvesTest, PieSlicesTakeTheSeriesColoursAndNameTheirCategories) {
  NewChart(3);
  onlyPies = true;
  Pavlova* pie = Add(std::make_unique<Pavlova>(MakeSeries("Share", {1, 1, 2})));
  uint8_t counter = 0;
  ASSERT_EQ(pie->colours.size(), 3u);
  for (const RGBColor& colour : pie->colours) EXPECT_EQ(colour, GetNextColour(counter));
  chart->AddLegend(std::make_unique<Legend>())->visible = 1;
  Layout(500);
  std::vector<std::string> entries;
  for (const Element& e : Named(Record(canvas, [&] { chart->legend->Draw(); }), "text"))
    entries.push_back(e.text);
  EXPECT_EQ(entries, (std::vector<std::string>{"C0", "C1", "C2"}));
  std::string name;
  int index = 0;
  EXPECT_FALSE(chart->plot->GetHitDataPoint(LongPoint{100, 100}, name, index));
}

// ---- Moving averages and reference lines ----

// Point i averages the window ending at i, from i = window on.
TEST_F(CurvesTest, AMovingAverageBeginsAtItsWindow) {
  struct Case {
    const char* what;
    int window;
    std::vector<double> values;
    std::vector<std::pair<int, double>> points;  // index, mean
  } const cases[] = {
      {"window 3 over 5 values", 3, {1, 2, 3, 4, 5}, {{3, 3}, {4, 4}}},
      {"a window below 1 averages single values", 0, {1, 2, 3}, {{1, 2}, {2, 3}}},
      {"a negative window too", -4, {1, 2}, {{1, 2}}},
      {"values that are no number count as nothing", 2, {1, 2, kNaN, 4}, {{2, 1}, {3, 2}}},
      {"a window of the whole series draws nothing", 3, {1, 2, 3}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewChart(int(c.values.size()));
    Smooth* average = Add(std::make_unique<Smooth>(MakeSeries("s", c.values), kRed, c.window));
    EXPECT_GE(average->window, 1);
    Layout(400);
    std::vector<LongRect> drawn, expected;
    for (const Element& e : Named(DrawnBy(average), "line")) drawn.push_back(e.Rect());
    for (size_t k = 1; k < c.points.size(); ++k) {
      auto [i0, m0] = c.points[k - 1];
      auto [i1, m1] = c.points[k];
      expected.push_back(LongRect{Whole(Y(m0)), Whole(X(i0)), Whole(Y(m1)), Whole(X(i1))});
    }
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(CurvesTest, AReferenceLineAboveTheDataIsDrawnAboveThePlot) {
  NewChart(2);
  Add(std::make_unique<Column>(MakeSeries("s", {1, 2}), kRed));
  Watermark* mark = Add(std::make_unique<Watermark>(10, kGreen));
  Layout(400);
  EXPECT_EQ(chart->axes->maximum, 2);  // the reference line does not widen the axis
  const std::vector<Element> lines = Named(DrawnBy(mark), "line");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Rect(),
            (LongRect{Whole(Y(10)), Whole(chart->axes->valueAxisPosition), Whole(Y(10)), 400}));
  EXPECT_LT(lines[0].Int("t"), chart->plot->frame.top);
}

// ---- Values at the ends of the doubles ----

// Values near the largest doubles of both signs overflow the range; the axes are drawn
// without labels or grid, a stack's sums and a reference line far off the canvas are held
// at the ends of the coordinates, and every curve draws and answers.
TEST_F(CurvesTest, ExtremeValuesLayOutAndDraw) {
  // offScale: the reference lines at +-1e300 lie off the picture. Where the scale leaves no
  // room for the values they lie on the zero line with them.
  struct Case {
    const char* what;
    std::vector<double> values;
    bool labelled, offScale;
  } const cases[] = {
      {"both ends", {1.7e308, -1.7e308, 1}, false, false},
      {"the top end only, rounded out past the doubles", {1.7e308, 1}, false, false},
      {"large but within them", {1e308, 1}, true, false},
      {"the least denormal: its decade underflows to nothing", {4.9e-324}, false, false},
      {"ten times that: a step that underflows to 0", {4.9e-323}, false, false},
      {"nothing but numbers that are not", {kNaN, kInf, -kInf}, true, true},
      {"an ordinary scale", {1, 2}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewChart(int(c.values.size()));
    Add(std::make_unique<Column>(MakeSeries("columns", c.values), kRed));
    Add(std::make_unique<ZigZag>(MakeSeries("line", c.values), kBlue));
    Stacked* stack = Add(std::make_unique<Stacked>("stack", int(c.values.size())));
    stack->AddSeries(MakeSeries("up", c.values), kGreen);
    stack->AddSeries(MakeSeries("again", c.values), kGreen);
    Add(std::make_unique<Smooth>(MakeSeries("average", c.values), kBlue, 1));
    Add(std::make_unique<Watermark>(1e300, kMagenta));
    Add(std::make_unique<Watermark>(-1e300, kMagenta));
    chart->AddLegend(std::make_unique<Legend>())->visible = 1;
    Layout(600);
    chart->plot->HighlightOneDataPoint("@@@", 0);
    const std::vector<Element> page = Record(canvas, [&] { chart->Draw(); });
    size_t valueLabels = 0;
    for (const Element& e : Named(page, "text")) valueLabels += e.attributes.at("align") == "R";
    EXPECT_EQ(valueLabels > 0, c.labelled);
    EXPECT_GE(Named(page, "line").size(), 2u);  // both axes at least
    std::string name;
    int index = 0;
    chart->plot->GetHitDataPoint(LongPoint{100, 100}, name, index);
    const double first = chart->plot->GetSeriesValue("up", 0);
    EXPECT_TRUE(first == c.values[0] || (std::isnan(first) && std::isnan(c.values[0])));

    // On a bitmap, and on a canvas that draws nowhere.
    MCanvas* bitmap = MCanvas::CreatePNGRenderingCanvas(600, 300, 1);
    ASSERT_NE(bitmap, nullptr);
    chart->canvas = bitmap;
    chart->Draw();
    Handle png = bitmap->EndPNGRenderingToHandle();
    ASSERT_NE(png, nullptr);
    if (c.offScale)
      EXPECT_EQ(PixelsOf(png, 0xFF00FF), 0)
          << "a reference line off the scale landed on the picture";
    DisposeHandle(png);
    delete bitmap;
    MCanvas nowhere;
    chart->canvas = &nowhere;
    chart->SetScales(&chart->frame);
    chart->Draw();
    chart->canvas = &canvas;
  }
}

TEST_F(CurvesTest, AStackForNoCategoriesHoldsNone) {
  NewChart(2);
  Stacked* stack = Add(std::make_unique<Stacked>("stack", -3));
  stack->AddSeries(MakeSeries("part", {1, 2}), kRed);
  EXPECT_TRUE(stack->series->values.empty());
  Layout(400);
  canvas.fills.clear();
  DrawnBy(stack);
  EXPECT_TRUE(canvas.fills.empty());
  Stacked unnamed(nullptr, 1);
  EXPECT_EQ(unnamed.series->name, "");
}

}  // namespace
}  // namespace curves_test
}  // namespace qs_test
