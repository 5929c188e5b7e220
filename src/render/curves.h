// The curves of a chart (chart.h): each draws one series (stacked columns several) in its
// manner, gives its legend entry, finds the data point under the mouse and highlights one.
// Curves share their series: a series lives while a curve or its maker holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"
#include "platform/cursor.h"  // RGBColor

class Axes;
class Chart;
class MCanvas;
class Plot;
class Series;

class Curve {
 public:
  // Kind codes: columns and stacked columns share a category's width between them.
  static constexpr int16_t kColumns = 0, kLine = 1, kPie = 2, kReferenceLine = 3,
                           kMovingAverage = 4;

  explicit Curve(std::shared_ptr<Series> series);
  virtual ~Curve();
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;

  virtual int16_t Kind() const = 0;
  virtual void Draw() = 0;
  virtual void DrawLegendIcon(LongRect* rect) = 0;
  // The icon and the series' name; answers the height it used.
  virtual int16_t DrawLegend(LongRect* rect);
  virtual bool GetHitDataPoint(LongPoint point, std::string& name, int& index) = 0;
  virtual bool GetSeriesDataPoint(const std::string& name, int index, double* value);
  // "@@@" matches any series.
  virtual bool HighlightOneDataPoint(const std::string& name, int index);
  virtual void ExamineCurveSeries(Axes* axes);

  Chart* chart = nullptr;
  Plot* plot = nullptr;
  uint8_t visible = 1;
  std::shared_ptr<Series> series;
  int32_t highlighted = -1;

 protected:
  MCanvas* Canvas() const;
  double Scale() const;
  Axes* ChartAxes() const;
  double LegendGap() const;  // scaled
  int32_t LineHeight() const;
  // The text rectangle beside a legend icon.
  LongRect LegendTextRect(const LongRect& icon, int32_t right) const;
  LongRect LegendIconRect(int32_t left, int32_t top) const;
  // A legend icon filled with the colour, framed in black unless asked not to be.
  void DrawSwatch(const LongRect* rect, const RGBColor& colour, bool framed = true);
  // Answer of the kinds that take no room in the legend: minus the gap.
  int16_t NoLegendRoom() const;
  // The place of this curve's bars among the visible column curves of the plot.
  struct BarPlace {
    double offset = 0;
    double half = 0;
  };
  BarPlace PlaceBars() const;
};

// A line through the finite values, with point markers when there is room for them.
class ZigZag : public Curve {
 public:
  ZigZag(std::shared_ptr<Series> series, const RGBColor& colour);
  int16_t Kind() const override { return kLine; }
  void Draw() override;
  void DrawLegendIcon(LongRect* rect) override;
  bool GetHitDataPoint(LongPoint point, std::string& name, int& index) override;

  RGBColor colour;
  uint8_t markers = 1;

 private:
  bool MarkersFit() const;
  LongRect MarkerRect(double h, double v) const;
  void DrawMarker(const LongRect& rect);
};

// Bars side by side with the other column curves of the plot.
class Column : public Curve {
 public:
  Column(std::shared_ptr<Series> series, const RGBColor& colour);
  int16_t Kind() const override { return kColumns; }
  void Draw() override;
  void DrawLegendIcon(LongRect* rect) override;
  bool GetHitDataPoint(LongPoint point, std::string& name, int& index) override;

  RGBColor colour;
  uint8_t outline = 1;

 private:
  LongRect BarRect(int index, double value, const BarPlace& place) const;
};

// Stacked columns: positive parts stack up from 0, negative ones down. The curve's own
// series holds the totals, named by the curve.
class Stacked : public Curve {
 public:
  // A negative number of categories holds none.
  Stacked(const char* name, int categories);
  // Adds the part's values to the totals; parts are added before the chart is laid out.
  void AddSeries(std::shared_ptr<Series> part, const RGBColor& colour);
  int16_t Kind() const override { return kColumns; }
  void Draw() override;
  void DrawLegendIcon(LongRect*) override {}
  int16_t DrawLegend(LongRect* rect) override;
  bool GetHitDataPoint(LongPoint point, std::string& name, int& index) override;
  bool GetSeriesDataPoint(const std::string& name, int index, double* value) override;
  void ExamineCurveSeries(Axes* axes) override;
  virtual void DrawStackedLegendIcon(LongRect* rect, int part);

  std::vector<RGBColor> colours;
  std::vector<std::shared_ptr<Series>> parts;

 private:
  // Calls visit with each part's rectangle of category i (part index, rectangle), in
  // stacking order; bottoms grown by one as asked.
  template <class Visit>
  void ForEachSegment(int category, const BarPlace& place, bool growBottom, Visit visit) const;
  int categoryCount_;
};

// A pie of the finite values, coloured from the series-colour sequence.
class Pavlova : public Curve {
 public:
  explicit Pavlova(std::shared_ptr<Series> series);
  int16_t Kind() const override { return kPie; }
  void Draw() override;
  void DrawLegendIcon(LongRect*) override {}
  // One entry a value, named by the chart's category.
  int16_t DrawLegend(LongRect* rect) override;
  bool GetHitDataPoint(LongPoint, std::string&, int&) override { return false; }
  virtual void DrawPieLegendIcon(LongRect* rect, int slice);

  std::vector<RGBColor> colours;  // one a value, fixed when made
};

// A horizontal reference line at a value; it does not widen the axes.
class Watermark : public Curve {
 public:
  Watermark(double value, const RGBColor& colour);
  int16_t Kind() const override { return kReferenceLine; }
  void Draw() override;
  void DrawLegendIcon(LongRect*) override {}
  int16_t DrawLegend(LongRect*) override { return NoLegendRoom(); }
  bool GetHitDataPoint(LongPoint, std::string&, int&) override { return false; }

  RGBColor colour;
  double value;
};

// A moving average over a window of values.
class Smooth : public Curve {
 public:
  // A window below 1 averages single values.
  Smooth(std::shared_ptr<Series> series, const RGBColor& colour, int window);
  int16_t Kind() const override { return kMovingAverage; }
  void Draw() override;
  void DrawLegendIcon(LongRect*) override {}
  int16_t DrawLegend(LongRect*) override { return NoLegendRoom(); }
  bool GetHitDataPoint(LongPoint, std::string&, int&) override { return false; }

  RGBColor colour;
  int32_t window;
};
