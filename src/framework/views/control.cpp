// Borders, bevel borders, controls over native controls, and buttons.
#include "framework/views/control.h"

#include <string>

#include "foundation/text/pstring.h"
#include "framework/bridges/qscontrols.h"

// ---- borders ----

void CBorder::IBorder(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                      int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  IPane(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
  thickness = 1;
  shadow = 0;
}

// The shadow takes room at the bottom and right only. With the thickness of 1 and shadow of 0 set
// by IBorder, a frame of 0, 0 to 100, 50 leaves 1, 1 to 99, 49.
void CBorder::GetInterior(LongRect& r) {
  r = frame;
  r.top += thickness;
  r.left += thickness;
  r.bottom -= thickness + shadow;
  r.right -= thickness + shadow;
}

void CBorder::Draw(const LongRect&) {
  if (thickness <= 0) return;
  static const RGBColor kLightGrey{49152, 49152, 49152};
  LongRect r = frame;
  if (thickness == 1) {
    PenWidth(1);
    SetForeColor(&kLightGrey, 1);
    // The stroke is centred half a pixel in: the far edges come in by one to stay inside.
    if (IsHQRendering()) {
      r.bottom -= 1;
      r.right -= 1;
    }
  } else {
    // The inset is 1 for every thickness above 1, so a 100 by 50 frame is stroked as 98 by 48.
    LongInsetRect(r, 1, 1);
    BlackPen();
    SetForeColor(&kLightGrey, 1);
  }
  FrameRect(&r);
  BlackPen();
}

void CBevelBorder::Draw(const LongRect&) {
  SetWhiteBackground();
  LongRect r = frame;
  // Only the inside is erased; a band 2 wide along each edge is left untouched.
  LongInsetRect(r, 2, 2);
  EraseRect(&r);
}

// ---- controls ----

void CControl::IControl(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                        int32_t vLoc, uint8_t hSize, uint8_t vSize, platform::ControlKind newKind,
                        int16_t item) {
  // MakeNativeView reads both the kind and the item number, so they are stored before IPane sets
  // up the pane.
  kind = newKind;
  itemNumber = item;
  IPane(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
}

platform::NativeView* CControl::MakeNativeView(const platform::NRect& rect) {
  auto* control = new platform::NativeControl(rect, kind);
  control->tag = itemNumber;
  return control;
}

platform::ViewClient* CControl::MakeViewBridge() {
  // The native view decides first: when it is null or not a NativeControl, the pane's own bridge
  // is used and the kind is not consulted.
  if (!dynamic_cast<platform::NativeControl*>(nativeView)) return CPane::MakeViewBridge();
  switch (kind) {
    case platform::ControlKind::TabView: return new QSTabView(this);
    case platform::ControlKind::PopUp: return new QSPopUpButton(this);
    case platform::ControlKind::Slider: return new QSSlider(this);
    case platform::ControlKind::Progress: return new QSProgressIndicator(this);
    // Kinds without a case of their own are bridged as buttons.
    default: return new QSButton(this);
  }
}

// Null both when there is no native view and when the view is of another type, so callers test the
// result before using it.
platform::NativeControl* CControl::NativeControlView() const {
  return dynamic_cast<platform::NativeControl*>(nativeView);
}

// The value lives in the native control alone: without one, a value set is dropped and GetValue
// returns 0.
void CControl::SetValue(int32_t value) {
  if (auto* control = NativeControlView()) control->SetState(value);
}

int32_t CControl::GetValue() {
  auto* control = NativeControlView();
  return control ? control->State() : 0;
}

void CControl::SetMaxValue(int32_t) {
  Prepare();
  Refresh();
}

void CControl::SetMinValue(int32_t) {
  Prepare();
  Refresh();
}

void CControl::SetTitle(ConstStringPtr newTitle) {
  if (auto* control = NativeControlView()) {
    // The first byte is the length, so the text starts one byte in and needs no terminator. The
    // title must not be null once a native control exists.
    control->SetTitle(std::string(reinterpret_cast<const char*>(newTitle) + 1, newTitle[0]));
    Refresh();
  }
}

void CControl::SetTitleString(const char* text) {
  Str255 title;
  CopyCtoPstr(text, title, 255);
  SetTitle(title);
}

void CControl::GetTitle(StringPtr out) {
  auto* control = NativeControlView();
  // The limit of 255 is the most a length byte can count, so the caller's buffer needs 256 bytes.
  // Without a native control the title comes back empty.
  CopyCtoPstr(control ? control->Title().c_str() : "", out, 255);
}

void CControl::Activate() {
  active = 1;
  if (auto* control = NativeControlView()) control->SetEnabled(true);
}

void CControl::Deactivate() {
  active = 0;
  if (auto* control = NativeControlView()) control->SetEnabled(false);
}

// Goes through Activate, so both flags and the native control change together, while Activate
// alone leaves the enabled flag as it was.
void CControl::Enable() {
  enabled = 1;
  Activate();
}

void CControl::Disable() {
  enabled = 0;
  Deactivate();
}

void CControl::Prepare() {
  CView::Prepare();  // a native control draws itself: no context is taken
}

void CControl::FitToEnclFrame(bool horizontally, bool vertically) {
  if (!enclosure) return;
  LongRect outer;
  enclosure->GetFrame(outer);
  // The enclosure's frame is converted to this control's own frame coordinates for the platform
  // adjustment, then back again, because FitToRect is given enclosure coordinates.
  EnclToFrameR(outer);
  AdjustControlRectForPlatform(outer);
  FrameToEnclR(outer);
  FitToRect(outer, horizontally, vertically);
}

void CButton::DoGoodClick(int16_t) {
  // A command of 0 means the button has none, and the click then does nothing.
  if (command && supervisor) supervisor->DoCommand(command);
}
