// The curve kinds: their geometry over the chart's axes, legend entries, hit tests and
// highlights. Only finite values are drawn, hit or examined; every coordinate is held in
// the 32-bit range, so a value at the far end of the doubles draws off the canvas rather
// than anywhere at all.
#include "render/curves.h"

#include <cmath>
#include <numbers>

#include "framework/views/canvas.h"
#include "parser/intrinsics/tablefns.h"
#include "render/chart.h"
#include "render/chart_private.h"
#include "render/seriescolours.h"

namespace cd = chart_detail;

// --- Curve ---

Curve::Curve(std::shared_ptr<Series> series) : series(std::move(series)) {}

Curve::~Curve() = default;

// Null while the curve has no chart. The Draw methods and legend code test it first and then draw
// nothing.
MCanvas* Curve::Canvas() const {
  return chart ? chart->canvas : nullptr;
}

double Curve::Scale() const {
  return chart ? chart->scale : 1.0;
}

Axes* Curve::ChartAxes() const {
  return chart ? chart->axes.get() : nullptr;
}

// With no legend on the chart, the gap of a default-constructed Legend stands in, so entries keep
// the same spacing. The result is scaled here: a gap of 10 at scale 1.5 gives 15.
double Curve::LegendGap() const {
  const int16_t gap = chart && chart->legend ? chart->legend->gap : Legend().gap;
  return gap * Scale();
}

int32_t Curve::LineHeight() const {
  return chart ? chart->lineHeight : 14;
}

LongRect Curve::LegendIconRect(int32_t left, int32_t top) const {
  const double s = Scale();
  return cd::Sides(left, top, cd::Whole(left + 16 * s), cd::Whole(top + 14 * s));
}

// The text starts one gap to the right of the 16-unit icon and is centred on it vertically. It is
// first set one line high on the icon's bottom, then moved by half the difference in height. At
// scale 1 with a line height of 20 and an icon from 0 to 14, it goes from -6..14 to -3..17, and
// both centres are at 7.
LongRect Curve::LegendTextRect(const LongRect& icon, int32_t right) const {
  const double s = Scale();
  const int32_t lineHeight = LineHeight();
  LongRect text = cd::Sides(cd::Whole(icon.left + LegendGap() + 16 * s),
                            cd::Whole(double(icon.bottom) - lineHeight), right, icon.bottom);
  LongOffsetRect(text, 0, cd::Whole((14 * s - lineHeight) * -0.5));
  return text;
}

// An unframed swatch leaves its own colour set on the canvas, so Curve::DrawLegend sets black
// again before it writes the name.
void Curve::DrawSwatch(const LongRect* rect, const RGBColor& colour, bool framed) {
  MCanvas* canvas = Canvas();
  if (!canvas || !rect) return;
  cd::SetColour(canvas, colour);
  canvas->FillSolidRect(rect);
  if (!framed) return;
  cd::SetColour(canvas, cd::kBlack);
  canvas->FrameRect(rect);
}

// The scaled gap negated, so that adding one gap to it comes back to zero.
int16_t Curve::NoLegendRoom() const {
  return cd::Short(-LegendGap());
}

// The kind of curve supplies only the icon, through DrawLegendIcon. A curve without a series, such
// as a Watermark, gets an icon and an empty name. The height returned is one line, with no gap in
// it.
int16_t Curve::DrawLegend(LongRect* rect) {
  MCanvas* canvas = Canvas();
  if (!canvas || !rect) return 0;
  LongRect icon = LegendIconRect(rect->left, rect->top);
  DrawLegendIcon(&icon);
  const LongRect text = LegendTextRect(icon, rect->right);
  cd::SetColour(canvas, cd::kBlack);
  const std::string_view name = series ? cd::LabelText(series->name.c_str()) : std::string_view();
  cd::WriteChartText(canvas, name, text, 'L');
  return cd::Short(LineHeight());
}

// On false the caller's value is left untouched, so it must be set beforehand if it is read
// regardless.
bool Curve::GetSeriesDataPoint(const std::string& name, int index, double* value) {
  if (!series || name != series->name) return false;
  *value = series->GetValue(index);
  return true;
}

// The name "@@@" matches whatever the series is called. Any other foreign name clears this curve's
// highlight, and that counts as success only when clearing (-1) was what the caller asked for. A
// hidden curve answers false and keeps the highlight it had.
bool Curve::HighlightOneDataPoint(const std::string& name, int index) {
  if (!visible || !series) return false;
  if (name == series->name || name == "@@@") {
    highlighted = index;
    return true;
  }
  highlighted = -1;
  return index == -1;
}

// A hidden curve adds nothing, so the axes scale to what is shown.
void Curve::ExamineCurveSeries(Axes* axes) {
  if (!visible || !series || !axes) return;
  for (double v : series->values) axes->Widen(v);
}

// Bars of a category fill 90 % of it, centred, each 90 % of its share, in the order the
// column curves were added.
Curve::BarPlace Curve::PlaceBars() const {
  // The slot is the number of visible column curves added before this one. Hidden curves take no
  // slot, so the remaining bars widen and close up when one is hidden.
  int count = 0, slot = 0;
  if (plot)
    for (auto& curve : plot->curves) {
      if (curve.get() == this) slot = count;
      if (curve->visible && curve->Kind() == kColumns) ++count;
    }
  // With no visible column curve, or no plot, the count would be 0 and the division below would
  // fail.
  count = std::max(count, 1);
  const Axes* axes = ChartAxes();
  const float bar = float((axes ? axes->categoryWidth : 0) * 0.9 / count);
  BarPlace place;
  // Offsets are measured from the category's centre and are symmetrical about it. With a category
  // 100 wide and two curves, bar is 45, the offsets are -22.5 and 22.5, and half is 20.25, which
  // leaves a small space between neighbours.
  place.offset = ((count - 1) * -0.5 + slot) * bar;
  place.half = float(0.9 * bar) * 0.5;
  return place;
}

// --- ZigZag ---

ZigZag::ZigZag(std::shared_ptr<Series> series, const RGBColor& colour)
    : Curve(std::move(series)), colour(colour) {}

// Markers need more than four units of plot width for each value: in a plot 400 wide, 99 values
// get markers and 100 do not. The legend icon asks the same question, so it matches the curve.
bool ZigZag::MarkersFit() const {
  return markers && series && plot && series->NumValues() < cd::Width(plot->frame) / 4;
}

// A square of 6 scaled units around the point, with one more unit on the right and bottom. At
// scale 1 a point at 50 gives 47 to 54. Drawing and hit testing share it.
LongRect ZigZag::MarkerRect(double h, double v) const {
  const double half = 6 * Scale() * 0.5;
  return cd::Sides(cd::Whole(h - half), cd::Whole(v - half), cd::Whole(h + half + 1),
                   cd::Whole(v + half + 1));
}

// The white fill hides the line beneath, so the marker looks hollow. The canvas is not tested
// here; callers must have done so.
void ZigZag::DrawMarker(const LongRect& rect) {
  MCanvas* canvas = Canvas();
  const int16_t radius = cd::Short(cd::Whole(6 * Scale() * 0.5));
  cd::SetColour(canvas, cd::kWhite);
  canvas->FillRoundRect(&rect, radius);
  cd::SetColour(canvas, colour);
  canvas->FrameRoundRect(&rect, radius);
}

void ZigZag::Draw() {
  MCanvas* canvas = Canvas();
  const Axes* axes = ChartAxes();
  if (!canvas || !axes || !series) return;
  const double s = Scale();
  cd::SetColour(canvas, colour);
  canvas->PenWidth(float(3 * s));
  // Points that fall on one column of units (more values than the plot is wide) are joined
  // by vertical segments there, which together cover their lowest to their highest: one
  // segment does, and the line in and out of the column meets its first and last point.
  struct UnitColumn {
    int32_t h = 0, first = 0, last = 0, low = 0, high = 0;
    // False only until the first finite value, which has no earlier point to be joined to.
    bool open = false;
  } column;
  // A column with a single height needs no segment. The column stays open afterwards, because its
  // last point is still needed for the line to the next one.
  auto closeColumn = [&] {
    if (column.open && column.low < column.high)
      cd::Line(canvas, column.h, column.low, column.h, column.high);
  };
  const int count = series->NumValues();
  for (int i = 0; i < count; ++i) {
    const double v = series->values[size_t(i)];
    // A gap in the data does not break the line: the next finite value is joined to the last
    // finite one before it.
    if (!std::isfinite(v)) continue;
    const int32_t h = cd::Whole(axes->CategoryCentre(i)), y = cd::Whole(axes->ValueY(v));
    if (column.open && h == column.h) {
      column.last = y;
      column.low = std::min(column.low, y);
      column.high = std::max(column.high, y);
      continue;
    }
    // The old column must be finished and joined before it is overwritten. With heights 10, 40, 20
    // at h 5 and then 30 at h 6, this draws 10 to 40 at h 5, then a line from (5, 20) to (6, 30).
    closeColumn();
    if (column.open) cd::Line(canvas, column.h, column.last, h, y);
    column = {h, y, y, y, y, true};
  }
  // The last column has no successor to close it.
  closeColumn();
  // Markers take a second pass so that they lie on top of every segment. The focus rectangle
  // belongs to this pass, so a highlight shows only where markers are drawn.
  if (MarkersFit())
    for (int i = 0; i < count; ++i) {
      const double v = series->values[size_t(i)];
      if (!std::isfinite(v)) continue;
      const LongRect marker = MarkerRect(axes->CategoryCentre(i), axes->ValueY(v));
      DrawMarker(marker);
      if (i == highlighted) canvas->DrawFocusRect(&marker);
    }
  // Colour and pen width are put back for whatever is drawn next on the shared canvas.
  cd::SetColour(canvas, cd::kBlack);
  canvas->PenWidth(float(s));
}

void ZigZag::DrawLegendIcon(LongRect* rect) {
  MCanvas* canvas = Canvas();
  if (!canvas || !rect) return;
  const double s = Scale();
  canvas->PenWidth(float(3 * s));
  cd::SetColour(canvas, colour);
  const int32_t middle = cd::Whole((double(rect->top) + rect->bottom) / 2);
  cd::Line(canvas, rect->left, middle, rect->right, middle);
  if (MarkersFit())
    DrawMarker(MarkerRect(cd::Whole((double(rect->left) + rect->right) / 2), middle));
  cd::SetColour(canvas, cd::kBlack);
  canvas->PenWidth(float(s));
}

// The area tested is the marker's, whether or not markers fit and are drawn. Where areas overlap,
// the lowest index wins.
bool ZigZag::GetHitDataPoint(LongPoint point, std::string& name, int& index) {
  const Axes* axes = ChartAxes();
  if (!axes || !series) return false;
  for (int i = 0; i < series->NumValues(); ++i) {
    const double v = series->values[size_t(i)];
    if (!std::isfinite(v)) continue;
    if (PtInRect(point, MarkerRect(axes->CategoryCentre(i), axes->ValueY(v)))) {
      name = series->name;
      index = i;
      return true;
    }
  }
  return false;
}

// --- Column ---

Column::Column(std::shared_ptr<Series> series, const RGBColor& colour)
    : Curve(std::move(series)), colour(colour) {}

// The bar spans from the value to the zero line. A negative value lies below that line, which
// turns the sides upside down, hence the normalising. Callers must have checked that the chart has
// axes.
LongRect Column::BarRect(int index, double value, const BarPlace& place) const {
  const Axes* axes = ChartAxes();
  const double x = axes->CategoryCentre(index) + place.offset;
  LongRect bar = cd::Sides(cd::Whole(x - place.half), cd::Whole(axes->ValueY(value)),
                           cd::Whole(x + place.half), axes->zeroLine);
  cd::Normalise(bar);
  return bar;
}

void Column::Draw() {
  MCanvas* canvas = Canvas();
  if (!canvas || !ChartAxes() || !series) return;
  canvas->PenWidth(float(Scale()));
  const BarPlace place = PlaceBars();
  for (int i = 0; i < series->NumValues(); ++i) {
    const double v = series->values[size_t(i)];
    if (!std::isfinite(v)) continue;
    LongRect bar = BarRect(i, v, place);
    // A negative inset widens: a bar 1 unit wide becomes 3, so crowded categories stay visible.
    if (cd::Width(bar) < 2) LongInsetRect(bar, -1, 0);
    // Outside high-quality rendering the bar reaches one unit further down, so that a value of 0
    // still shows as a thin line.
    if (!canvas->IsHQRendering()) bar.bottom = cd::Whole(bar.bottom + 1.0);
    cd::SetColour(canvas, colour);
    canvas->FillSolidRect(&bar);
    cd::SetColour(canvas, cd::kBlack);
    if (outline) canvas->FrameRect(&bar);
    if (i == highlighted) canvas->DrawFocusRect(&bar);
  }
}

void Column::DrawLegendIcon(LongRect* rect) {
  DrawSwatch(rect, colour, outline);
}

bool Column::GetHitDataPoint(LongPoint point, std::string& name, int& index) {
  if (!ChartAxes() || !series) return false;
  const BarPlace place = PlaceBars();
  for (int i = 0; i < series->NumValues(); ++i) {
    const double v = series->values[size_t(i)];
    if (!std::isfinite(v)) continue;
    LongRect bar = BarRect(i, v, place);
    // The extra unit is added here in every rendering mode, which gives a bar of no height
    // something to hit.
    bar.bottom = cd::Whole(bar.bottom + 1.0);
    if (PtInRect(point, bar)) {
      name = series->name;
      index = i;
      return true;
    }
  }
  return false;
}

// --- Stacked ---

Stacked::Stacked(const char* name, int categories)
    : Curve(std::make_shared<Series>(name)), categoryCount_(std::max(categories, 0)) {
  // The curve's own series holds the totals, one a category. They start at 0 because AddSeries
  // adds into them.
  series->values.assign(size_t(categoryCount_), 0.0);
}

// The totals take the part's values as they are now, while segments read the part again at each
// draw, so fill a part before adding it. One non-finite value leaves that category's total
// non-finite. Parts and colours grow together, so one index serves both.
void Stacked::AddSeries(std::shared_ptr<Series> part, const RGBColor& colour) {
  if (!part) return;
  for (int j = 0; j < categoryCount_; ++j) series->values[size_t(j)] += part->GetValue(j);
  parts.push_back(std::move(part));
  colours.push_back(colour);
}

// Positive parts stack up from the zero line, negative ones down from it, each segment
// from the old edge of its side to the new.
template <class Visit>
void Stacked::ForEachSegment(int category, const BarPlace& place, bool growBottom,
                             Visit visit) const {
  const Axes* axes = ChartAxes();
  const double x = axes->CategoryCentre(category) + place.offset;
  double positive = 0, negative = 0;
  // Each sign keeps its own running edge. Parts 3, -2 and 4 give segments 0 to 3, 0 to -2 and 3 to
  // 7. Reusing the previous edge makes neighbouring segments meet exactly.
  double positiveEdge = axes->zeroLine, negativeEdge = axes->zeroLine;
  for (size_t p = 0; p < parts.size(); ++p) {
    const double v = parts[p]->GetValue(category);
    if (!std::isfinite(v)) continue;
    double from, to;
    if (v >= 0) {
      positive += v;
      from = axes->ValueY(positive);
      to = positiveEdge;
      positiveEdge = from;
    } else {
      negative += v;
      from = negativeEdge;
      to = axes->ValueY(negative);
      negativeEdge = to;
    }
    LongRect segment = cd::Sides(cd::Whole(x - place.half), cd::Whole(from),
                                 cd::Whole(x + place.half), cd::Whole(to));
    cd::Normalise(segment);
    // This must follow the normalising, since only then is bottom surely the lower side.
    if (growBottom) segment.bottom = cd::Whole(segment.bottom + 1.0);
    // A visitor that returns true ends the walk over this category.
    if (visit(int(p), segment)) return;
  }
}

void Stacked::Draw() {
  MCanvas* canvas = Canvas();
  const Axes* axes = ChartAxes();
  if (!canvas || !axes) return;
  canvas->PenWidth(float(Scale()));
  const BarPlace place = PlaceBars();
  const bool grow = !canvas->IsHQRendering();
  for (int i = 0; i < categoryCount_; ++i) {
    ForEachSegment(i, place, grow, [&](int part, const LongRect& segment) {
      cd::SetColour(canvas, colours[size_t(part)]);
      canvas->FillSolidRect(&segment);
      cd::SetColour(canvas, cd::kBlack);
      canvas->FrameRect(&segment);
      return false;
    });
    // The focus rectangle runs from the zero line to the net total, which is the whole stack when
    // its parts share a sign. A total that is not finite has no place to draw one.
    const double total = series->values[size_t(i)];
    if (i != highlighted || !std::isfinite(total)) continue;
    const double x = axes->CategoryCentre(i) + place.offset;
    LongRect stack = cd::Sides(cd::Whole(x - place.half), cd::Whole(axes->ValueY(total)),
                               cd::Whole(x + place.half), axes->zeroLine);
    cd::Normalise(stack);
    if (grow) stack.bottom = cd::Whole(stack.bottom + 1.0);
    canvas->DrawFocusRect(&stack);
  }
}

void Stacked::DrawStackedLegendIcon(LongRect* rect, int part) {
  if (part >= 0 && size_t(part) < colours.size()) DrawSwatch(rect, colours[size_t(part)]);
}

// An optional centred heading is followed by one row a part. The height returned includes the gap
// after the last row: a heading and two parts, with a line height of 14 and a gap of 10, give 72.
int16_t Stacked::DrawLegend(LongRect* rect) {
  MCanvas* canvas = Canvas();
  if (!canvas || !rect) return 0;
  const double s = Scale();
  const double advance = LegendGap() + LineHeight();
  int32_t top = rect->top;
  if (!series->name.empty()) {
    const LongRect heading = cd::Sides(rect->left, top, rect->right, cd::Whole(top + 14 * s));
    const std::string_view name = cd::LabelText(series->name.c_str());
    cd::SetColour(canvas, cd::kBlack);
    cd::WriteChartText(canvas, name, heading, 'C');
    top = cd::Whole(top + advance);
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    LongRect icon = LegendIconRect(rect->left, top);
    DrawStackedLegendIcon(&icon, int(p));
    const LongRect text = LegendTextRect(icon, rect->right);
    const std::string_view name = cd::LabelText(parts[p]->name.c_str());
    cd::WriteChartText(canvas, name, text, 'L');
    top = cd::Whole(top + advance);
  }
  return cd::Short(double(top) - rect->top);
}

// The name reported is the part's, not the stack's. Segments are always grown by a unit, so a part
// of value 0 can be hit too.
bool Stacked::GetHitDataPoint(LongPoint point, std::string& name, int& index) {
  if (!ChartAxes()) return false;
  const BarPlace place = PlaceBars();
  for (int i = 0; i < categoryCount_; ++i) {
    bool hit = false;
    ForEachSegment(i, place, true, [&](int part, const LongRect& segment) {
      if (!PtInRect(point, segment)) return false;
      name = parts[size_t(part)]->name;
      index = i;
      // The assignment both records the hit for the outer loop and stops the walk.
      return hit = true;
    });
    if (hit) return true;
  }
  return false;
}

// The stack's own name gives the category's total and is tried first, so a part with the same name
// is not reached.
bool Stacked::GetSeriesDataPoint(const std::string& name, int index, double* value) {
  if (Curve::GetSeriesDataPoint(name, index, value)) return true;
  for (auto& part : parts)
    if (part->name == name) {
      *value = part->GetValue(index);
      return true;
    }
  return false;
}

// The totals, and each stack's top and bottom, which the totals alone miss when a
// category holds parts of both signs.
void Stacked::ExamineCurveSeries(Axes* axes) {
  if (!visible || !axes) return;
  for (double total : series->values) axes->Widen(total);
  for (int j = 0; j < categoryCount_; ++j) {
    // Non-finite parts are skipped as in ForEachSegment, so the range matches what is drawn. Parts
    // 5 and -2 total 3, yet the axis must reach both 5 and -2.
    double up = 0, down = 0;
    for (auto& part : parts) {
      const double v = part->GetValue(j);
      if (!std::isfinite(v)) continue;
      (v > 0 ? up : down) += v;
    }
    axes->Widen(up);
    axes->Widen(down);
  }
}

// --- Pavlova ---

Pavlova::Pavlova(std::shared_ptr<Series> series) : Curve(std::move(series)) {
  // There is one colour for each value the series holds at this moment. Draw indexes colours by
  // slice without a check, so the series must not grow after the curve is made.
  uint8_t counter = 0;
  if (this->series)
    for (int k = 0; k < this->series->NumValues(); ++k) colours.push_back(GetNextColour(counter));
}

void Pavlova::Draw() {
  MCanvas* canvas = Canvas();
  if (!canvas || !series || !plot) return;
  canvas->PenWidth(float(Scale() * 0.66));
  double total = 0;
  for (double v : series->values)
    if (std::isfinite(v)) total += v;
  // Slices of nothing, or of a sum past the doubles, have no angles.
  if (total == 0 || !std::isfinite(total)) return;
  const LongRect& area = plot->frame;
  // The shorter side of the plot sets the size. A plot of 300 by 200 gives a square of 200, which
  // is centred and then loses 6 units on the right and bottom.
  const int16_t side =
      cd::Short(std::min(cd::Width(area), cd::Whole(double(area.bottom) - area.top)));
  LongRect square = cd::Sides(area.left, area.top, cd::Whole(double(area.left) + side),
                              cd::Whole(double(area.top) + side));
  CentreRect(square, area);
  square.right = cd::Whole(square.right - 6.0);
  square.bottom = cd::Whole(square.bottom - 6.0);
  double start = 0;
  for (size_t k = 0; k < series->values.size(); ++k) {
    const double v = series->values[k];
    if (!std::isfinite(v)) continue;
    const double fraction = v / total;
    // Each slice starts where the last ended, and the fractions of a full turn add up to one.
    // Values 1 and 3 give 0 to half pi, then half pi to two pi.
    const double end = start + fraction * 2 * std::numbers::pi;
    // A zero value draws no slice but keeps its index, so later slices still match their colours
    // and legend labels.
    if (fraction != 0) {
      cd::SetColour(canvas, colours[k]);
      canvas->Segment(&square, start, end);
    }
    start = end;
  }
}

void Pavlova::DrawPieLegendIcon(LongRect* rect, int slice) {
  if (slice >= 0 && size_t(slice) < colours.size()) DrawSwatch(rect, colours[size_t(slice)]);
}

// Rows are labelled with the category names, since each slice is a category. A canvas that is not
// null implies a chart, so the chart can be read below without its own test.
int16_t Pavlova::DrawLegend(LongRect* rect) {
  MCanvas* canvas = Canvas();
  if (!canvas || !rect || !series || series->NumValues() == 0) return 0;
  const double advance = LegendGap() + LineHeight();
  int32_t top = rect->top;
  for (int k = 0; k < series->NumValues(); ++k) {
    LongRect icon = LegendIconRect(rect->left, top);
    DrawPieLegendIcon(&icon, k);
    const LongRect text = LegendTextRect(icon, rect->right);
    const std::string_view label = cd::LabelText(chart->categories->GetCategory(k));
    cd::SetColour(canvas, cd::kBlack);
    cd::WriteChartText(canvas, label, text, 'L');
    top = cd::Whole(top + advance);
  }
  return cd::Short(double(top) - rect->top);
}

// --- Watermark ---

Watermark::Watermark(double value, const RGBColor& colour)
    : Curve(nullptr), colour(colour), value(value) {}

// A horizontal line from the value axis to the plot's right edge, drawn with whatever pen width
// the canvas has at that moment.
void Watermark::Draw() {
  MCanvas* canvas = Canvas();
  const Axes* axes = ChartAxes();
  if (!canvas || !axes || !plot) return;
  cd::SetColour(canvas, colour);
  const int32_t y = cd::Whole(axes->ValueY(value));
  cd::Line(canvas, cd::Whole(axes->valueAxisPosition), y, plot->frame.right, y);
}

// --- Smooth ---

Smooth::Smooth(std::shared_ptr<Series> series, const RGBColor& colour, int window)
    : Curve(std::move(series)), colour(colour), window(std::max(window, 1)) {}

// Point i is the mean of the window ending at i, from i = window on: the first value
// never enters an average.
void Smooth::Draw() {
  MCanvas* canvas = Canvas();
  const Axes* axes = ChartAxes();
  if (!canvas || !axes || !series) return;
  canvas->PenWidth(float(2 * Scale()));
  const int count = series->NumValues();
  bool started = false;
  int32_t lastH = 0, lastV = 0;
  // With a window of 3 and five values, the points are at index 3, from values 1 to 3, and index
  // 4, from values 2 to 4. A series no longer than the window draws nothing.
  for (int i = window; i < count; ++i) {
    // A non-finite value adds nothing, but the sum is still divided by the full window: 4, a NaN
    // and 8 over a window of 3 give 4.
    double sum = 0;
    for (int k = i - window + 1; k <= i; ++k)
      if (std::isfinite(series->values[size_t(k)])) sum += series->values[size_t(k)];
    const int32_t h = cd::Whole(axes->CategoryCentre(i)), v = cd::Whole(axes->ValueY(sum / window));
    // The first mean only sets the starting point, so a line appears once the series has at least
    // two values more than the window.
    if (started) {
      cd::SetColour(canvas, colour);
      cd::Line(canvas, lastH, lastV, h, v);
    }
    started = true;
    lastH = h;
    lastV = v;
  }
  cd::SetColour(canvas, cd::kBlack);
}
