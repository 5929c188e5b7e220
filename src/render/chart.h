// Charts: a title, a value axis scaled to the data, one- or two-level category labels, a
// legend and the curves (curves.h), laid out in a rectangle and drawn on any canvas (a
// pane, the printer, a PDF page, a spool recording, a PNG bitmap). The chart also finds the
// data point under the mouse and tells its curves which one to highlight.
//
// Every maker works in one order: fill the Categories and the Series; make the chart over
// the categories and the canvas; set the scale; add curves; add a legend and show it; add
// axes unless every curve is a pie; then SetScales with the rectangle and Draw. SetScales
// runs again whenever the rectangle, the data or a curve's visibility changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"

class Categories;
class Chart;
class Curve;
class MCanvas;

class ChartElement {
 public:
  virtual ~ChartElement() = default;
  virtual void Draw() = 0;

  LongRect frame{};
};

// The area the curves draw in; owns them, in the order they were added.
class Plot : public ChartElement {
 public:
  explicit Plot(Chart* chart);
  ~Plot() override;

  void AddCurve(std::unique_ptr<Curve> curve);
  // Lines are drawn last, the first added on top; the whole inside a shadow layer.
  void Draw() override;
  // The first visible curve with a data point under the point names its series and index.
  bool GetHitDataPoint(LongPoint point, std::string& seriesName, int& index);
  // Index -1 clears every curve. A name no curve's series has highlights the index on
  // every visible curve that has a series.
  bool HighlightOneDataPoint(const std::string& seriesName, int index);
  // 0 when no curve knows the name.
  double GetSeriesValue(const char* seriesName, int index);

  Chart* chart;
  std::vector<std::unique_ptr<Curve>> curves;
  uint8_t shadow = 1;
};

// The value axis on the left, scaled to what the visible curves hold (always including 0),
// and the category labels in a band below the plot.
class Axes : public ChartElement {
 public:
  explicit Axes(Chart* chart);

  void CalcDivisionsAndScaling();
  void Draw() override;

  // Curves widen the range by each finite value they hold.
  void Widen(double value);
  // The centre of category i and the place of a value, in canvas units.
  double CategoryCentre(int index) const;
  double ValueY(double value) const;
  // False when the data overflowed the range or left no usable step: the axes are then
  // drawn without labels or grid.
  bool HasScale() const { return usableScale_; }

  Chart* chart;
  int32_t lineHeight;
  const Categories* categories;  // the chart's
  float categoryWidth = 0;
  float valueAxisPosition = 0;  // x of the value axis
  double minimum = 0, maximum = 0, step = 1.0;
  double pixelsPerUnit = 0;
  int32_t zeroLine = 0;  // y of the value 0

 private:
  void DrawValueLabels();
  void DrawCategoryLabels();

  bool usableScale_ = true;
};

// One entry a visible curve, down the chart's right edge, while room lasts.
class Legend : public ChartElement {
 public:
  Legend() = default;
  void Draw() override;

  Chart* chart = nullptr;
  uint8_t visible = 0;  // hidden until the maker shows it
  int16_t width = 90;   // not scaled
  int16_t gap = 10;     // scaled where used
};

class Chart : public ChartElement {
 public:
  // No categories are taken as none.
  Chart(const char* title, std::unique_ptr<Categories> categories, MCanvas* canvas);
  ~Chart() override;
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  // Each returns what it took, which the chart owns from then on.
  Curve* AddCurve(std::unique_ptr<Curve> curve);
  Legend* AddLegend(std::unique_ptr<Legend> legend);
  Axes* AddAxes();

  void SetScales(const LongRect* frame);
  void Draw() override;

  std::string title;
  std::unique_ptr<Categories> categories;
  std::unique_ptr<Plot> plot;
  std::unique_ptr<Legend> legend;
  std::unique_ptr<Axes> axes;
  MCanvas* canvas;  // not owned
  int32_t lineHeight = 14;
  float scale = 1.0f;  // callers set it, as to the interface's scale
  int32_t valueLabelWidth = 0;
  int16_t titleHeight = 30;
};
