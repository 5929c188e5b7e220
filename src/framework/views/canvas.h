// MCanvas, the drawing surface every pane and output device carries as its second base:
// colours, pen and line style, the current font with its line height, and the primitives.
// A canvas draws into a cairo context (a pane's, a PDF file's it made itself, or a bitmap's
// for PNG), or records: while an XML writer is set every primitive becomes one element of a
// spool page and nothing is drawn. With neither every primitive does nothing.
// Coordinates are integer points with y growing downwards; lines and frames are offset by
// half a point so that one-point lines fall on pixel centres.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/geometry.h"
#include "platform/cursor.h"  // RGBColor
#include "platform/mactypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;
class CFileSpec;
class PNGImage;
class XMLWriter;

struct FloatPoint {
  float h = 0;
  float v = 0;
};

// The desktop's interface font family; the system font is it at 11 and 12 points.
extern const char* gSystemFontName;
// The creator entry of the PDF files canvases write; the program adds its version at start.
extern std::string gPDFCreator;


// Red, green and blue equal at the 8-bit precision colours are drawn with.
bool SameColour(const RGBColor& a, const RGBColor& b);

class MCanvas {
 public:
  MCanvas();
  virtual ~MCanvas();

  // Family name, size in points, style bits (1 bold, 2 italic, 4 underline).
  virtual void CanvasCreateFont(const char* name, float size, int16_t style);
  virtual void CanvasCreateFont(ConstStringPtr name, float size, int16_t style);
  // A classic font family number; the system font for a number no family has.
  virtual void CanvasCreateFont(int family, float size, int16_t style);
  virtual void ClipRect(const LongRect* rect);  // does nothing here; panes clip their context
  virtual void SetOrigin(int32_t h, int32_t v);
  virtual void EndPath();
  virtual void SetForeColor(const RGBColor* colour, float alpha);
  virtual void GetForeColor(RGBColor* colour);
  virtual void SetBackColor(const RGBColor* colour);
  virtual void GetBackColor(RGBColor* colour);
  virtual void DrawFocusRect(const LongRect* rect);
  virtual void FillSolidRect(const LongRect* rect);
  virtual void FrameRect(const LongRect* rect);
  virtual void EraseRect(const LongRect* rect);
  // Corners are quarter circles of the radius; radius 0 is a plain rectangle.
  virtual void FillRoundRect(const LongRect* rect, int16_t radius);
  virtual void FrameRoundRect(const LongRect* rect, int16_t radius);
  virtual void MoveTo(int32_t h, int32_t v);
  virtual void LineTo(int32_t h, int32_t v);  // strokes at once
  // From a to b, with an arrow head at b and one at a as flagged.
  virtual void DrawLine(LongPoint a, LongPoint b, uint8_t arrowAtB = 0, uint8_t arrowAtA = 0);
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
  // The circle inside the rectangle's square from the start angle to the finish angle
  // (radians, clockwise on the page), filled, then outlined in black.
  virtual void Segment(const LongRect* rect, double start, double finish);
  virtual void PenWidth(float width);
  // Cap 0 butt, 1 round, 2 square; join 0 mitre, 1 round, 2 bevel.
  virtual void SetLineStyle(uint8_t dotted, uint8_t dashed, int16_t cap, int16_t join);
  // Image data (PDF, PNG, JPEG, GIF ...) stretched into the rectangle at the fore colour's
  // alpha; with no data the image in the cache. An empty cache receives the decoded image.
  virtual void DrawImage(Handle data, const LongRect* rect, int page, PNGImage** cache,
                         uint8_t noInterpolation);
  virtual void DrawPicture(Handle picture, const LongRect* rect, int page);
  // Drawn only, never recorded; highlighted or tinted within the image's own shape.
  virtual void DrawPNG(PNGImage* image, const LongRect* rect, float alpha, uint8_t highlight,
                       const RGBColor* tint, float tintAlpha);
  virtual int32_t GetVerticalClipOffset() { return 0; }
  // What is drawn between these casts a shadow offset by (h, v), v upwards, blurred.
  void BeginShadowLayer(float h, float v, float blur, const LongRect* area);
  void EndShadowLayer();
  // Fills an arrow head at `to`; tip receives where the line to it should end.
  void ArrowHead(LongPoint from, LongPoint to, FloatPoint* tip);
  // List panes count the font's own leading in the line height.
  virtual bool UsesFontLeading() { return false; }

  // Colours, font name, size and style, pen width and origin back to their defaults; the
  // context and the font stay.
  void Reset();
  // Releases the current font without ending the canvas.
  void DestroyCanvas();
  bool IsHQRendering() const { return context_ != nullptr || writer_ != nullptr; }
  bool IsRecording() const { return writer_ != nullptr; }
  cairo_t* GetContext() const { return context_; }
  void SetContext(cairo_t* context) { context_ = context; }

  // Recording: the canvas owns the writer until EndSpool. Pages are numbered on across runs.
  void BeginSpool(const LongRect* paper, const LongRect* page, XMLWriter* writer);
  void BeginPage();
  void EndPage();
  // Ends a recording or a PDF file; false when the PDF could not be written whole, and
  // then the file at the path is what it was before.
  bool EndSpool();
  // A PDF file of the paper's size, the page's origin placed at its place on the paper and
  // scaled. It is written beside the file under a private name and replaces it only when
  // EndSpool finds it whole. False when no output began.
  bool BeginPDFSpool(const LongRect* paper, const LongRect* page, float scale, CFileSpec* file);
  // A stopped run: the PDF written so far is thrown away and the file stays as it was.
  void AbandonSpool();
  // Renders into a white colour bitmap of the page (its origin at the page's top left);
  // false when no bitmap can be made.
  bool BeginPNGSpool(const LongRect* page);
  // Writes the bitmap as a PNG file at the path, beside it first and renamed over it once
  // whole; false when it could not be written (the file at the path stays as it was).
  bool EndPNGSpool(const char* path);
  // The writer of a recording, lent; null when not recording.
  XMLWriter* SpoolWriter() const { return writer_; }
  // A canvas over a bitmap of the size, colour or (0) 8-bit grey without anti-aliasing,
  // y down from the top-left corner; the caller deletes it.
  static MCanvas* CreatePNGRenderingCanvas(int32_t width, int32_t height, uint8_t colour);
  // The bitmap as PNG data in a new handle (null when it cannot be made); the bitmap goes.
  Handle EndPNGRenderingToHandle();

  // Framed rectangles one point smaller and fills without the line offset (grid panes).
  uint8_t exactPixelFrames = 0;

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
  // Set when a font is made while recording: the font is written before the next text.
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

  struct PDFOutput;  // the PDF file being written (canvas.cpp)

 protected:
  // Narrows the context's drawing to the rectangle (panes keep it within save/restore).
  void ClipContext(const LongRect* rect);
  // Writes the text element instead of drawing while recording; false when not recording.
  bool RecordText(const char* text, int16_t length, const LongRect* rect, char align);
  bool RecordWrappedText(const char* text, int32_t length, const LongRect* rect, char align);

 private:
  void ComputeLineHeight();
  void ApplyPen(bool withLineStyle);
  void RecordRect(const LongRect* r);
  void RecordColourState(const char* name, uint32_t value);
  void RecordFontState();
  void StrokeRoundRect(const LongRect* r, int16_t radius, bool fill);
  void ArrowHeadAt(double fromH, double fromV, double toH, double toV, double* tipH,
                   double* tipV);
  void DrawSurface(cairo_surface_t* surface, double x, double y, double w, double h,
                   double alpha, bool smooth);
  void EndPDF(bool keep);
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

  XMLWriter* writer_ = nullptr;  // owned
  int32_t pageCounter_ = 0;
  uint32_t recordedFore_ = 0;         // 0xAARRGGBB
  uint32_t recordedBack_ = 0xFFFFFF;  // 0x00RRGGBB
  uint8_t dotted_ = 0, dashed_ = 0;
  int16_t cap_ = 0, join_ = 0;
  bool ownsContext_ = false;       // a PDF or bitmap context made here
  cairo_surface_t* surface_ = nullptr;  // the PDF or bitmap surface made here
  uint8_t colourBitmap_ = 1;
  uint8_t pdfMode_ = 0;
  LongRect pdfPaper_{}, pdfPage_{};
  float pdfScale_ = 1;
  PDFOutput* pdf_ = nullptr;
  bool pdfWritten_ = false;
  struct ShadowLayer;
  ShadowLayer* shadows_ = nullptr;
  bool textIsUTF8_ = true;
  bool endTruncation_ = false;
  double characterSpacing_ = 0;
};
