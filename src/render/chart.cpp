// The chart, its plot, axes and legend: the layout in a rectangle, the scaling of the value
// axis to round steps, the two-level category labels, and the hand-out of drawing, hit
// testing, highlighting and value lookup to the curves.
//
// Values come from documents and scripts: any finite double may reach the axes, so the
// scale is checked before it is stepped through, and every coordinate is held far off the
// canvas rather than past what the canvas can place.
#include "render/chart.h"

#include <cmath>
#include <cstring>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/views/canvas.h"
#include "parser/intrinsics/tablefns.h"
#include "render/chart_private.h"
#include "render/curves.h"

namespace cd = chart_detail;

namespace chart_detail {

void SetColour(MCanvas* canvas, const RGBColor& colour) {
  canvas->SetForeColor(&colour, 1);
}

void Line(MCanvas* canvas, int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
  canvas->DrawLine(LongPoint{v1, h1}, LongPoint{v2, h2});
}

void WriteChartText(MCanvas* canvas, std::string_view text, const LongRect& rect, char align) {
  canvas->WriteText(text.data(), int16_t(std::min<size_t>(text.size(), 32767)), &rect, align);
}

std::string_view LabelText(const char* text) {
  std::string_view label = text ? text : "";
  if (label.size() <= 255) return label;
  size_t end = 255;
  while (end > 0 && (uint8_t(label[end]) & 0xC0) == 0x80) --end;
  return label.substr(0, end);
}

// Steps counted from the minimum rather than accumulated, and never more than a screen of
// them: the scale rounds to at most ten divisions plus the rounding at each end.
constexpr int kMostValueSteps = 100;

constexpr int16_t kFmtWhole = 0;    // a range above 5
constexpr int16_t kFmtDecimal = 9;  // a range of 5 or less

struct ChartLabel {
  unsigned char text[256] = {0};
  void Set(std::string_view from) {
    text[0] = uint8_t(std::min<size_t>(from.size(), 255));
    std::memcpy(text + 1, from.data(), text[0]);
  }
  std::string_view View() const { return {reinterpret_cast<const char*>(text) + 1, text[0]}; }
};

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace chart_detail

// --- Plot ---

Plot::Plot(Chart* chart) : chart(chart) {}

Plot::~Plot() = default;

void Plot::AddCurve(std::unique_ptr<Curve> curve) {
  if (!curve) return;
  curve->plot = this;
  curve->chart = chart;
  curves.push_back(std::move(curve));
}

void Plot::Draw() {
  MCanvas* canvas = chart->canvas;
  if (!canvas) return;
  if (shadow) {
    LongRect area = chart->frame;
    LongInsetRect(area, -7, -7);
    canvas->BeginShadowLayer(1.0f, -3.0f, 3.0f, &area);
  }
  for (auto& curve : curves)
    if (curve->visible && curve->Kind() != Curve::kLine) curve->Draw();
  for (auto it = curves.rbegin(); it != curves.rend(); ++it)
    if ((*it)->visible && (*it)->Kind() == Curve::kLine) (*it)->Draw();
  if (shadow) canvas->EndShadowLayer();
}

bool Plot::GetHitDataPoint(LongPoint point, std::string& seriesName, int& index) {
  for (auto& curve : curves)
    if (curve->visible && curve->GetHitDataPoint(point, seriesName, index)) return true;
  return false;
}

bool Plot::HighlightOneDataPoint(const std::string& seriesName, int index) {
  if (index == -1) {
    for (auto& curve : curves) curve->HighlightOneDataPoint(seriesName, -1);
    return true;
  }
  for (auto& curve : curves)
    if (curve->HighlightOneDataPoint(seriesName, index)) return true;
  bool any = false;
  for (auto& curve : curves) any |= curve->HighlightOneDataPoint("@@@", index);
  return any;
}

double Plot::GetSeriesValue(const char* seriesName, int index) {
  const std::string name = seriesName ? seriesName : "";
  double value = 0.0;
  for (auto& curve : curves)
    if (curve->GetSeriesDataPoint(name, index, &value)) break;
  return value;
}

// --- Axes ---

Axes::Axes(Chart* chart)
    : chart(chart),
      lineHeight(cd::Whole(12.0 * chart->scale)),
      categories(chart->categories.get()) {}

void Axes::Widen(double value) {
  if (!std::isfinite(value)) return;
  minimum = std::min(minimum, value);
  maximum = std::max(maximum, value);
}

double Axes::CategoryCentre(int index) const {
  return index * double(categoryWidth) + (categoryWidth / 2.0 + valueAxisPosition);
}

double Axes::ValueY(double value) const {
  return zeroLine - value * pixelsPerUnit;
}

void Axes::CalcDivisionsAndScaling() {
  const double s = chart->scale;
  lineHeight = chart->canvas ? chart->canvas->GetLineHeight() : 0;
  if (lineHeight == 0) lineHeight = cd::Whole(12 * s);
  const double band = frame.bottom - 40 * s;
  const int32_t usable = cd::Whole(double(frame.bottom) - frame.top - 40 * s - lineHeight);

  int32_t divisions = cd::Whole(usable / (15 * s));
  if (divisions >= 6) divisions = (divisions + 5) / 2;
  divisions = std::clamp(divisions, 1, 10);

  double range = maximum - minimum;
  if (range == 0) range = 1.0;
  const double rawStep = range / divisions;
  const double decade = std::pow(10.0, std::floor(std::log10(rawStep)));
  const double digit = std::floor(rawStep / decade);
  if (digit < 1)
    step = decade;
  else if (digit < 2)
    step = 2 * decade;
  else if (digit < 5)
    step = 5 * decade;
  else if (digit >= 5)
    step = 10 * decade;
  else
    step = NAN;
  // A range past the doubles (values near their ends of opposite signs, or rounded out to
  // a step beyond them), or one so small that its decade underflows, leaves no step to
  // count labels by, and no labels to make room for.
  usableScale_ = std::isfinite(range) && std::isfinite(step) && step > 0;
  if (usableScale_) {
    const double low = std::floor(minimum / step) * step;
    double high = std::ceil(maximum / step) * step;
    if (low == high) high = low + 1.0;
    usableScale_ =
        std::isfinite(low) && std::isfinite(high) && (high - low) / step <= cd::kMostValueSteps;
    if (usableScale_) {
      minimum = low;
      maximum = high;
    }
  }
  chart->valueLabelWidth =
      usableScale_ ? cd::Whole((std::ceil(std::log10(range)) * 9 + 15) * s) : 0;
  double span = maximum - minimum;
  if (span == 0) span = 1.0;
  pixelsPerUnit = usable / span;
  if (!std::isfinite(pixelsPerUnit)) pixelsPerUnit = 0;
  zeroLine = cd::Whole(minimum * pixelsPerUnit + band);
  valueAxisPosition = float(double(chart->valueLabelWidth) + frame.left);

  const int count = categories ? categories->NumCategories() : 0;
  // Categories are whole units wide while there is a unit for each; more categories than
  // units share the width rather than all falling on the value axis.
  const int32_t across = cd::Whole(double(frame.right) - valueAxisPosition);
  if (count == 0)
    categoryWidth = float(30 * s);
  else if (across / count != 0 || across <= 0)
    categoryWidth = float(across / count);
  else
    categoryWidth = float(double(across) / count);
}

void Axes::Draw() {
  MCanvas* canvas = chart->canvas;
  if (!canvas) return;
  const double s = chart->scale;
  canvas->PenWidth(float(s));
  cd::SetColour(canvas, cd::kBlack);
  const int32_t x0 = cd::Whole(valueAxisPosition);
  cd::Line(canvas, x0, cd::Whole(frame.bottom - 40 * s), x0, frame.top);
  cd::Line(canvas, x0, zeroLine, frame.right, zeroLine);
  if (usableScale_) DrawValueLabels();
  DrawCategoryLabels();
}

void Axes::DrawValueLabels() {
  MCanvas* canvas = chart->canvas;
  const double s = chart->scale;
  const int16_t format = maximum - minimum > 5 ? cd::kFmtWhole : cd::kFmtDecimal;
  const int steps = int(std::floor((maximum - minimum) / step + 1e-9));
  for (int k = 0; k <= steps; ++k) {
    const double v = minimum + k * step;
    const double y = zeroLine - pixelsPerUnit * v;
    if (std::fabs(v) >= 0.0001) {
      cd::SetColour(canvas, cd::kLightGrey);
      cd::Line(canvas, cd::Whole(valueAxisPosition + 1.0), cd::Whole(y), frame.right, cd::Whole(y));
    }
    unsigned char text[256];
    NumberFormatter().FmtFtoP(format, v, text);
    cd::SetColour(canvas, cd::kBlack);
    const LongRect rect =
        cd::Sides(frame.left, cd::Whole(y - lineHeight / 2), cd::Whole(valueAxisPosition - 4 * s),
                  cd::Whole(y + lineHeight / 2));
    canvas->WriteTextP(text, &rect, 'R');
  }
}

// A label "first:group" shows first under its category and group on a second row spanning
// the categories up to the next two-level label. A group too wide for its span is drawn
// late, across the whole span of its categories, once the next group begins; the last
// group gets the room the last late group had.
void Axes::DrawCategoryLabels() {
  MCanvas* canvas = chart->canvas;
  const int count = categories ? categories->NumCategories() : 0;
  if (count == 0) return;
  const double s = chart->scale, cw = categoryWidth;
  const double band = frame.bottom - 40 * s;

  std::vector<bool> twoLevel(size_t(count), false);
  for (int i = 0; i < count; ++i)
    twoLevel[size_t(i)] =
        cd::LabelText(categories->GetCategory(i)).find(':') != std::string_view::npos;

  cd::ChartLabel previousGroup;
  LongRect previousRect{};  // unset while its top is 0
  bool drawn = true;
  int32_t lateSpan = 0;
  bool anyTwoLevel = false;
  auto fits = [&](const cd::ChartLabel& label, const LongRect& rect) {
    return canvas->StringWidth(label.text) <= cd::Width(rect);
  };

  for (int i = 0; i < count; ++i) {
    std::string_view label = cd::LabelText(categories->GetCategory(i)), first = label, groupText;
    const size_t colon = label.find(':');
    const bool hasGroup = colon != std::string_view::npos;
    int next = count;
    if (hasGroup) {
      anyTwoLevel = true;
      first = label.substr(0, colon);
      groupText = label.substr(colon + 1);
      for (int k = i + 1; k < count; ++k)
        if (twoLevel[size_t(k)]) {
          next = k;
          break;
        }
      // "2024:Mar" reads as Mar over 2024.
      if (!first.empty() && first.size() <= 7 && cd::IsAsciiDigit(first[0]) && !groupText.empty() &&
          cd::IsAsciiLetter(groupText[0]))
        std::swap(first, groupText);
    }

    const double x = CategoryCentre(i);
    const int16_t w = cd::Short(cd::Whole(cw - 2));
    const int16_t half = int16_t(w / 2);
    LongRect rect = cd::Sides(cd::Whole(x - half), cd::Whole(band + 4 * s), cd::Whole(x + half),
                              cd::Whole(band + 4 * s + 16 * s));
    cd::SetColour(canvas, cd::kBlack);
    if (w >= 26)
      cd::WriteChartText(canvas, first, rect, 'C');
    else if (w >= 14 && !first.empty())
      canvas->WriteText(first.data(), 1, &rect, 'C');
    if (!hasGroup) continue;

    cd::ChartLabel group;
    group.Set(groupText);
    const int32_t down = cd::Whole(16 * s);
    rect.top = cd::Whole(double(rect.top) + down);
    rect.bottom = cd::Whole(double(rect.bottom) + down);
    rect.right = std::min(cd::Whole(rect.left + (next - i) * cw), frame.right);
    if (previousRect.top == 0) previousRect = rect;
    drawn = fits(group, rect);
    if (drawn) cd::WriteChartText(canvas, group.View(), rect, 'C');
    if (i > 0 && CompPStrings(group.text, previousGroup.text) != 0) {
      cd::SetColour(canvas, cd::kLightGrey);
      const int32_t divider = cd::Whole(x - cw / 2 - 1);
      cd::Line(canvas, divider, rect.bottom, divider, frame.top);
      cd::SetColour(canvas, cd::kBlack);
      if (!drawn && previousRect.top != 0 && fits(previousGroup, previousRect)) {
        cd::WriteChartText(canvas, previousGroup.View(), previousRect, 'C');
        lateSpan = cd::Width(previousRect);
      }
      previousRect = rect;
    }
    previousGroup = group;
    previousRect.right = rect.right;
  }

  cd::ChartLabel last;
  last.Set(cd::LabelText(categories->GetCategory(count - 1)));
  const bool lastContinuesGroup =
      !twoLevel[size_t(count - 1)] && CompPStrings(last.text, previousGroup.text) == 0;
  if (!anyTwoLevel || lastContinuesGroup) return;
  previousRect.right = std::min(cd::Whole(double(previousRect.left) + lateSpan), frame.right);
  if (!drawn && previousRect.top != 0 && fits(previousGroup, previousRect))
    cd::WriteChartText(canvas, previousGroup.View(), previousRect, 'C');
}

// --- Legend ---

void Legend::Draw() {
  if (!chart || !chart->canvas) return;
  const double gapUnits = gap * double(chart->scale);
  LongRect working = frame;
  int16_t last = 0;
  for (auto& curve : chart->plot->curves) {
    if (!curve->visible) continue;
    if (double(working.top) + last >= chart->frame.bottom) continue;  // no room from here on
    LongRect entry = working;
    last = curve->DrawLegend(&entry);
    working.top = cd::Whole(working.top + (last + gapUnits));
  }
}

// --- Chart ---

Chart::Chart(const char* title, std::unique_ptr<Categories> categories, MCanvas* canvas)
    : title(title ? title : ""),
      categories(categories ? std::move(categories) : std::make_unique<Categories>("", 0)),
      plot(std::make_unique<Plot>(this)),
      canvas(canvas) {}

Chart::~Chart() = default;

Curve* Chart::AddCurve(std::unique_ptr<Curve> curve) {
  Curve* added = curve.get();
  plot->AddCurve(std::move(curve));
  return added;
}

Legend* Chart::AddLegend(std::unique_ptr<Legend> newLegend) {
  legend = std::move(newLegend);
  if (legend) legend->chart = this;
  return legend.get();
}

Axes* Chart::AddAxes() {
  axes = std::make_unique<Axes>(this);
  return axes.get();
}

void Chart::SetScales(const LongRect* area) {
  if (!area) return;
  frame = *area;
  plot->frame = *area;
  const double s = scale;
  titleHeight = cd::Short((canvas ? canvas->GetLineHeight() : 0) + 2);
  if (!title.empty()) plot->frame.top = cd::Whole(double(plot->frame.top) + titleHeight);
  if (legend && legend->visible) {
    const double gap = legend->gap * s;
    legend->frame = plot->frame;
    plot->frame.right = cd::Whole(plot->frame.right - (legend->width + gap));
    legend->frame.left = cd::Whole(plot->frame.right + gap);
  }
  if (!axes) return;
  axes->frame = plot->frame;
  axes->minimum = axes->maximum = 0;
  axes->step = 1.0;
  for (auto& curve : plot->curves) curve->ExamineCurveSeries(axes.get());
  axes->CalcDivisionsAndScaling();
  plot->frame.left = cd::Whole(axes->valueAxisPosition);
  plot->frame.bottom = cd::Whole(plot->frame.bottom - 40 * s);
}

void Chart::Draw() {
  if (!canvas) return;
  lineHeight = canvas->GetLineHeight() + 2;
  titleHeight = cd::Short(lineHeight);
  cd::SetColour(canvas, cd::kBlack);
  if (!title.empty()) {
    const LongRect band =
        cd::Sides(frame.left, frame.top, frame.right, cd::Whole(double(frame.top) + titleHeight));
    cd::WriteChartText(canvas, title, band, 'C');
  }
  if (axes) axes->Draw();
  if (legend && legend->visible) legend->Draw();
  plot->Draw();
}
