// MCanvas, the drawing surface every pane carries as its second base: colours, pen width,
// the current font with its line height, and the rectangle primitives, drawn through a
// cairo context with pango for text. With no context every primitive does nothing.
// Coordinates are integer points with y growing downwards; lines and frames are offset by
// half a point so that one-point lines fall on pixel centres.
#pragma once

#include <cstdint>
#include <string>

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
  // One line of text in the rectangle, clipped to it: 'L' or 0 left, 'C', 'c' or 1 centred,
  // 'R' or -1 right, 'D' its decimal separator lined up (the template in gDecimalPointHint
  // places it, cleared after every text). A text too wide ends, or loses its middle or
  // start, in "…". A length of 1 draws the whole UTF-8 character that begins there.
  virtual void WriteText(const char* text, int16_t length, const LongRect* rect, char align);
  virtual void WriteTextP(ConstStringPtr text, const LongRect* rect, char align);
  // Text wrapped at the rectangle's width, lines broken at carriage returns too, one line
  // height apart; lines that do not fit are left out.
  virtual void TextBox(const char* text, int32_t length, const LongRect* rect, char align);
  // Sets the rectangle's bottom to its top plus the height the text wrapped in it needs.
  virtual void SizeText(const char* text, int32_t length, LongRect* rect, char align);
  // The width of length bytes of the text from offset, in points.
  virtual float XTextWidth(const char* text, int16_t offset, int16_t length);
  float XCharWidth(char c) { return XTextWidth(&c, 0, 1); }
  // Rounded up to a whole point; 0 when the canvas draws nowhere.
  virtual int32_t StringWidth(ConstStringPtr text);
  virtual void PenWidth(float width);
  // Narrows the drawing to the rectangle as well (within a cairo_save/restore pair).
  void ClipRect(const LongRect* rect);
  // A line between the points and the outline or inside of a rectangle with rounded
  // corners, in the current colour and pen width.
  virtual void DrawLine(int32_t h1, int32_t v1, int32_t h2, int32_t v2);
  virtual void FrameRoundRect(const LongRect* rect, double radius);
  virtual void FillRoundRect(const LongRect* rect, double radius);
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
  const char* GetFontName() const { return fontName_.c_str(); }
  float GetDescent() const { return descent_; }
  float GetFontLeading() const { return fontLeading_; }
  // Set whenever a new font is made: a recording writes the font before its next text.
  bool FontStateDirty() const { return fontStateDirty_; }
  void FontStateWritten() { fontStateDirty_ = false; }
  // 0: text bytes are the system encoding, not UTF-8.
  void SetTextIsUTF8(bool utf8) { textIsUTF8_ = utf8; }
  // Single-line text too wide loses its end rather than its middle or start.
  void SetEndTruncation(bool end) { endTruncation_ = end; }
  // Points added between characters; 0 for the font's own spacing.
  void SetCharacterSpacing(double spacing) { characterSpacing_ = spacing; }

  // Every requested font size is multiplied by it.
  static float platformFontScaleCorrectionFactor;

 private:
  void ComputeLineHeight();
  void EnsureFont();
  void DrawTextLine(const char* text, int16_t length, const LongRect& rect, char align);
  void DrawTextBox(const char* text, int32_t length, const LongRect& rect, char align);

  float fontSize_ = -1;
  int16_t fontStyle_ = -1;
  RGBColor fontColour_{};
  bool fontStateDirty_ = false;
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
  std::string fontName_;
  int32_t originH_ = 0;
  int32_t originV_ = 0;
  double lineOffset_ = 0.5;
  double penWidth_ = 1.0;
  bool textIsUTF8_ = true;
  bool endTruncation_ = false;
  double characterSpacing_ = 0;
};
