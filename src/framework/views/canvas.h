// MCanvas, the drawing surface every pane carries as its second base: colours, pen width,
// the current font with its line height, and the rectangle primitives, drawn through a
// cairo context with pango for text. With no context every primitive does nothing.
// Coordinates are integer points with y growing downwards; lines and frames are offset by
// half a point so that one-point lines fall on pixel centres.
#pragma once

#include <cstdint>

#include "foundation/geometry.h"
#include "platform/cursor.h"  // RGBColor
#include "platform/mactypes.h"

typedef struct _cairo cairo_t;
typedef struct _PangoFontDescription PangoFontDescription;

// The desktop's interface font family; the system font is it at 11 and 12 points.
extern const char* gSystemFontName;

class MCanvas {
 public:
  MCanvas();
  virtual ~MCanvas();

  // Family name, size in points, style bits (1 bold, 2 italic, 4 underline).
  virtual void CanvasCreateFont(const char* name, float size, int16_t style);
  virtual void CanvasCreateFont(ConstStringPtr name, float size, int16_t style);
  // A classic font family number; the system font for a number no family has.
  virtual void CanvasCreateFont(int family, float size, int16_t style);
  virtual void SetForeColor(const RGBColor* colour, float alpha);
  virtual void GetForeColor(RGBColor* colour);
  virtual void SetBackColor(const RGBColor* colour);
  virtual void GetBackColor(RGBColor* colour);
  virtual void DrawFocusRect(const LongRect* rect);
  virtual void FillSolidRect(const LongRect* rect);
  virtual void FrameRect(const LongRect* rect);
  virtual void EraseRect(const LongRect* rect);
  // One line of text in the rectangle, clipped to it: 'L' or 0 left, 'C' or 1 centred,
  // 'R' or -1 right, 'D' its decimal point where the amount format's decimals begin.
  virtual void WriteText(const char* text, int16_t length, const LongRect* rect, char align);
  // Text wrapped at the rectangle's width, lines broken at carriage returns too, clipped
  // to the rectangle; aligned as WriteText.
  virtual void TextBox(const char* text, int32_t length, const LongRect* rect, char align);
  // The height of the text wrapped at the width in the current font (the system font
  // at 11 points without one); 0 for no text.
  double MeasureTextHeight(const char* text, int32_t length, double width);
  virtual void PenWidth(float width);
  // Narrows the drawing to the rectangle as well (within a cairo_save/restore pair).
  void ClipRect(const LongRect* rect);
  // A line between the points and the outline or inside of a rectangle with rounded
  // corners, in the current colour and pen width.
  virtual void DrawLine(int32_t h1, int32_t v1, int32_t h2, int32_t v2);
  virtual void FrameRoundRect(const LongRect* rect, double radius);
  virtual void FillRoundRect(const LongRect* rect, double radius);
  // The width of the text in the current font, in points; measured with or without a context.
  virtual int32_t TextWidth(const char* text, int16_t length);
  // List panes count the font's own leading in the line height.
  virtual bool UsesFontLeading() { return false; }

  // Colours, font name, size and style, pen width and origin back to their defaults; the
  // context and the font stay.
  void Reset();
  // Releases the current font without ending the canvas.
  void DestroyCanvas();
  bool IsHQRendering() const { return context_ != nullptr; }
  cairo_t* GetContext() const { return context_; }
  void SetContext(cairo_t* context) { context_ = context; }
  void SetOrigin(int32_t h, int32_t v);

  float GetPenWidth() const { return penWidth_; }
  uint16_t GetLeading() const { return extraLineSpacing_; }
  void SetLeading(uint16_t leading) { extraLineSpacing_ = leading; }
  // Ascent + descent (+ the font's leading for list panes) + the extra line spacing,
  // rounded; 14 when that comes to 0.
  int16_t GetLineHeight();
  double GetAscent() const { return ascent_; }
  float GetFontSize() const { return fontSize_; }
  int16_t GetFontStyle() const { return fontStyle_; }
  const char* GetFontName() const { return fontName_; }

 private:
  void ComputeLineHeight();

  float fontSize_ = -1;
  int16_t fontStyle_ = -1;
  RGBColor fontColour_{};
  int16_t lineHeight_ = 0;
  double ascent_ = 0;
  uint16_t extraLineSpacing_ = 2;
  uint16_t previousExtraLineSpacing_ = 2;
  float descent_ = 0;
  float fontLeading_ = 0;
  cairo_t* context_ = nullptr;
  PangoFontDescription* font_ = nullptr;
  double fore_[4] = {0, 0, 0, 1};
  double back_[4] = {1, 1, 1, 1};
  char fontName_[65] = {};
  int32_t originH_ = 0;
  int32_t originV_ = 0;
  double lineOffset_ = 0.5;
  double penWidth_ = 1.0;
};
