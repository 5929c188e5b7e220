// The button items of forms, panes over a native button whose clicks reach the form as
// the item's message. CXButton is made as a push button, check box or radio button (the
// check box, radio button and popup classes build on it); CXOButton is the push button of
// templates, which sizes itself from its rectangle and font, may be the default button and
// may show an emoji title or an icon chosen by number. Both keep the key equivalent the
// form assigns and show it on the button while the user holds the modifier keys.
#pragma once

#include <cstdint>
#include <string>

#include "framework/views/control.h"
#include "framework/forms/form.h"

struct tTemplate;

// Native kinds of CXButton; CXOButton keeps its size class there instead (0 or 33).
enum : int16_t {
  kPushButtonKind = 0,
  kCheckBoxKind = 1,
  kRadioButtonKind = 2,
  kSmallCheckBoxKind = 2480,
  kSmallPushButtonKind = 33,  // a small push button shows no key equivalent
};

// The text the buttons show for their key equivalent: the modifiers as this desktop
// names them ("Shift+Ctrl+K"), or for a digit on a form that takes plain digits "7 key".
std::string KeyEquivalentDisplay(char key, bool plainDigit);

class CXButton : public CButton, public MFormButton {
 public:
  // Builds the button of the template item (its rectangle grown as the kind needs) in the
  // enclosure; the command is the item's message.
  void IXButton(CView* enclosure, CBureaucrat* supervisor, const tTemplate& item, int16_t itemNumber,
                int16_t nativeKind);
  // The second stage: visibility, enabling, size and font from the item.
  virtual void IXButtonX(const tTemplate& item);
  virtual void Highlight(bool on);
  // With press and the button enabled, the button is clicked as if by the user.
  virtual void QuasiHit(bool highlight, bool press, bool key);
  virtual char TitleKey() { return keyEquivalent; }

  void SetValue(int32_t value) override;
  // A title that differs only in letter case leaves the button alone; a title without the
  // key equivalent's letter loses the key equivalent.
  void SetTitle(ConstStringPtr title) override;
  void AdjustCursor(const LongPoint& point) override;
  void Draw(const LongRect&) override {}
  void DoClick(const LongPoint&, CMachineEvent*) override {}

  // MFormButton
  void QuasiHit(bool fromKey, bool hit, int16_t part) override;
  void DisplayKeyEquivs(bool on, bool plainDigitKeys) override;
  void SetKeyEquivalent(char key) override;
  void SetPlainKey(bool plain) override;
  char KeyEquivalent() override { return keyEquivalent; }
  void SetDefaultMark(bool on) override;

  int16_t sizeClass = 0;
  int16_t fontSize = 0;
  int16_t style = 0;
  int16_t buttonKind = kPushButtonKind;
  char keyEquivalent = 0;
  std::string savedTitle;
  bool showingKey = false;

 protected:
  // The title a template item gives its button: the title, or the text when it has none.
  static std::string ItemTitle(const tTemplate& item);
  // The native control gets its size and radio set before it joins the window.
  platform::NativeView* MakeNativeView(const platform::NRect& frame) override;
  int8_t nativeSize_ = 0;
  const void* radioSet_ = nullptr;
  // Makes the pane and its native control over the rectangle (in the enclosure).
  void MakeNative(CView* enclosure, CBureaucrat* supervisor, const LongRect& rect,
                  const tTemplate& item, int16_t itemNumber, platform::ControlKind nativeKind);
};

class CXOButton : public CXButton {
 public:
  void IXOButton(CView* enclosure, CBureaucrat* supervisor, const tTemplate& item,
                 int16_t itemNumber);
  // Emoji titles for some numbers, else the given title and the image named by the number.
  void SetPushButtonIcon(int16_t icon, ConstStringPtr title);
  // GTK's push button has no margin outside what it draws: its frame is the item's.
  void AdjustControlRectForPlatform(LongRect&) override {}
  void UnAdjustControlRectForPlatform(LongRect&) override {}
  void Draw(const LongRect&) override {}

  uint8_t isDefault = 0;
  // The image shown, by name; empty for none. Shown alone means without the title.
  std::string imageName;
  bool imageAlone = false;
  bool imageScaled = true;
};
