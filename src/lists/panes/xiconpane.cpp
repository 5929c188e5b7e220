// The icon button: its image found by name among the application's images, the tracking
// of a press, the selected states, and its drawing with cairo (the bevel too), the same in
// headless pictures and on screen. Every call out to the supervisor may close the window,
// so the pane checks that it still exists before it touches itself again.
#include "lists/panes/xiconpane.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/appimages.h"
#include "framework/views/window.h"
#include "platform/cursor.h"
#include "platform/events.h"

namespace {

// The two flags are bits of a template item's flags, tested separately in IXIconTmpl.
constexpr uint16_t kTakesClicksFlag = 16;
constexpr uint16_t kVisibleFlag = 32;
constexpr int32_t kPointerOverNotice = 0x4000000;

// The theme's bevel button states, by the window's and the pane's.
enum BevelState { kBevelInactive = 0, kBevelActive = 1, kBevelPressed = 2, kBevelUnavailable = 7,
                  kBevelUnavailableInactive = 8 };

}  // namespace

// ---- construction ----

void CXIconPane::IXIconPane(CView* enclosure, CBureaucrat* supervisor, int16_t width,
                            int16_t height, int32_t left, int32_t top, uint8_t hSizing,
                            uint8_t vSizing, int16_t id, bool large, uint8_t selectMode,
                            ConstStringPtr title) {
  IPane(enclosure, supervisor, width, height, left, top, hSizing, vSizing);
  wantsClicks = 1;
  enabled = 1;
  highlightTracking = 1;
  name[0] = 0;
  if (title) {
    // A longer title is cut: 25 characters leave a length byte of 19 and the first 19 characters.
    int n = std::min<int>(title[0], 19);
    std::copy(title + 1, title + 1 + n, name + 1);
    name[0] = uint8_t(n);
  }
  iconID = id;
  smallIcon = !large;
  selectable = selectMode;
  // LoadImage builds the image's name from iconID and smallIcon, so both must be set before it.
  LoadImage();
}

void CXIconPane::IXIconTmpl(CView* enclosure, CBureaucrat* supervisor, const tTemplate& item,
                            int16_t number, int16_t id) {
  const LongRect& r = item.rect;
  bool small = id < 0;
  // The sign only selects the size: an id of -128 makes the small icon 128, whose image is
  // SICN10128.
  IXIconPane(enclosure, supervisor, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
             r.top, item.hSizing, item.vSizing, int16_t(small ? -id : id), !small, 0, item.text);
  itemNumber = number;
  // This has to follow IXIconPane, which switches the icon on.
  if (!(item.flags & kTakesClicksFlag)) enabled = 0;
  if (!(item.flags & kVisibleFlag)) Hide();
}

void CXIconPane::LoadImage() {
  cairo_surface_t* old = image;
  char imageName[24];
  if (smallIcon)
    std::snprintf(imageName, sizeof imageName, "SICN%d", int(iconID) + 10000);
  else
    std::snprintf(imageName, sizeof imageName, "ICON%d", int(iconID));
  // The new image is fetched before the old reference is dropped, so an image used by both is not
  // given up in between.
  image = SharedAppImageSurface(imageName);
  if (old) cairo_surface_destroy(old);
  // Id 0 stands for an icon without an image and is not reported.
  if (!image && iconID) ConsoleOutput("[ERROR] no icon image %s", imageName);
}

void CXIconPane::Dispose() {
  ForgetDisposal(this);
  if (image) cairo_surface_destroy(image);
  image = nullptr;
  CPane::Dispose();
}

// ---- state ----

void CXIconPane::ChangeIcon(int16_t id, bool small) {
  if (id == iconID && uint8_t(small) == smallIcon) return;
  iconID = id;
  smallIcon = small;
  LoadImage();
  Refresh();
}

void CXIconPane::SetSelect(int16_t state) {
  if (!selectable) return;
  // In mode 2 a request for state 1 goes straight to state 2, so through this method such an icon
  // is either off or fully selected.
  if (state == 1 && selectable == 2) state = 2;
  if (state == selected) return;
  selected = state;
  if (visible) Refresh();
}

// Unlike SetSelect, this ignores the selectable mode and stores the state as given, so it can also
// set state 1 in mode 2.
void CXIconPane::SetIconState(int16_t state) {
  if (state == selected) return;
  selected = state;
  if (visible) Refresh();
}

void CXIconPane::SetEnable(bool on) {
  // The stored byte is reduced to true or false first, so any nonzero value counts as enabled.
  if (bool(enabled) == on) return;
  // Enable and Disable redraw a visible pane.
  if (on)
    Enable();
  else
    Disable();
}

void CXIconPane::SetExternalTracking(bool external, bool highlight, int16_t value) {
  externalTracking = external;
  highlightTracking = highlight;
  externalValue = value;
}

bool CXIconPane::WindowIsActive() {
  CWindow* window = GetEnclosingWindow();
  return window && window->active;
}

void CXIconPane::Activate() {
  CPane::Activate();
  // Draw dims the icon and greys its name in an inactive window, so a change of activation needs a
  // redraw.
  Refresh();
}

void CXIconPane::Deactivate() {
  CPane::Deactivate();
  Refresh();
}

void CXIconPane::RedrawNow() {
  Refresh();
}

// ---- clicks ----

bool CXIconPane::Track() {
  if (!enabled) return false;
  if (highlightTracking) {
    pressed = 1;
    RedrawNow();
  }
  // With external tracking the supervisor handles the press inside this command. The answer is
  // false so that DoClick does not report the same click again.
  if (externalTracking) {
    DetectDisposal(this);
    if (supervisor) supervisor->DoCommand(kItemMessage | itemNumber);
    // The command may have disposed of the pane, so its fields must not be touched until this
    // check has passed.
    if (Disposed(this)) return false;
    pressed = 0;
    RedrawNow();
    return false;
  }
  // A selectable icon answers at once, without following the mouse to its release.
  if (selectable) {
    pressed = 0;
    return true;
  }
  bool inside = PointInFrame(lastMouse);
  // Without highlight tracking the flag is still 0 here, so a press inside the frame is first
  // shown at this point.
  if (bool(pressed) != inside) {
    pressed = inside;
    RedrawNow();
  }
  while (StillDown(nullptr)) {
    inside = PointInFrame(lastMouse);
    // A redraw is needed only when the pointer enters or leaves the frame.
    if (bool(pressed) == inside) continue;
    pressed = inside;
    RedrawNow();
  }
  // The last mouse position decides, so dragging off the icon before the release cancels the
  // click.
  inside = PointInFrame(lastMouse);
  if (pressed) {
    pressed = 0;
    RedrawNow();
  }
  return inside;
}

void CXIconPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  // A right or Control click is the contextual menu's.
  if (event && (event->IsRightClick() || (event->modifiers & platform::kControlKeyFlag))) return;
  if (!enabled) return;
  // Track tests lastMouse before it waits for the mouse, so the click's point must be stored
  // first.
  lastMouse = point;
  lastClick = GetCurrentTicks();
  if (!Track()) return;
  ClickReleased(gClicks > 1);
}

void CXIconPane::ClickReleased(bool doubleClick) {
  DetectDisposal(this);
  if (selectable && !toggling) {
    // The supervisor sees the hit while the old state still shows.
    if (supervisor) supervisor->DoCommand(kItemMessage | itemNumber);
    if (Disposed(this)) return;
    // In mode 1 a first click selects with state 1, and a double click on the already selected
    // icon raises it to 2. Mode 2 always asks for state 2.
    SetSelect(int16_t((doubleClick && selected) || selectable == 2 ? 2 : 1));
    return;
  }
  if (selectable) {
    // A toggling icon changes state before the supervisor hears of the hit, the reverse of the
    // branch above. A single click on a selected icon clears it.
    if (!doubleClick && selected)
      SetSelect(0);
    else
      SetSelect(int16_t((doubleClick && selected) || selectable == 2 ? 2 : 1));
  }
  // Plain buttons come straight here. Nothing follows the command, so a supervisor that closes the
  // window does no harm to this method.
  if (supervisor) supervisor->DoCommand(kItemMessage | itemNumber);
}

void CXIconPane::PressFromForm() {
  // A key or script cannot press a hidden or disabled icon.
  if (!visible || !enabled) return;
  pressed = 1;
  RedrawNow();
  pressed = 0;
  RedrawNow();
  // This bypasses Track, as there is no mouse to follow, but has the effect of a single click,
  // selection included.
  ClickReleased(false);
}

void CXIconPane::AdjustCursor(const LongPoint&) {
  platform::Cursor arrow;
  platform::CurrentCursorBackend().SetCursor(arrow);
  DoCommand(itemNumber | kPointerOverNotice);
}

// ---- drawing ----

LongRect CXIconPane::IconFrame() const {
  // An empty or inverted fixed rectangle means that none was set. Only its size matters below, not
  // its position: 32 by 32 in a frame of 50 by 40 is placed 9 from the left and 4 from the top.
  if (iconFrame.right <= iconFrame.left || iconFrame.bottom <= iconFrame.top) return frame;
  int32_t w = iconFrame.right - iconFrame.left, h = iconFrame.bottom - iconFrame.top;
  int32_t left = frame.left + (frame.right - frame.left - w) / 2;
  int32_t top = frame.top + (frame.bottom - frame.top - h) / 2;
  return LongRect{top, left, top + h, left + w};
}

void CXIconPane::Draw(const LongRect&) {
  DrawXIcon(selected, !enabled || !WindowIsActive(), false);
}

void CXIconPane::DrawXIcon(int16_t state, bool dim, bool) {
  cairo_t* cr = GetContext();
  LongRect box = IconFrame();
  // Without an image the box is filled with the background colour, and neither the name nor the
  // icon's frame is drawn.
  if (!image) {
    RGBColor back;
    GetBackColor(&back);
    SetForeColor(&back, 1);
    FillSolidRect(&box);
    return;
  }
  if (eraseFirst) EraseViewBackground(box);
  // While pressed, the icon is drawn in state 1 even if it is fully selected; the stored state
  // does not change.
  if (pressed) state = 1;
  if (bevel)
    DrawStdBevelledButton(this, &box, !dim && state == 2, state > 0);
  else if (whiteBackground)
    EraseViewBackground(box);

  const int32_t fw = box.right - box.left, fh = box.bottom - box.top;
  // Without a drawing context the image size counts as 0, and the painting below is skipped.
  const int32_t iw = cr ? cairo_image_surface_get_width(image) : 0;
  const int32_t ih = cr ? cairo_image_surface_get_height(image) : 0;
  int32_t w = iw, h = ih;
  bool toTop = false;
  // An image less than 16 high is not enlarged to fill a taller box.
  if (naturalSize || (ih < 16 && ih < fh)) {
    // the natural size
  } else if ((fw < 51 || fh < 51 || name[0]) && std::abs(fw - fh) <= 3) {
    // A box that is square to within 3 units gets a standard size: 24 by 24 shows the icon at 16,
    // 40 by 40 at 32. A name moves the icon to the top to leave room for the text.
    w = h = fw < 32 ? 16 : 32;
    toTop = name[0] != 0;
  } else {
    // An image wider than the box is fitted to it in both directions without keeping its
    // proportions: 64 by 64 in a box of 60 by 80 is drawn 60 by 80. Otherwise it keeps its natural
    // size.
    if (fw < iw) {
      w = fw;
      h = fh;
    }
    toTop = name[0] != 0;
  }
  int32_t left = box.left + (fw - w) / 2;
  int32_t top = toTop ? box.top : box.top + (fh - h) / 2;
  iconRect = LongRect{top, left, top + h, left + w};
  if (cr && iw > 0 && ih > 0) {
    cairo_save(cr);
    // The translation comes before the scaling, so the offset is in the pane's units and not in
    // image pixels.
    cairo_translate(cr, left, top);
    cairo_scale(cr, double(w) / iw, double(h) / ih);
    const double alpha = dim ? 0.5 : 1.0;
    if (state == 2) {
      // Selected to the full: the icon's shape nearly black.
      cairo_set_source_rgba(cr, 0.08, 0.08, 0.1, alpha);
      // The image serves as a mask: its opacity decides where the dark colour goes, and its own
      // colours are not used.
      cairo_mask_surface(cr, image, 0, 0);
    } else {
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
  }
  if (frameIcon) {
    RGBColor grey{32768, 32768, 32768};
    SetForeColor(&grey, 1);
    PenWidth(2);
    LongRect inside{iconRect.top + 1, iconRect.left + 1, iconRect.bottom - 1, iconRect.right - 1};
    FrameRect(&inside);
    // The pen goes back to 1 so that later drawing does not inherit the wider line.
    PenWidth(1);
  }
  // The name is laid out in the whole pane, not in the icon's box, which may be smaller.
  if (name[0]) DrawName(frame);
}

std::string CXIconPane::DrawnName() const {
  std::string text = PToStd(name);
  // Only the drawn copy changes: a name stored as Print_All is shown as Print All.
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

void CXIconPane::DrawName(const LongRect& area) {
  std::string text = DrawnName();
  SmallFont();
  RGBColor colour = enabled && WindowIsActive() ? RGBColor{0, 0, 0} : RGBColor{32768, 32768, 32768};
  SetForeColor(&colour, 1);
  LongRect rect{area.top, area.left - 2, area.bottom, area.right + 2};
  // For a name below the icon the text area shrinks to the last line of the pane; otherwise it
  // starts at the top.
  if (nameBelow) rect.top = rect.bottom - GetLineHeight();
  WriteText(text.data(), int16_t(text.size()), &rect, 'C');
}

// ---- the bevel ----

void DrawStdBevelledButton(CPane* pane, LongRect* frame, bool pushed, bool selected) {
  if (!pane || !frame) return;
  if (!pane->GetContext()) return;
  CWindow* window = pane->GetEnclosingWindow();
  const bool activeWindow = window && window->active;
  const bool enabled = pane->IsEnabled();
  BevelState state;
  if (activeWindow)
    state = enabled ? (pushed || selected ? kBevelPressed : kBevelActive) : kBevelUnavailable;
  else
    state = enabled ? kBevelInactive : kBevelUnavailableInactive;
  // Face colours top and bottom, and the edge, for each state; a selected button keeps a
  // darker face even where it cannot show pressed.
  struct Look {
    double top, bottom, edge;
  };
  Look look;
  switch (state) {
    case kBevelPressed: look = {0.74, 0.68, 0.40}; break;
    case kBevelActive: look = {0.99, 0.89, 0.58}; break;
    case kBevelUnavailable: look = {0.96, 0.94, 0.78}; break;
    case kBevelInactive: look = {0.97, 0.95, 0.72}; break;
    default: look = {0.97, 0.96, 0.84}; break;
  }
  // In an inactive window a selected enabled button's upper face goes from 0.97 to 0.83. The
  // pressed look is dark already and is left alone.
  if (selected && state != kBevelPressed) look = {look.top - 0.14, look.bottom - 0.14, look.edge - 0.1};
  const int32_t w = frame->right - frame->left, h = frame->bottom - frame->top;
  // The face is one unit smaller than the frame each way, so a frame of one unit or less has
  // nothing to draw.
  if (w <= 1 || h <= 1) return;
  auto grey = [](double level) {
    // Levels run from 0 to 1 and are scaled to 16-bit colour parts: 0.40 becomes 26214.
    const uint16_t v = uint16_t(level * 65535);
    return RGBColor{v, v, v};
  };
  // The face, its lighter upper half, and the edge.
  const LongRect face{frame->top, frame->left, frame->bottom - 1, frame->right - 1};
  RGBColor colour = grey(look.bottom);
  pane->SetForeColor(&colour, 1);
  pane->FillRoundRect(&face, 4);
  // This covers the top half inside the edge, over the darker face already filled; the edge is
  // drawn last so that neither fill covers it.
  const LongRect upper{frame->top + 1, frame->left + 1, frame->top + h / 2, frame->right - 2};
  colour = grey(look.top);
  pane->SetForeColor(&colour, 1);
  pane->FillRoundRect(&upper, 3);
  colour = grey(look.edge);
  pane->SetForeColor(&colour, 1);
  pane->PenWidth(1);
  pane->FrameRoundRect(&face, 4);
  if (pushed) {
    RGBColor black{0, 0, 0};
    // A pushed button is darkened by laying black at 0.3 opacity over the finished drawing, so
    // this must come after the face and edge.
    pane->SetForeColor(&black, 0.3f);
    pane->FillSolidRect(frame);
  }
}

// ---- the form's icon items ----

namespace {

CPane* MakeIconButton(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* icon = new CXIconPane;
  // The form is the supervisor, so clicks reach it as item hits. The item's position in the form
  // becomes the item number, and the entry's number is the signed icon id.
  icon->IXIconTmpl(enclosure, form, entry, item, entry.number);
  return icon;
}

void HitIconButton(CForm* form, int16_t item, bool hit) {
  // The cast gives null when the item is missing or is another kind of pane, and the hit is then
  // ignored.
  auto* icon = dynamic_cast<CXIconPane*>(form->GetPane(item, 0));
  if (!icon || !hit) return;
  icon->PressFromForm();
}

}  // namespace

void InstallIconPaneHooks() {
  // Both hooks are global, so one call serves all forms, and calling it again just stores the same
  // functions.
  gFormItemMakers[kItemIconButton] = MakeIconButton;
  gFormHooks.hitIconButton = HitIconButton;
}
