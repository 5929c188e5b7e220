// CXBorder, the frame item of forms: group boxes with or without a title, plain, sunken,
// white and rounded frames, filled backgrounds, and single and double separator lines.
// The form makes one for each frame and line item of a template and one around each
// framed (multi-line) edit field; a frame draws itself on its pane's canvas. A frame
// without a title leaves a gap in its top line for a control straddling it (a check box
// used as the group's title).
#pragma once

#include <cstdint>
#include <string>

#include "framework/views/view.h"

struct tTemplate;

class CXBorder : public CPane {
 public:
  // Styles and fills (the template's border style and option bytes).
  static constexpr uint8_t kStyleNone = 0;
  static constexpr uint8_t kStylePlain = 4;  // also 'a' and 'X'
  static constexpr uint8_t kStyleWhite = 20;
  static constexpr uint8_t kStyleSunken = 99;       // 'c'
  static constexpr uint8_t kStyleSearchField = 101;  // 'e'
  static constexpr uint8_t kFillNone = 0;
  static constexpr uint8_t kFillWhite = 20;  // also 24
  // Kinds besides the template's: a double separator line.
  static constexpr int16_t kDoubleSeparator = -1;

  void IXBorder(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry);

  void SetWidth(int16_t newWidth) { width = newWidth; }
  // A new fill repaints the whole frame.
  void SetFillPattern(uint8_t newFill);
  void SetTitle(const std::string& newTitle);
  const std::string& Title() const { return title; }

  // The outline of the rectangle, with the gap in its top line for the title or for a
  // control straddling it.
  void FrameRect(const LongRect* rect) override;
  void Draw(const LongRect& area) override;
  void GetInterior(LongRect& interior) override;
  int16_t GetFrameThickness() override { return width; }
  // Only the edge is redrawn: the panes inside draw themselves.
  void Enable() override;
  void Disable() override;
  bool YieldsClicks() override { return true; }

  uint8_t style = kStyleNone;
  uint8_t fill = kFillNone;
  std::string title;
  int16_t kind = 9;
  int16_t titlePlacement = 0;  // 0 in the top edge; 1 to 3 centred inside
  int16_t width = 1;
  uint8_t rounded = 0;  // the white fill and the search-field frame are capsules

 protected:
  // The plain rectangle outline of the canvas.
  virtual void OutlineRect(const LongRect& rect);

 private:
  void RefreshEdge();
};

// Whether pane straddles frame's top edge inside its left and right sides: a control
// used as the group's title. The frame itself and hidden panes never do.
bool Intersects_Box_Top_Edge(CPane* pane, CXBorder* frame);
