// The border objects panes carry. CPaneBorder marks the keyboard focus of a pane that has
// it (multi-line edit fields, lists): its sides, pen, shadow, rounding, pattern and margin
// say how far round the pane the focus ring reaches; the ring itself is the platform's.
// CHackedBorder is the border of a record list, drawn without its bottom 2 pixels.
#pragma once

#include <cstdint>

#include "framework/views/control.h"

// Which sides and which style a pane border has; sides combine by addition.
enum : int32_t {
  kBorderLeft = 1,
  kBorderTop = 2,
  kBorderRight = 4,
  kBorderBottom = 8,
  kBorderAllSides = 15,
  kBorderFrame = 16,
  kBorderRounded = 32,
};

class CPaneBorder : public CObject {
 public:
  // The defaults (pen 2 by 2, rounding 2 by 2, pattern 1, one pixel of margin all round,
  // no shadow), then the flags.
  void IPaneBorder(int32_t flags);

  virtual void SetPattern(uint8_t newPattern) { pattern = newPattern; }
  virtual uint8_t GetPattern() { return pattern; }
  // Any flags other than all four sides turn the shadow off.
  virtual void SetBorderFlags(int32_t newFlags);
  virtual int32_t GetBorderFlags() { return flags; }
  virtual void SetPenSize(int16_t h, int16_t v);
  virtual void GetPenSize(int16_t& h, int16_t& v);
  // All four sides with a shadow between the two points.
  virtual void SetShadow(int16_t h1, int16_t v1, int16_t h2, int16_t v2);
  virtual void GetShadow(int16_t& h1, int16_t& v1, int16_t& h2, int16_t& v2);
  // Rounded corners (which ends a shadow).
  virtual void SetRounding(int16_t h, int16_t v);
  virtual void GetRounding(int16_t& h, int16_t& v);
  virtual void SetMargin(const LongRect& newMargin) { margin = newMargin; }
  virtual void GetMargin(LongRect& out) { out = margin; }
  // The area the border takes round the rectangle: the margin, then the sides.
  virtual void CalcBorderRect(LongRect& rect);
  // Works the area out and draws nothing: the focus ring is the platform's.
  virtual void DrawBorder(const LongRect& rect);

  int32_t flags = 0;
  int32_t penV = 2, penH = 2;
  int32_t shadow1V = 2, shadow1H = 2;
  int32_t shadow2V = 0, shadow2H = 0;
  uint8_t shadowOn = 0;
  int32_t roundingV = 2, roundingH = 2;
  uint8_t pattern = 1;
  LongRect margin{-1, -1, 1, 1};  // added side by side: one pixel out all round
};

// A record list's border: the bottom 2 pixels are left to the list.
class CHackedBorder : public CBorder {
 public:
  void Draw(const LongRect& area) override;
};
