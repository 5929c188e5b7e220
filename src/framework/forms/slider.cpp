// The slider: a native slider held to its tick marks.
#include "framework/forms/slider.h"

#include <algorithm>
#include <cmath>

#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "platform/nativeview.h"

void CSlider::ISlider(CView* encl, CBureaucrat* sup, const tTemplate& entry, int16_t item) {
  // The native slider's track needs room on the left and above and below.
  LongRect r = entry.rect;
  r.left -= 4;
  r.top -= 2;
  r.bottom += 2;
  // Width and height come from the rectangle already widened, so the right edge stays where the
  // template put it: left 20, top 10, right 120, bottom 26 gives a pane at 16, 8 that is 104 wide
  // and 20 high.
  IControl(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
           entry.hSizing, entry.vSizing, platform::ControlKind::Slider, item);
  if (auto* slider = NativeControlView()) {
    slider->SetRange(0, kInitialMaximum);
    slider->SetTickMarks(kInitialMaximum, true);
  }
  command = kItemMessage | item;
  SetWantsClicks(true);
  ApplyItemFlags(this, entry.flags);
  wantsFocus = kFocusText;
}

void CSlider::SetValue(int32_t value) {
  Prepare();
  if (auto* slider = NativeControlView()) slider->SetValue(value);
}

int32_t CSlider::GetValue() {
  auto* slider = NativeControlView();
  if (!slider) return 0;
  double value = slider->Value();
  // Converting a NaN or an out-of-range double to int32_t is undefined, and clamp lets NaN
  // through, so finiteness is tested first. The cast drops the fraction: 3.9 gives 3.
  return std::isfinite(value) ? int32_t(std::clamp(value, -2e9, 2e9)) : 0;
}

void CSlider::SetMaxValue(int32_t value) {
  Prepare();
  if (auto* slider = NativeControlView()) {
    // The minimum is read back from the native slider, so one set earlier through SetMinValue
    // survives.
    slider->SetRange(slider->Minimum(), value);
    slider->SetTickMarks(value, slider->OnlyTickValues());
  }
  Refresh();
}

int32_t CSlider::GetMaxValue() {
  auto* slider = NativeControlView();
  return slider ? int32_t(std::clamp(slider->Maximum(), -2e9, 2e9)) : 0;
}

void CSlider::SetMinValue(int32_t value) {
  Prepare();
  // Unlike SetMaxValue, this leaves the tick marks as they are and asks for no redraw.
  if (auto* slider = NativeControlView()) slider->SetRange(value, slider->Maximum());
}

int32_t CSlider::GetMinValue() {
  auto* slider = NativeControlView();
  return slider ? int32_t(std::clamp(slider->Minimum(), -2e9, 2e9)) : 0;
}

void CSlider::DoThumbDragged(int32_t value) {
  // Only passes the value on; the slider's own value is not set here.
  if (thumbAction) thumbAction(this, value);
}
