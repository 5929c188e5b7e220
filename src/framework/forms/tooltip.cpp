// Tool tips, balloons and coach tips: the help text's format (short part '!' long part ';'
// what a disabled item adds), the wait before a tip, where its window goes, and the pane
// that paints it. Ticks are 1/60 s. A tip window belongs to a director of its own under
// the application; closing a tip disposes of that director.
#include "framework/forms/tooltip.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/views/appimages.h"
#include "framework/core/application.h"
#include "framework/forms/coachtip.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xwindow.h"
#include "platform/nativeview.h"

std::string gToolTipText;
uint32_t gToolTipStartWaitTicks = 0;
uint32_t gLastToolTipTime = 0;
CDirector* gToolTipDir = nullptr;
CDirector* gCoachTipDir = nullptr;
bool gAllowCoachTipBelow = false;
TipHooks gTipHooks;

namespace {

constexpr int16_t kFirstDelay = 50;
constexpr uint32_t kQuickSuccession = 40;  // ticks after a tip within which the next comes faster
// A coach window is 226 + 24 = 250 wide; its text wraps at 226 - 12 = 214, the width Draw has left
// after the icon room and both margins.
constexpr int32_t kCoachWidth = 226;
constexpr int32_t kCoachIconRoom = 24;
constexpr int32_t kCoachMinHeight = 30;
constexpr int32_t kCoachGap = 16;
constexpr int32_t kStringTipWidth = 250;
constexpr int32_t kMargin = 6;
constexpr int32_t kTallTarget = 200;
constexpr double kTipFontSize = 11;
const RGBColor kToolTipYellow = {65280, 65280, 47872};

// Keys name what a tip shows: list in the high half, item in the low, bit 0x8000 for a balloon's
// ready text. Item 4 of list 3002, disabled, gives 0x0BBA0004 as a tool tip and 0x0BBA8004 as a
// balloon. This key is the awaited one; gShownKey is the open one, 0 when none.
uint32_t gPendingKey = 0;
bool gPendingFromString = false;
uint32_t gShownKey = 0;
CForm* gCoachTipForm = nullptr;  // the form the coach tip stands beside, on the watch list

bool CommandHeld() { return ModifierKeyIsDown(cmdKey); }
bool InFront() { return !gInBackground; }
bool ShowToolTipsPreference() { return !gTipHooks.showToolTips || gTipHooks.showToolTips(); }

// The text passes through a Str255, so no more than 255 bytes come back.
std::string Expanded(const std::string& text) {
  Str255 p;
  CopyCtoPstr(text.c_str(), p, 255);
  InsertParams(p);
  return PToStd(p);
}

// Shared by measuring and painting, so a tip's window fits the text as it is drawn. The caller
// owns the layout and must unref it. A width of 0 or less means no wrapping.
PangoLayout* TipLayout(cairo_t* cr, const std::string& text, int32_t width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(gSystemFontName);
  pango_font_description_set_size(font, int(kTipFontSize * PANGO_SCALE));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  if (width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

// The tip's own director: a form without items, so that the window has one.
class CTipDirector : public CForm {
 public:
  // Clears the globals too when the director goes by a way other than DisposeTip, so that they do
  // not point to a disposed tip.
  void Dispose() override {
    if (gToolTipDir == this) gToolTipDir = nullptr;
    if (gCoachTipDir == this) gCoachTipDir = nullptr;
    CDirector::Dispose();
  }
};

// The pointer is emptied before Dispose, so a nested call that closes tips finds null and cannot
// dispose of the director twice.
void DisposeTip(CDirector*& director) {
  CDirector* going = director;
  director = nullptr;
  if (going) going->Dispose();
}

CForm* FormOfPane(CPane* pane) {
  CWindow* window = pane ? pane->GetEnclosingWindow() : nullptr;
  return window ? dynamic_cast<CForm*>(window->supervisor) : nullptr;
}

}  // namespace

// ---- the pane ----

LongPoint MeasureTipText(const std::string& text, int32_t width) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = TipLayout(cr, text, width);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return LongPoint{h, w};
}

void CToolTipPane::Draw(const LongRect& area) {
  cairo_t* cr = GetContext();
  if (!cr) return;
  SetForeColor(&kToolTipYellow, 1);
  FillSolidRect(&area);
  LongRect box = frame;
  box.top -= 1;
  bool centred = !coachTip;
  if (coachTip) {
    box.left += kCoachIconRoom;
    LongInsetRect(box, kMargin, kMargin);
    if (cairo_surface_t* icon = AppImageSurface("ICON406")) {
      int size = cairo_image_surface_get_width(icon);
      cairo_save(cr);
      cairo_translate(cr, frame.left + 8, frame.top + 8);
      // Scales the icon to 16 wide: one of 32 pixels gets 0.5. The save and restore around it keep
      // the scale from the text.
      if (size > 0) cairo_scale(cr, 16.0 / size, 16.0 / size);
      cairo_set_source_surface(cr, icon, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(icon);
    }
  } else {
    int32_t inset = wideMargin ? kMargin : 2;
    LongInsetRect(box, inset, inset);
  }
  SetLeading(0);
  // At least 1, because TipLayout takes 0 as no wrapping, and centring needs a set width.
  PangoLayout* layout = TipLayout(cr, text, std::max<int32_t>(box.right - box.left, 1));
  pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, box.left, box.top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void CToolTipPane::AdjustCursor(const LongPoint&) {
  SetArrowCursor();
  // The pane may belong to the very tip being closed, so nothing after this may use its members.
  DisposeTip(gToolTipDir);
  gToolTipStartWaitTicks = 0;
}

// ---- closing ----

void KillToolTip(bool coachToo) {
  // A wait still running is not a tip: it goes only with a tip window, or help that
  // is a balloon only would restart its wait at every idle pass and never show.
  if (gToolTipDir) {
    DisposeTip(gToolTipDir);
    gToolTipStartWaitTicks = 0;
  }
  gShownKey = 0;
  if (!coachToo) return;
  gCurrentTipThresh = kFirstDelay;
  DisposeTip(gCoachTipDir);
}

// ---- the form's side ----

std::string CForm::LoadHelpText(int16_t list, int16_t item) {
  if (list == kControlsHelpList) {
    Str255 text;
    GetIndStringFromResource(text, kControlsHelpList, item);
    return PToStd(text);
  }
  // A list other than kControlsHelpList means this form's own items, whatever its number. Items
  // count from 1, the vector from 0; a number out of range gives empty help.
  if (item < 1 || item > itemCount || size_t(item) > items.size()) return {};
  return items[size_t(item - 1)].help;
}

void CForm::ShowItemBalloon(int16_t item) { ShowItemStrBalloon(item, formNumber, item); }

void CForm::ShowItemStrBalloon(int16_t item, int16_t list, int16_t index) {
  if (item == 0 || item < 0 || item > itemCount || size_t(item) > items.size() ||
      !items[size_t(item - 1)].pane) {
    KillToolTip(false);
    return;
  }
  const Item& entry = items[size_t(item - 1)];
  CPane* pane = entry.pane;
  LongRect frame, global;
  pane->GetFrame(frame);
  pane->FrameToGlobalR(frame, global);
  bool textKind = entry.kind == kItemStaticText || entry.kind == kItemEditText;
  bool enabled = textKind ? pane->IsEnabled() : (pane->IsEnabled() && pane->IsActive());
  ShowBalloon(this, global, list, index, enabled);
}

// ---- tool tips and balloons ----

void ShowBalloon(CForm* form, const LongRect& target, int16_t list, int16_t item, bool enabled) {
  if (list == 0 || !form) {
    KillToolTip(false);
    return;
  }
  std::string text = form->LoadHelpText(list, item);
  bool command = CommandHeld();
  size_t bang = text.find('!');
  bool hadBang = bang != std::string::npos;
  if (hadBang) {
    if (!command) ShowToolTip(form, target, list, item, enabled, nullptr);
    text.erase(0, bang + 1);
  } else if (gPendingFromString || command) {
    KillToolTip(false);
  }
  if (text.empty()) {
    if (!hadBang) KillToolTip(false);
    return;
  }
  if (!command) {
    if (hadBang || gToolTipDir || gCoachTipDir) return;
    // No tip window is open at this point, so the call just clears gShownKey and puts the delay
    // back to 50.
    KillToolTip(true);
    return;
  }
  size_t semicolon = text.find(';');
  if (semicolon != std::string::npos) {
    if (enabled)
      text.resize(semicolon);
    else
      text[semicolon] = ' ';
  }
  text = Expanded(text);
  // Must be built as in ShowToolTip, which stores its own key in gShownKey; otherwise the open
  // balloon would not be recognised.
  uint32_t key = uint32_t(list) << 16 | uint16_t(item) | uint32_t(enabled) << 24 | 0x8000;
  // The text is compared too, because inserted parameters can change it while the key stays the
  // same.
  if (gToolTipDir && gShownKey == key && gToolTipText == text) return;
  if (!gPendingFromString) {
    KillToolTip(false);
    gCurrentTipThresh = 0;
  }
  ShowToolTip(form, target, list, item, enabled, &text);
}

// Works by repeated calls instead of a timer. The first call with a key notes the time; later ones
// with the same key return until the delay is over, and the call that finds it over makes the
// window. A different key starts a new wait.
void ShowToolTip(CForm* form, const LongRect& target, int16_t list, int16_t item, bool enabled,
                 const std::string* text) {
  if (!form || !ShowToolTipsPreference() || !InFront()) return;
  uint32_t now = GetCurrentTicks();
  // A shortened delay lapses 40 ticks after the last tip. The unsigned difference holds even when
  // the tick count wraps.
  if (now - gLastToolTipTime >= kQuickSuccession) gCurrentTipThresh = kFirstDelay;
  uint32_t key = uint32_t(list) << 16 | uint16_t(item) | uint32_t(enabled) << 24 |
                 (text ? 0x8000u : 0u);
  if (gToolTipStartWaitTicks && key == gPendingKey) {
    if (now - gToolTipStartWaitTicks < uint32_t(std::max<int16_t>(gCurrentTipThresh, 0))) return;
    gLastToolTipTime = now;
    // 50 goes to 25, 12 and 6; 6 is under 7 and is halved no further.
    if (gCurrentTipThresh >= 7) gCurrentTipThresh = int16_t(gCurrentTipThresh / 2);
    std::string shown;
    if (text) {
      shown = *text;
    } else {
      std::string help = form->LoadHelpText(list, item);
      size_t bang = help.find('!');
      if (CommandHeld())
        shown = bang == std::string::npos ? help : help.substr(bang + 1);
      else
        shown = help.substr(0, bang);
      shown = Expanded(shown);
    }
    KillToolTip(false);
    if (list == 0 || !form->window) return;
    // InstantiateToolTipWindow takes its text from this global, so it is set first.
    gToolTipText = shown;
    CPane* first = dynamic_cast<CPane*>(form->window->NthSubview(1));
    InstantiateToolTipWindow(first, target, false, text != nullptr);
    // No window is made for empty text or beside a hidden window; the key then stays 0 and the tip
    // does not count as shown.
    if (gToolTipDir) gShownKey = key;
    return;
  }
  if (gToolTipDir && gShownKey == key) return;
  gPendingKey = key;
  gPendingFromString = text != nullptr;
  // 0 stands for no wait, so a tick count of 0 is stored as 1.
  gToolTipStartWaitTicks = now ? now : 1;
}

// ---- tip windows ----

void AvoidUnderlyingControls(CForm* form, LongRect& rect) {
  // Each move of 20 restarts the search, since leaving one button can bring the tip onto another.
  // The move from a top of 40 or less is the last: 60 goes to 40, then 20, and stops there. So a
  // moved tip's top stays at 1 or more.
  if (!form || rect.top < 21) return;
  for (bool moved = true; moved;) {
    moved = false;
    for (const CForm::Item& entry : form->items) {
      if ((entry.kind != kItemDefaultButton && entry.kind != kItemCancelButton) || !entry.pane)
        continue;
      LongRect frame, global, overlap;
      entry.pane->GetFrame(frame);
      entry.pane->FrameToGlobalR(frame, global);
      if (!SectRect(rect, global, overlap)) continue;
      bool last = rect.top <= 40;
      LongOffsetRect(rect, 0, -20);
      moved = !last;
      break;
    }
  }
}

void InstantiateToolTipWindow(CPane* pane, const LongRect& target, bool coach, bool fromString) {
  if (!pane || !InFront() || gNoGUI) return;
  CWindow* window = pane->GetEnclosingWindow();
  if (!window || !window->nativeWindow || !window->nativeWindow->IsVisible()) return;
  const std::string& text = gToolTipText;
  if (text.empty()) return;
  LongRect rect{};
  int32_t centre = (target.left + target.right) / 2;
  if (coach) {
    LongPoint size = MeasureTipText(text, kCoachWidth - 2 * kMargin);
    int32_t height = std::max(size.v + 2 * kMargin, kCoachMinHeight);
    // Kept when gModal is set, the target is over 200 high and no tip below was asked for: the tip
    // then lies inside the target's top right corner. Otherwise it is centred, 16 below or above
    // the target.
    rect = {target.top, target.right - kCoachWidth - kCoachIconRoom, target.top + height,
            target.right};
    int32_t width = rect.right - rect.left;
    if (gAllowCoachTipBelow) {
      rect.left = centre - width / 2;
      rect.top = target.bottom + kCoachGap;
    } else if (!(gModal && target.bottom - target.top > kTallTarget)) {
      rect.left = centre - width / 2;
      rect.top = target.top - kCoachGap - height;
    }
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    gAllowCoachTipBelow = false;
    AvoidUnderlyingControls(FormOfPane(pane), rect);
  } else if (fromString) {
    LongPoint size = MeasureTipText(text, kStringTipWidth - 2 * kMargin);
    rect.left = centre - kStringTipWidth / 2;
    rect.right = rect.left + kStringTipWidth;
    rect.top = target.bottom + 4;
    rect.bottom = rect.top + size.v + 2 * kMargin;
  } else {
    LongPoint size = MeasureTipText(text, 0);
    // Draw insets 2 on each side, so 10 more than the text leaves 6 to spare and the line is not
    // wrapped.
    int32_t width = size.h + 10;
    rect.left = centre - width / 2;
    rect.right = rect.left + width;
    rect.top = target.bottom + 4;
    rect.bottom = target.bottom + 21;
  }

  auto* director = new CTipDirector;
  director->IDirector(gApplication);
  tForm header{};
  // The form header holds 16-bit coordinates: 40000 becomes 32767 instead of wrapping to a
  // negative place.
  header.rect = {int16_t(std::clamp<int32_t>(rect.top, INT16_MIN, INT16_MAX)),
                 int16_t(std::clamp<int32_t>(rect.left, INT16_MIN, INT16_MAX)),
                 int16_t(std::clamp<int32_t>(rect.bottom, INT16_MIN, INT16_MAX)),
                 int16_t(std::clamp<int32_t>(rect.right, INT16_MIN, INT16_MAX))};
  header.windowKind = kFormBorderless;
  header.flags = kFormFloating | kFormToFront;
  auto* tipWindow = new CXWindow;
  director->xwindow = tipWindow;
  director->window = tipWindow;
  tipWindow->IXWindow(true, gDesktop, director, &header, false);
  auto* tip = new CToolTipPane;
  tip->IPane(tipWindow, director, int16_t(rect.right - rect.left), int16_t(rect.bottom - rect.top),
             0, 0, sizeFIXEDSTICKY, sizeFIXEDSTICKY);
  tip->text = text;
  tip->SetWantsCursorTracking();
  if (coach) {
    // The old coach tip goes first; once the pointer is overwritten nothing here could close it.
    DisposeTip(gCoachTipDir);
    gCoachTipDir = director;
    tip->coachTip = 1;
    gCoachTipForm = FormOfPane(pane);
    if (gCoachTipForm) DetectDisposal(gCoachTipForm);
  } else {
    // Nothing is closed here: ShowToolTip has called KillToolTip before. Another caller must do
    // the same, or the earlier window loses the pointer it is closed by.
    gToolTipDir = director;
    tip->wideMargin = fromString;
  }
  tipWindow->Show();
  if (tipWindow->nativeWindow) tipWindow->nativeWindow->OrderFront();
}

// ---- coach tips ----

void DisplayCoachTip(CPane* pane, const std::string& text) {
  KillToolTip(true);
  gToolTipText = text;
  if (!pane) return;
  CWindow* window = pane->GetEnclosingWindow();
  if (!window) return;
  LongRect interior, global;
  window->GetInterior(interior);
  window->FrameToGlobalR(interior, global);
  InstantiateToolTipWindow(pane, global, true, false);
}

void DisplayCoachTipAsync(const std::string& text, int16_t sound) {
  if (gNoGUI || !gApplication) return;
  gApplication->KillUrgentsWithID(kCoachTipChoreID);
  auto* chore = new CCoachTipChore;
  chore->ICoachTipChore(text, sound);
  gApplication->AssignUrgentChore(chore);
}

namespace {

// The item under the pointer gets its tip; the idle passes come often while one is due.
void PointerIdle(CForm* form, int32_t& sleep) {
  if (!form->window || !form->window->nativeWindow || form->items.empty()) return;
  platform::NPoint mouse = platform::MouseLocation();
  LongPoint point{int32_t(mouse.y), int32_t(mouse.x)};
  form->window->GlobalToLocal(point);
  int16_t found = 0;
  // Counted from the last item down, so of two overlapping panes the higher-numbered one gets the
  // tip. n is the item number, one more than the index.
  for (size_t n = form->items.size(); n >= 1 && !found; --n) {
    CPane* pane = form->items[n - 1].pane;
    if (!pane || !pane->ReallyVisible()) continue;
    LongRect frame;
    pane->GetFrame(frame);
    pane->FrameToWindR(frame);
    if (PtInRect(point, frame)) found = int16_t(n);
  }
  if (found)
    form->ShowItemBalloon(found);
  else if (gToolTipDir || gToolTipStartWaitTicks)
    KillToolTip(false);
  // ShowToolTip notices the end of a wait only when called, so sleep is held to 2 or less
  // meanwhile.
  if (gToolTipStartWaitTicks) sleep = std::min<int32_t>(sleep, 2);
}

// A form going closes the tool tip, and the coach tip when it stood beside that form.
void FormGoes() {
  // The coach tip stays when its form is still alive, as when some other form closes.
  bool coachToo = gCoachTipForm && Disposed(gCoachTipForm);
  if (coachToo) gCoachTipForm = nullptr;
  KillToolTip(coachToo);
}

}  // namespace

void InstallToolTipHooks() {
  gFormHooks.pointerIdle = PointerIdle;
  gFormHooks.killToolTip = FormGoes;
  gFormHooks.displayCoachTip = DisplayCoachTip;
  gFormHooks.displayCoachTipAsync = DisplayCoachTipAsync;
  gDesktopHooks.killToolTip = KillToolTip;
  gAppDelegateHooks.killToolTip = KillToolTip;
}
