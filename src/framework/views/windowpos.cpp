// Saving and restoring the place of a form's window. The 'RECT' blob holds top, left,
// bottom and right as big-endian signed 16-bit numbers, in global coordinates (points
// from the top left of the desktop). A saved place that lies off the screens there are now
// is brought inside the nearest one's work area.
#include "framework/views/windowpos.h"

#include <cstring>

#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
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

// The window moved to a saved place, and sized as saved unless its form keeps its size.
void PlaceAt(CWindow& window, const LongRect& rect, bool keepSize) {
  window.Move(rect.left, rect.top);
  // A damaged place may hold no size at all.
  if (!keepSize && rect.right > rect.left && rect.bottom > rect.top)
    window.ChangeSize(rect.right - rect.left, rect.bottom - rect.top);
  // A place saved on a screen that is gone, or larger than the screen now, is brought in.
  window.KeepInWorkArea();
}

LongRect GlobalContent(CWindow& window) {
  LongRect interior, global;
  window.GetInterior(interior);
  window.FrameToGlobalR(interior, global);
  return global;
}

}  // namespace

void CForm::SaveWindowPos(CXDataFile* storage) {
  if (!storage || !window) return;
  LongRect global = GlobalContent(*window);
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
    PlaceAt(*window, rect, keepSize);
  } else {
    if (!storage->IsBlobFile()) return false;
    Handle data = storage->GetObject(kWindowPositionBlob, formNumber);
    if (!data || GetHandleSize(data) < 8) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*data);
    rect.top = Load16(bytes);
    rect.left = Load16(bytes + 2);
    rect.bottom = Load16(bytes + 4);
    rect.right = Load16(bytes + 6);
    PlaceAt(*window, rect, keepSize);
    // Cascading compares the place the window really takes, inside the screens.
    LongRect placed = GlobalContent(*window);
    TweakWindowPlacement(&placed);
    window->Move(placed.left, placed.top);
    window->KeepInWorkArea();
    savedRect = GlobalContent(*window);
  }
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
      LongRect global = GlobalContent(*each);
      if (global.left == rect->left && global.top == rect->top) {
        LongOffsetRect(*rect, kCascadeStep, kCascadeStep);
        moved = true;
      }
    }
  }
}
