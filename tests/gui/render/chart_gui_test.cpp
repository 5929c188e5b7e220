// A chart in a real window on the X server: a framework pane draws a chart of every curve
// kind (columns, a stack, a line, a moving average and a reference line over two-level
// month labels, with legend and axes) and a pie beside it, and highlights the data point
// the mouse moves over, as the enquiry graph will. The mouse is moved as the X server moves
// it; what the window shows is read back from the screen. Below the pie a Code 128 and an
// EAN-13 barcode are drawn by the same pane, and read back from the screen with zbar.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/bridge_fixture.h"
#include "framework/views/canvas.h"
#include "gui/platform/window_support.h"
#include "gui/support/screen_picture.h"
#include "parser/intrinsics/tablefns.h"
#include "platform/gtk/gtkbackend.h"
#include "render/barcode_support.h"
#include "render/chart.h"
#include "render/curves.h"

namespace qs_test {
namespace chart_gui_test {
namespace {

constexpr int kPaneWidth = 980, kPaneHeight = 520;
constexpr int kPaneLeft = 10, kPaneTop = 10;
// In the pane: the main chart on the left, the pie at the top right; below the pie, the
// barcodes.
constexpr int kChartWidth = 640, kPieLeft = 660, kPieBottom = 250, kBarcodeTop = 260;
constexpr char kCode128Text[] = "Chart 83", kEAN13Digits[] = "4006381333931";

constexpr RGBColor kSalesColour{0x3333, 0x6666, 0xFFFF}, kServicesColour{0xFFFF, 0xCCCC, 0},
    kWagesColour{0x9999, 0x3333, 0xFFFF}, kRentColour{0, 0x9999, 0x9999},
    kProfitColour{0xDDDD, 0, 0}, kAverageColour{0, 0x8888, 0}, kTargetColour{0xFFFF, 0x6666, 0};

std::shared_ptr<Series> MakeSeries(const char* name, std::vector<double> values) {
  auto series = std::make_shared<Series>(name);
  series->values = std::move(values);
  return series;
}

std::unique_ptr<Categories> Months() {
  auto months = std::make_unique<Categories>("months", 1);
  for (const char* label : {"Jul:2024", "Aug", "Sep", "Oct", "Nov", "Dec", "2025:Jan", "Feb", "Mar",
                            "Apr", "May", "Jun"})
    months->AddCategory(label);
  return months;
}

// The pane the enquiry graph will be: a chart laid out on every draw, the point under the
// mouse highlighted.
class ChartPane : public CPane {
 public:
  void Build() {
    chart = std::make_unique<Chart>("Trading 2024-25", Months(), this);
    profit = chart->AddCurve(std::make_unique<ZigZag>(
        MakeSeries("Profit", {12, 18, 9, 22, 30, 41, 15, 19, 26, 33, 28, 38}), kProfitColour));
    sales = chart->AddCurve(std::make_unique<Column>(
        MakeSeries("Sales", {40, 52, 38, 61, 70, 95, 44, 50, 63, 72, 69, 84}), kSalesColour));
    chart->AddCurve(std::make_unique<Column>(
        MakeSeries("Services", {10, 12, 15, 11, 18, 20, 9, 14, 16, 21, 19, 25}), kServicesColour));
    auto costs = std::make_unique<Stacked>("Costs", 12);
    costs->AddSeries(MakeSeries("Wages", {20, 22, 21, 24, 25, 30, 22, 23, 25, 27, 28, 30}),
                     kWagesColour);
    costs->AddSeries(MakeSeries("Rent", {8, 8, 8, 8, 8, 8, -6, 9, 9, 9, 9, 9}), kRentColour);
    chart->AddCurve(std::move(costs));
    chart->AddCurve(std::make_unique<Smooth>(sales->series, kAverageColour, 3));
    chart->AddCurve(std::make_unique<Watermark>(75, kTargetColour));
    chart->AddLegend(std::make_unique<Legend>())->visible = 1;
    chart->AddAxes();

    auto regions = std::make_unique<Categories>("regions", 0);
    for (const char* region : {"North", "South", "East", "West"}) regions->AddCategory(region);
    pie = std::make_unique<Chart>("Sales by region", std::move(regions), this);
    pie->AddCurve(std::make_unique<Pavlova>(MakeSeries("Regions", {35, 25, 22, 18})));
    pie->AddLegend(std::make_unique<Legend>())->visible = 1;
  }

  void Draw(const LongRect&) override {
    ++draws;
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    SetBackColor(&white);
    LongRect all = frame;
    EraseRect(&all);
    CanvasCreateFont(gSystemFontName, 11, 0);
    const LongRect chartArea{frame.top, frame.left, frame.bottom - 4, frame.left + kChartWidth};
    chart->SetScales(&chartArea);
    chart->Draw();
    const LongRect pieArea{frame.top + 10, frame.left + kPieLeft, frame.top + kPieBottom,
                           frame.right - 10};
    pie->SetScales(&pieArea);
    pie->Draw();
    barcodesMade = DrawSampleBarcodes(this, BarcodeArea(), kCode128Text, kEAN13Digits);
  }

  LongRect BarcodeArea() const {
    return LongRect{frame.top + kBarcodeTop, frame.left + kPieLeft, frame.bottom - 10,
                    frame.right - 10};
  }

  void AdjustCursor(const LongPoint& point) override {
    LongPoint at = point;
    WindToFrame(at);
    std::string name;
    int index = -1;
    if (!chart->plot->GetHitDataPoint(at, name, index)) index = -1;
    hits.push_back(index < 0 ? "none" : name + " " + std::to_string(index));
    if (index == lastIndex && name == lastName) return;
    lastIndex = index;
    lastName = name;
    // One point at a time: the last one's highlight goes first.
    chart->plot->HighlightOneDataPoint(name, -1);
    if (index >= 0) chart->plot->HighlightOneDataPoint(name, index);
    Refresh();
  }

  std::unique_ptr<Chart> chart, pie;
  Curve* profit = nullptr;
  Curve* sales = nullptr;
  std::vector<std::string> hits;
  std::string lastName;
  int lastIndex = -1;
  int draws = 0;
  bool barcodesMade = false;
};

using Shot = qs_gui::Picture;

// The pane as the X server shows it, saved in the build folder under the name.
Shot FromScreen(CPane& pane, const std::string& name) {
  Shot shot = qs_gui::FromScreen(gw::WidgetOf(*pane.nativeView), kPaneWidth, kPaneHeight);
  EXPECT_TRUE(qs_gui::SavePicture(shot, gw::OutputPath(name)));
  return shot;
}

uint32_t Rgb(const RGBColor& c) {
  return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
}

bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// Pixels of the colour in a rectangle of the shot (pane coordinates).
int CountNear(const Shot& shot, uint32_t colour, int left, int top, int right, int bottom,
              int tolerance = 8) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, shot.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, shot.width); ++x)
      count += Near(shot.At(x, y), colour, tolerance);
  return count;
}

// Pixels that differ between two shots inside a rectangle.
int Changed(const Shot& a, const Shot& b, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, a.width); ++x)
      count += !Near(a.At(x, y), b.At(x, y), 24);
  return count;
}

class ChartGui : public BridgeTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }

  // Moves the mouse to a point of the pane as the X server would and waits for the pane to
  // hear of it and redraw.
  void MoveTo(ChartPane& pane, int h, int v) {
    const size_t heard = pane.hits.size();
    const int drawn = pane.draws;
    GdkWindow* area = gtk_widget_get_window(gw::WidgetOf(*pane.nativeView));
    gw::PutMotion(area, h - pane.frame.left, v - pane.frame.top, gw::NextTime(50));
    // GDK holds motion back until the window's frame clock next flushes events, as it does
    // when the X server's own events arrive.
    gdk_frame_clock_request_phase(gdk_window_get_frame_clock(area),
                                  GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
    if (!gw::PumpUntil([&] { return pane.hits.size() > heard; }))
      pane.hits.push_back("never heard");
    gw::PumpUntil([&] { return pane.draws > drawn; }, 2000);
    gw::PumpFor(100);
  }
};

TEST_F(ChartGui, TheMouseOverAColumnOrALinePointHighlightsIt) {
  CWindow* window = NewBridgeWindow(kPaneWidth + 2 * kPaneLeft, kPaneHeight + 2 * kPaneTop);
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  auto* pane = new ChartPane;
  pane->Build();
  pane->IPane(window, window->GetSupervisor(), kPaneWidth, kPaneHeight, kPaneLeft, kPaneTop,
              sizeFIXEDLEFT, sizeFIXEDTOP);
  pane->Refresh();
  ASSERT_TRUE(gw::PumpUntil([&] { return pane->draws > 0; })) << "the pane was never drawn";
  gw::PumpFor(150);
  window->nativeWindow->WritePNG(gw::OutputPath("chart-window.png"));
  const Shot plain = FromScreen(*pane, "chart-screen.png");
  ASSERT_EQ(plain.width, kPaneWidth);

  // Everything shows: each curve's colour, the legend, the pie's slices, empty room below it.
  const Axes& axes = *pane->chart->axes;
  const LongRect& plot = pane->chart->plot->frame;
  // Frame coordinates to the shot's.
  const int dh = pane->frame.left, dv = pane->frame.top;
  auto local = [&](int32_t h, int32_t v) { return std::pair(h - dh, v - dv); };
  auto [plotLeft, plotTop] = local(plot.left, plot.top);
  auto [plotRight, plotBottom] = local(plot.right, plot.bottom);
  for (const RGBColor& colour :
       {kSalesColour, kServicesColour, kWagesColour, kRentColour, kProfitColour})
    EXPECT_GT(CountNear(plain, Rgb(colour), plotLeft, plotTop, plotRight, plotBottom), 40)
        << std::hex << Rgb(colour);
  EXPECT_GT(CountNear(plain, Rgb(kAverageColour), plotLeft, plotTop, plotRight, plotBottom, 40),
            20);
  EXPECT_GT(CountNear(plain, Rgb(kTargetColour), plotLeft, plotTop, plotRight, plotBottom, 40),
            100);
  auto [legendLeft, legendTop] =
      local(pane->chart->legend->frame.left, pane->chart->legend->frame.top);
  EXPECT_GT(CountNear(plain, 0x000000, legendLeft, legendTop, legendLeft + 90, legendTop + 200, 60),
            100)
      << "no legend texts";
  EXPECT_GT(CountNear(plain, 0xFF6666, kPieLeft, 0, kPaneWidth, kPieBottom), 500) << "no pie";
  // Both barcodes, cut from the screen, scan as what they hold.
  ASSERT_TRUE(pane->barcodesMade);
  GreyImage barcodes;
  for (int y = kBarcodeTop; y < kPaneHeight; ++y)
    for (int x = kPieLeft; x < kPaneWidth; ++x)
      barcodes.pixels.push_back(uint8_t(plain.At(x, y) >> 8 & 0xFF));
  barcodes.width = kPaneWidth - kPieLeft;
  barcodes.height = kPaneHeight - kBarcodeTop;
  std::vector<std::string> scanned;
  for (const ScannedSymbol& symbol : ScanBarcodes(barcodes))
    scanned.push_back(symbol.type + " " + symbol.data);
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{std::string("CODE-128 ") + kCode128Text,
                                               std::string("EAN-13 ") + kEAN13Digits}));
  // Year labels under their months.
  const int band = int(plot.bottom) - dv;
  EXPECT_GT(CountNear(plain, 0x000000, plotLeft, band + 20, plotRight, band + 40, 60), 20)
      << "no year labels";

  // Over the Sales column of October: the pane finds it and the column gets a focus ring.
  const int october = 3;
  const int cx = int(axes.CategoryCentre(october)) - dh, cy = int(axes.ValueY(61 / 2.0)) - dv;
  int columnX = -1;
  for (int x = cx - int(axes.categoryWidth / 2);
       x < cx + int(axes.categoryWidth / 2) && columnX < 0; ++x)
    if (Near(plain.At(x, cy), Rgb(kSalesColour))) columnX = x;
  ASSERT_GE(columnX, 0) << "no Sales column in October";
  MoveTo(*pane, columnX + 2 + dh, cy + dv);
  EXPECT_EQ(pane->hits.back(), "Sales 3");
  EXPECT_EQ(pane->sales->highlighted, 3);
  const Shot onColumn = FromScreen(*pane, "chart-column-highlighted.png");
  EXPECT_GT(Changed(plain, onColumn, cx - 40, int(axes.ValueY(61)) - dv - 8, cx + 40,
                    axes.zeroLine - dv + 8),
            30)
      << "the highlighted column looks as it did";

  // Over the profit marker of March (index 8), which lies above the columns.
  const int march = 8;
  const int px = int(axes.CategoryCentre(march)), py = int(axes.ValueY(26));
  MoveTo(*pane, px, py);
  EXPECT_EQ(pane->hits.back(), "Profit 8");
  EXPECT_EQ(pane->profit->highlighted, 8);
  EXPECT_EQ(pane->sales->highlighted, -1);
  const Shot onPoint = FromScreen(*pane, "chart-point-highlighted.png");
  EXPECT_GT(Changed(onColumn, onPoint, px - dh - 12, py - dv - 12, px - dh + 12, py - dv + 12), 10)
      << "the highlighted marker looks as it did";

  // Off every curve: the highlight goes.
  MoveTo(*pane, dh + 5, dv + 5);
  EXPECT_EQ(pane->hits.back(), "none");
  EXPECT_EQ(pane->profit->highlighted, -1);
}

}  // namespace
}  // namespace chart_gui_test
}  // namespace qs_test
