// Saving and restoring the place of a form's window. The 'RECT' blob holds top, left,
// bottom and right as big-endian signed 16-bit numbers, in global coordinates (points
// from the top left of the main screen). A saved rectangle the user could not reach on
// any screen now is ignored, but stays stored.
#include "framework/views/windowpos.h"

#include <cstring>

#include "foundation/objects.h"
#include "foundation/pstring.h"
#include "foundation/waitcursor.h"
#include "foundation/xdatafile.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/xwindow.h"
#include "platform/memory.h"
#include "platform/nativeview.h"

WindowPositionHooks gWindowPositionHooks;

CXDataFile* WindowPositionStorage() {
  return gWindowPositionHooks.storage ? gWindowPositionHooks.storage() : nullptr;
}

namespace {

constexpr int32_t kReachableStrip = 20;
constexpr int32_t kCascadeStep = 20;

// "<name>_bounds_<side>" for a script form.
std::string BoundsName(const CForm& form, const char* side) {
  return PToStd(form.name) + "_bounds_" + side;
}

void Store16(uint8_t* at, int32_t value) {
  uint16_t v = uint16_t(int16_t(value));
  at[0] = uint8_t(v >> 8);
  at[1] = uint8_t(v);
}

int32_t Load16(const uint8_t* at) { return int16_t(uint16_t(at[0] << 8 | at[1])); }

}  // namespace

bool WindowRectReachable(const LongRect& rect) {
  double left = rect.left, right = rect.right;
  double top = rect.top, bottom = double(rect.top) + kReachableStrip;
  for (const platform::Screen& screen : platform::Screens()) {
    const platform::NRect& area = screen.visibleFrame;
    if (left < area.x + area.width && right > area.x && top < area.y + area.height &&
        bottom > area.y)
      return true;
  }
  return false;
}

void CForm::SaveWindowPos(CXDataFile* storage) {
  if (!storage || !window) return;
  LongRect interior, global;
  window->GetInterior(interior);
  window->FrameToGlobalR(interior, global);
  if (formNumber < 0) {
    if (!gFormScriptHooks.setGlobalNumber) return;
    gFormScriptHooks.setGlobalNumber(BoundsName(*this, "left"), global.left);
    gFormScriptHooks.setGlobalNumber(BoundsName(*this, "top"), global.top);
    gFormScriptHooks.setGlobalNumber(BoundsName(*this, "right"), global.right);
    gFormScriptHooks.setGlobalNumber(BoundsName(*this, "bottom"), global.bottom);
    return;
  }
  if (!storage->IsBlobFile()) return;
  uint8_t bytes[8];
  Store16(bytes, global.top);
  Store16(bytes + 2, global.left);
  Store16(bytes + 4, global.bottom);
  Store16(bytes + 6, global.right);
  Handle data = nullptr;
  if (PtrToHand(bytes, &data, sizeof bytes) != noErr) return;
  storage->PutObject(kWindowPositionBlob, formNumber, data);
}

bool CForm::UseSavedWindowPos(CXDataFile* storage) {
  if (!storage || !window) return false;
  // Super and Shift held while the window opens: the template's placement, once.
  if (ModifierKeyIsDown(controlKey) && ModifierKeyIsDown(shiftKey)) return false;
  LongRect rect{};
  if (formNumber < 0) {
    savePosition = 1;
    if (!gFormScriptHooks.getGlobalNumber) return false;
    rect.left = gFormScriptHooks.getGlobalNumber(BoundsName(*this, "left"));
    rect.top = gFormScriptHooks.getGlobalNumber(BoundsName(*this, "top"));
    rect.right = gFormScriptHooks.getGlobalNumber(BoundsName(*this, "right"));
    rect.bottom = gFormScriptHooks.getGlobalNumber(BoundsName(*this, "bottom"));
    if (!rect.left || !rect.top || !rect.right || !rect.bottom) return false;
    if (!WindowRectReachable(rect)) return false;
  } else {
    if (!storage->IsBlobFile()) return false;
    Handle data = storage->GetObject(kWindowPositionBlob, formNumber);
    if (!data || GetHandleSize(data) < 8) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*data);
    rect.top = Load16(bytes);
    rect.left = Load16(bytes + 2);
    rect.bottom = Load16(bytes + 4);
    rect.right = Load16(bytes + 6);
    if (!WindowRectReachable(rect)) return false;
    TweakWindowPlacement(&rect);
    savedRect = rect;
  }
  window->Move(rect.left, rect.top);
  if (!keepSize) window->ChangeSize(rect.right - rect.left, rect.bottom - rect.top);
  savePosition = 1;
  return true;
}

void CForm::TweakWindowPlacement(LongRect* rect) {
  if (!gDesktop || !gDesktop->windows) return;
  // Passes until no window sits at the place, so that a cascade does not depend on the
  // order the desktop keeps its windows in.
  int32_t count = gDesktop->windows->GetNumItems();
  bool moved = true;
  for (int32_t pass = 0; moved && pass < count; ++pass) {
    moved = false;
    for (int32_t i = count; i >= 1; --i) {
      auto* each = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
      auto* form = each ? dynamic_cast<CForm*>(each->supervisor) : nullptr;
      if (!form || form == this || form->formNumber != formNumber) continue;
      LongRect frame, global;
      each->GetInterior(frame);
      each->FrameToGlobalR(frame, global);
      if (global.left == rect->left && global.top == rect->top) {
        LongOffsetRect(*rect, kCascadeStep, kCascadeStep);
        moved = true;
      }
    }
  }
}
