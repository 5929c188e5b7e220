// Marks of one line of text read back from its pixels: the runs of inked columns (the
// glyphs, or glyphs run together), the text's baseline, where its decimal point sits and
// whether it shows an ellipsis. `darkness(x, y)` answers 0 (paper) to 255 (ink).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace qs_gui {

struct InkRun {
  int left = 0, right = 0;  // columns, right inclusive
  int top = 0, bottom = 0;  // the inked rows, bottom inclusive
  double centre = 0;        // x weighted by darkness
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

using Darkness = std::function<int(int x, int y)>;

// Runs of columns holding a pixel at least half dark, left to right, within the box.
inline std::vector<InkRun> InkRuns(const Darkness& darkness, int left, int top, int right, int bottom) {
  std::vector<InkRun> runs;
  bool inRun = false;
  double weight = 0, moment = 0;
  for (int x = left; x <= right; ++x) {
    int first = -1, last = -1;
    double column = 0;
    if (x < right)
      for (int y = top; y < bottom; ++y) {
        const int d = darkness(x, y);
        column += d;
        if (d >= 128) {
          if (first < 0) first = y;
          last = y;
        }
      }
    if (first >= 0) {
      if (!inRun) {
        runs.push_back({x, x, first, last, 0});
        weight = moment = 0;
        inRun = true;
      }
      InkRun& run = runs.back();
      run.right = x;
      run.top = std::min(run.top, first);
      run.bottom = std::max(run.bottom, last);
      weight += column;
      moment += column * x;
      run.centre = moment / weight;
    } else {
      inRun = false;
    }
  }
  return runs;
}

// The row most glyphs stand on: the commonest bottom of the tall runs; -1 without any.
inline int Baseline(const std::vector<InkRun>& runs) {
  std::map<int, int> bottoms;
  for (const InkRun& run : runs)
    if (run.Height() >= 5) ++bottoms[run.bottom];
  int best = -1, count = 0;
  for (const auto& [bottom, n] : bottoms)
    if (n > count) best = bottom, count = n;
  return best;
}

// A dot on the baseline: a point or one of an ellipsis's dots (a comma reaches below it).
inline bool IsDot(const InkRun& run, int baseline) {
  return run.Width() <= 3 && run.Height() <= 3 && run.bottom >= baseline - 1 && run.bottom <= baseline + 1 &&
         run.top >= baseline - 3;
}

// The x of the line's decimal point, the rightmost dot on its baseline; -1 without one.
inline double DecimalPointX(const Darkness& darkness, int left, int top, int right, int bottom) {
  const std::vector<InkRun> runs = InkRuns(darkness, left, top, right, bottom);
  const int baseline = Baseline(runs);
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    if (baseline >= 0 && IsDot(*run, baseline) && run->bottom <= baseline) return run->centre;
  return -1;
}

// Whether three marks in a row are an ellipsis's dots, evenly spaced on the baseline.
inline bool ShowsEllipsis(const Darkness& darkness, int left, int top, int right, int bottom) {
  const std::vector<InkRun> runs = InkRuns(darkness, left, top, right, bottom);
  const int baseline = Baseline(runs);
  if (baseline < 0) return false;
  for (size_t n = 0; n + 2 < runs.size(); ++n) {
    const InkRun &a = runs[n], &b = runs[n + 1], &c = runs[n + 2];
    if (!IsDot(a, baseline) || !IsDot(b, baseline) || !IsDot(c, baseline)) continue;
    const double first = b.centre - a.centre, second = c.centre - b.centre;
    if (first >= 2 && first <= 6 && std::abs(first - second) <= 1) return true;
  }
  return false;
}

}  // namespace qs_gui
