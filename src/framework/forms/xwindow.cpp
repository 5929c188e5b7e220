// The form window: style from the header, size limits and height snapping, passed to the
// native window as geometry hints so that the toolkit resizes in the same steps.
#include "framework/forms/xwindow.h"

#include <algorithm>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "platform/nativeview.h"

// Turns a form header into a native window and keeps its content height within limits and on a
// grid of steps. IXWindow settles the header's kind and flags first, because the style and the
// size rules read them. Later size changes clamp the height and pass it through SnapHeight before
// the base class gets it. The limits are snapped in the same way, so a height clamped to one stays
// on the grid. In sizeLimits, top and left are the smallest height and width, and bottom is the
// greatest height.
uint32_t FormWindowStyle(const tForm& header, bool panel, bool modalAtCreation) {
  if (header.windowKind == kFormBorderless) return 0;  // undecorated
  uint32_t style = platform::kTitledWindow;
  if (!modalAtCreation) style |= platform::kMiniaturizableWindow;
  if (header.flags & kFormCloseBox) style |= platform::kClosableWindow;
  if (header.flags & kFormResizable) style |= platform::kResizableWindow;
  if (panel)
    style |= platform::kUtilityWindow | ((header.flags & kFormAttached) ? platform::kChildWindow : 0);
  else if (header.windowKind == kFormDialog)
    style |= platform::kDialogWindow;
  return style;
}

void CXWindow::IXWindow(bool isFloating, CDesktop* newDesktop, CForm* form, tForm* header,
                        bool modalAtCreation) {
  IWindow(0, isFloating, newDesktop, form);
  snap = 1;
  // Replaced before the style is chosen: FormWindowStyle tests for kFormDialog and would leave out
  // the dialog bit for the combined kind.
  if (header->windowKind == kFormDialogOrDocument) header->windowKind = kFormDialog;
  windowKind = header->windowKind;
  resizable = (header->flags & kFormResizable) != 0;
  templateMinimum = (header->flags & kFormSizeIsMinimum) != 0;

  // A floating borderless window stays a plain window; other floating ones are panels.
  bool panel = isFloating && windowKind != kFormBorderless;
  // Top-down coordinates: no flip against the screen's height.
  platform::NRect content{double(header->rect.left), double(header->rect.top),
                          double(header->rect.right - header->rect.left),
                          double(header->rect.bottom - header->rect.top)};
  auto* native = new platform::NativeWindow(
      content, FormWindowStyle(*header, panel, modalAtCreation));
  if (native->style & platform::kChildWindow)
    if (auto* owner = dynamic_cast<CDirector*>(form ? form->caller : nullptr); owner && owner->window)
      native->parentWindow = owner->window->nativeWindow;
  AttachNativeWindow(native);

  Str255 expanded;
  // title[0] is the length byte, so one byte more than the length is copied. InsertParams works on
  // the copy, and the header keeps its unexpanded title.
  std::copy(header->title, header->title + header->title[0] + 1, expanded);
  InsertParams(expanded);
  SetTitle(expanded);

  SetSizeRect({0, 0, 5000, 5000});
  if (panel && visible) native->OrderFront();
}

int32_t CXWindow::SnapHeight(int32_t height) const {
  if (snap <= 1) return height;
  // A height already on the grid stays, so that snapping twice changes nothing.
  if (height >= snapOffset && (height - snapOffset) % snap == 0) return height;
  // With snap 16 and snapOffset 4, 100 is on the grid, 110 goes down to 96 + 4 = 100, and 98 goes
  // up to it.
  return height - height % snap + snapOffset;
}

void CXWindow::SnapLimits(LongRect& limits) const {
  // Zero means no limit and has to stay zero; snapping it would make it snapOffset.
  if (limits.top) limits.top = SnapHeight(limits.top);
  if (limits.bottom) limits.bottom = SnapHeight(limits.bottom);
}

void CXWindow::PassSnapOn() {
  if (!nativeWindow) return;
  nativeWindow->heightIncrement = snap > 1 ? snap : 0;
  nativeWindow->baseHeight = snap > 1 ? snapOffset : 0;
  nativeWindow->AttributesChanged();
}

void CXWindow::SetSnap(int16_t newSnap) {
  if (newSnap < 1) {
    ConsoleOutput("[ERROR] SetSnap %d taken as 1", int(newSnap));
    newSnap = 1;
  }
  int16_t previous = snap;
  snap = newSnap;
  LongRect content;
  GetInterior(content);
  int32_t height = content.bottom - content.top;
  // When heights were free, the present height sets the fixed part: 100 with steps of 16 gives
  // snapOffset 4, and the window keeps its size. Otherwise the offset stays and the window moves
  // to the new grid.
  if (previous == 1)
    snapOffset = int16_t(height % snap);
  else
    ChangeSize(content.right - content.left, height);
  SnapLimits(sizeLimits);
  SetSizeRect(sizeLimits);
  PassSnapOn();
}

void CXWindow::SetMaxShrink(LongPoint shrink, bool raiseOnly) {
  if (templateMinimum) return;
  LongRect content;
  GetInterior(content);
  LongRect limits = sizeLimits;
  int32_t minWidth = content.right - content.left - shrink.h;
  int32_t minHeight = content.bottom - content.top - shrink.v;
  if ((!raiseOnly || minWidth > limits.left) && minWidth > initialLimits.left)
    limits.left = minWidth;
  // A height of 300 with shrink.v 120 asks for a minimum of 180. An initial minimum of 200 leaves
  // the limit alone, and so does a present one of 190 when raiseOnly is set.
  if ((!raiseOnly || minHeight > limits.top) && minHeight > initialLimits.top)
    limits.top = minHeight;
  SnapLimits(limits);
  SetSizeRect(limits);
}

int32_t CXWindow::ValidateHeight(int32_t height) { return SnapHeight(height); }

void CXWindow::SetSizeRect(const LongRect& limits) {
  LongRect next = limits;
  if (templateMinimum) {
    // A template minimum can be raised here but not lowered.
    next.top = std::max(next.top, sizeLimits.top);
    next.left = std::max(next.left, sizeLimits.left);
  }
  SnapLimits(next);
  CWindow::SetSizeRect(next);
  if (nativeWindow) nativeWindow->AttributesChanged();
}

void CXWindow::ChangeSize(int32_t newWidth, int32_t newHeight) {
  // The minimum is applied last, so it wins over a smaller maximum. The width is passed on
  // unclamped.
  if (sizeLimits.bottom) newHeight = std::min(newHeight, sizeLimits.bottom);
  if (sizeLimits.top) newHeight = std::max(newHeight, sizeLimits.top);
  CWindow::ChangeSize(newWidth, SnapHeight(newHeight));
}

void CXWindow::ChangeSize(const LongRect& previousBounds, const LongRect& newBounds) {
  LongRect next = newBounds;
  int32_t height = next.bottom - next.top;
  if (sizeLimits.bottom) height = std::min(height, sizeLimits.bottom);
  if (sizeLimits.top) height = std::max(height, sizeLimits.top);
  next.bottom = next.top + SnapHeight(height);
  CWindow::ChangeSize(previousBounds, next);
}

void CXWindow::Resize() {
  if (resizable) CWindow::Resize();
}
