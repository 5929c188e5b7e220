// CXStaticText, the text item of forms: a label, a value shown read-only, or clickable
// text. It keeps its own copy of the text (UTF-8, carriage returns between lines) and
// draws it on the pane's canvas; numbers and dates are written and read through the
// number formatter in the item's format. The edit field derives from it and keeps its
// text in a native view instead.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "framework/views/panorama.h"

struct tTemplate;

// The ten colours of texts and list rows, by colour index.
extern const RGBColor userColours[10];

class CXStaticText : public CPanorama, public MFormField {
 public:
  void IXStaticText(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                    int16_t item);
  void Dispose() override;

  int32_t GetVerticalClipOffset() override { return int32_t(vScale) * position.v; }
  virtual bool GetCString(char* buffer, size_t size);
  virtual bool GetPString(StringPtr buffer, size_t size);
  virtual size_t GetTextLength() { return text_.size(); }
  virtual void SetTextHandle(Handle text);
  // False, and nothing done, when the text is unchanged.
  virtual bool SetTextPtr(const char* bytes, size_t length);
  virtual Handle GetTextHandle();
  void Reformat() override;
  virtual void AdjustBounds();
  // Line n from 1 up to its carriage return: a last line without one reads as empty.
  virtual void GetLineOfText(int32_t n, char* buffer, size_t& length);
  virtual std::string GetString();
  virtual void SetFontSpec(const char* name, int16_t style, float size);
  virtual void SetFontSpec(ConstStringPtr name, int16_t style, float size);

  bool SetTextString(ConstStringPtr text);
  bool SetCString(const char* text);
  bool SetString(const std::string& text) { return SetTextPtr(text.data(), text.size()); }
  void SetTextAndRedraw(ConstStringPtr text);

  // Numbers and dates in the item's format.
  void SetLong(int32_t value) override;
  void SetFloat(double value) override;
  void SetDate(int32_t date) override;
  int32_t GetDate() override;
  double GetFloat() override;
  int32_t GetLong() override;

  void Draw(const LongRect& area) override;
  void ResizeFrame(const LongRect& delta) override;
  void Enable() override;
  void Disable() override;
  // Drawn grey while its window is inactive: redrawn as the window changes.
  void Activate() override;
  void Deactivate() override;
  bool IsEnabled() override { return enabled && visible; }
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  bool YieldsClicks() override { return true; }
  void UserChangeFontStyle(const char* fontName, int16_t style, int16_t size) override;
  void Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) override;
  void ScrollToSelection() override { End(true); }
  void SetBounds(const LongRect& bounds) override;

  // MFormField
  std::string FieldText() override { return GetString(); }
  void SetFieldText(const std::string& text) override { SetString(text); }

  char fontName[64] = {};  // P-string of at most 63 bytes
  int16_t fontStyle = 0;
  float fontSize = 0;
  int32_t itemNumber = 0;
  int16_t fieldType = 0;
  int16_t formatNumber = 0;
  int16_t colourIndex = 0;
  uint8_t transparent = 0;
  char alignment = 'L';
  uint8_t singleLine = 0;
  uint8_t eraseBackground = 0;
  int16_t indent = 0;

  // The format number of a template's number format: below 20 it less 1, else none.
  static int16_t FormatOfTemplate(uint8_t format) { return format < 20 ? int16_t(format) - 1 : -1; }
  // The number of a text in a format (format 1 without one); not-a-number when unreadable.
  static double ReadNumber(const std::string& text, int16_t format);

 protected:
  // The item's number format, or 1 without one.
  int16_t ReadingFormat() const { return formatNumber >= 0 ? formatNumber : 1; }

 private:
  std::string text_;
  bool hasText_ = false;
};

