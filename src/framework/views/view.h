// The view tree of a window. CView holds the tree together: its enclosure and subviews,
// clicks to the topmost subview under the mouse, contextual menus, and activation and
// visibility passed down the tree. CPane is the view that occupies a rectangle of its
// window and draws there: its frame, its visible part (the aperture), its offset from the
// window (the origin: window point = frame point - origin), its sizing options for
// following its enclosure's size changes, and one native view of the platform through
// which it draws with its canvas (MCanvas, its second base).
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"
#include "framework/core/bureaucrat.h"
#include "framework/views/canvas.h"
#include "platform/nativeview.h"

class CContextMenu;
class CList;
class CPaneBorder;  // framework/paneborder.h; a pane owns its border
class CMachineEvent;
class CPane;
class CView;
class CWindow;

namespace platform {
class Menu;
class NativeView;
}

// How a pane follows its enclosure in one direction.
enum SizingOption : uint8_t {
  sizeFIXEDLEFT = 0,     // keeps its distance to the enclosure's left edge
  sizeFIXEDRIGHT = 1,    // ... to the right edge
  sizeFIXEDTOP = 2,      // ... to the top edge
  sizeFIXEDBOTTOM = 3,   // ... to the bottom edge
  sizeFIXEDSTICKY = 4,   // keeps its place in the window when its enclosure scrolls
  sizeELASTIC = 5,       // stretches with the enclosure
  sizeCENTREDHORIZ = 6,  // stays centred horizontally
  sizeCENTREDVERT = 7,   // stays centred vertically
};

// The menu bar's enabling, brought up to date before a contextual menu is built; the
// application installs it. None: the menu offers what its views add without asking.
struct ContextMenuHooks {
  void (*updateAllMenus)() = nullptr;
};
extern ContextMenuHooks gContextMenuHooks;

class CView : public CBureaucrat {
 public:
  // Disposes the subviews, leaves the enclosure, and clears the class-wide click
  // pointers that hold this view, so that a caller can tell its view went.
  void Dispose() override;

  virtual void IView(CView* enclosure, CBureaucrat* supervisor);
  virtual bool ReallyVisible();
  virtual void SetViewBackground() {}
  virtual void GetOrigin(int32_t& h, int32_t& v);
  virtual void GetFrame(LongRect& frame);
  virtual void GetInterior(LongRect& interior);
  virtual void GetAperture(LongRect& aperture);
  virtual bool Contains(const LongPoint& point);
  virtual void Show();
  virtual void Hide();
  virtual void Activate();
  virtual void Deactivate();
  // point in window coordinates
  virtual void DispatchClick(const LongPoint& point, CMachineEvent* event);
  virtual void DoClick(const LongPoint& /*point*/, CMachineEvent* /*event*/) {}
  virtual bool HitSamePart(const LongPoint& first, const LongPoint& second);
  virtual void DoMouseUp(const LongPoint& /*point*/, CMachineEvent* /*event*/) {}
  virtual void TrackMouse(CMachineEvent* /*event*/) {}
  virtual void DoContextualMenu(const LongPoint& point, CMachineEvent* event);
  // Brings the menus up to date, fills a contextual menu (AddContextualCommands) and pops
  // it up at the point; the command chosen, 0 when dismissed.
  int32_t PopContextualMenu(const LongPoint& point);
  virtual void AddContextualCommands(CContextMenu* menu);
  virtual bool DoScrollEvent(bool vertical, int32_t lines);
  virtual void PageUp() {}
  virtual void PageDown() {}
  virtual void DispatchCursor(const LongPoint& /*point*/) {}
  virtual void AdjustCursor(const LongPoint& point);
  virtual void AddSubview(CView* view);
  virtual void Prepare();
  virtual void FrameToGlobalR(const LongRect& frame, LongRect& global);
  virtual MCanvas* GetCanvas() { return nullptr; }
  virtual void Dump(int depth);
  virtual const char* Description();
  virtual bool NeedsDeferredRefresh() { return false; }

  bool IsVisible() const { return visible != 0; }
  bool IsActive() const;
  // The topmost visible subview containing the point; null when none, or when only
  // clickable views are asked for and it does not want clicks.
  CView* FindSubview(const LongPoint& point, bool clickableOnly);
  LongPoint SubpaneLocation(int32_t h, int32_t v);
  CWindow* GetEnclosingWindow();
  CView* GetEnclosure() const { return enclosure; }
  void SetWantsClicks(bool wants) { wantsClicks = wants; }
  int32_t CountSubviews() const;
  CView* NthSubview(int32_t n) const;  // from 1, back to front

  platform::NativeView* nativeView = nullptr;
  CView* enclosure = nullptr;
  CList* subviews = nullptr;  // back to front; null until the first is added
  uint8_t visible = 0;
  uint8_t active = 0;
  uint8_t wantsClicks = 0;

  static CView* gLastViewHit;   // the view that last took a click
  static CView* gDisposeHACK;   // the view whose DoClick is running
  static CView* cPreparedView;  // the view last prepared for drawing

 protected:
  // Disposes the subviews, last first; the list stays, empty.
  void DisposeSubviews();
};

// Rectangle conversions between the framework and the platform.
platform::NRect NSRectFromQDRect(const LongRect& rect);
LongRect QDRectFromNSRect(const platform::NRect& rect);

class CPane : public CView, public MCanvas {
 public:
  void Dispose() override;

  virtual void IPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                     int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing);
  // The second stage: frame, origin, apertures, then the native view.
  virtual void IPaneX();
  virtual void GetPixelExtent(int32_t& h, int32_t& v);
  virtual bool PointInFrame(const LongPoint& point);
  virtual void Offset(int32_t dh, int32_t dv, bool redraw);
  // Edge deltas top, left, bottom, right.
  virtual void ChangeSize(const LongRect& delta, bool redraw);
  virtual void GetScales(int16_t& h, int16_t& v);
  virtual void FitToEnclFrame(bool horizontally, bool vertically);
  virtual void Draw(const LongRect& /*area*/) {}
  virtual void DrawAll(const LongRect& area);
  virtual void RefreshRect(const LongRect& rect);
  virtual void ResizeFrame(const LongRect& delta);
  virtual void SmallFont();
  virtual void SetNoEraseRegion() {}
  virtual int16_t GetFrameThickness() { return 1; }
  virtual void Enable();
  virtual void Disable();
  virtual bool IsEnabled() { return enabled != 0; }
  virtual void LocalToGlobal(LongPoint& point);
  virtual void UseHQRendering(bool on, bool unused = false);
  virtual void MouseOver(const LongRect& hot);
  virtual void UnMouseOver();
  virtual void GetVisibleFrame(LongRect& frame) { frame = this->frame; }
  virtual void GetFrameForInvalidation(LongRect& frame) { frame = this->frame; }
  virtual bool ConcurrentRenderingSafe() { return true; }
  // The font panel's choice: the font's name (UTF-8), a style and the point size.
  virtual void UserChangeFontStyle(const char* /*fontName*/, int16_t /*style*/,
                                   int16_t /*size*/) {}
  virtual bool UsesSmallPopupFont() { return false; }
  virtual void PrepareForOverdraw() {}
  virtual int16_t ReceiveDrag(void* /*pasteboard*/) { return -1; }
  // The tip for an identifier (item << 16 | part): the help string's short text, or with
  // Command its long text, which may hold an enabled ";" disabled pair.
  virtual void GetToolTipString(int32_t identifier, StringPtr tip);
  virtual void SetHasToolTip(int16_t item, int16_t part);
  virtual void UpdateTipRect();
  virtual bool OptionFlagWithoutOption();
  // A frame or label around or over other panes: a pane below it at a click's point takes
  // the click.
  virtual bool YieldsClicks() { return false; }
  virtual CPane* PaneToResize() { return this; }
  virtual void UnAdjustControlRectForPlatform(LongRect& /*rect*/) {}
  virtual void Magnify(double /*amount*/) {}
  // MCanvas: narrows the drawing context to the rectangle (callers save and restore it).
  void ClipRect(const LongRect* rect) override { ClipContext(rect); }

  // CView
  void GetOrigin(int32_t& h, int32_t& v) override;
  void GetFrame(LongRect& frame) override { frame = this->frame; }
  void GetAperture(LongRect& aperture) override { aperture = this->aperture; }
  bool Contains(const LongPoint& point) override;
  void Show() override;
  void Hide() override;
  void Prepare() override;
  void FrameToGlobalR(const LongRect& frame, LongRect& global) override;
  MCanvas* GetCanvas() override { return this; }
  bool NeedsDeferredRefresh() override { return deferredRefresh != 0; }
  bool BecomeGopher() override;

  // Pops the menu up at the point with the current item checked; the item chosen, or 0.
  int16_t DoMachinePopupMenu(platform::Menu* menu, const LongPoint& point, int16_t currentItem,
                             CMachineEvent* event);

  // The enclosure's change reached this pane: follow it by the sizing options.
  virtual void AdjustToEnclosure(const LongRect& delta);
  // The enclosure scrolled by dh, dv pixels.
  virtual void EnclosureScrolled(int32_t dh, int32_t dv);

  void CalcFrame();
  void CalcAperture();
  void Place(int32_t h, int32_t v, bool redraw);
  void FitToEnclosure(bool horizontally, bool vertically);
  void Refresh();
  void WindToFrame(LongPoint& point) const;
  void WindToFrameR(LongRect& rect) const;
  void FrameToWind(LongPoint& point) const;
  void FrameToWindR(LongRect& rect) const;
  void EnclToFrame(LongPoint& point) const;
  void EnclToFrameR(LongRect& rect) const;
  void FrameToEnclR(LongRect& rect) const;
  void EraseViewBackground(const LongRect& rect);
  void SetWhiteBackground();
  void BlackPen();
  void GreyPen();
  void LargeFont();
  bool UsingHQ() const { return IsHQRendering(); }
  void SetBorder(CPaneBorder* border);
  CPaneBorder* GetBorder() const { return border; }
  void GetMouse(LongPoint& point);
  // Whether the button is still down: a release ends it whether or not an event came.
  bool StillDown(CMachineEvent* event = nullptr);
  // Whether the mouse moved more than dh or dv from the start while the button stayed
  // down; false on release or after the ticks.
  bool GeneralWaitMouseMoved(const LongPoint& start, int16_t dh, int16_t dv, int32_t ticks);
  // Colour icons are not drawn on this platform.
  void PlotColourIconCentred();
  void SetWantsCursorTracking();
  // Places the native view at the frame's top left in its enclosure's coordinates.
  virtual void PlaceNativeView();

  int16_t width = 0;
  int16_t height = 0;
  int32_t hLocation = 0;
  int32_t vLocation = 0;
  uint8_t hSizing = 0;
  uint8_t vSizing = 0;
  LongRect frame{};
  LongRect aperture{};
  int32_t hOrigin = 0;
  int32_t vOrigin = 0;
  CPaneBorder* border = nullptr;
  uint8_t enabled = 0;
  uint8_t whiteBackground = 0;
  LongPoint lastMouse{};
  int16_t hqDepth = 0;
  uint8_t drawingNow = 0;
  LongRect hotRect{};
  uint8_t deferredRefresh = 0;
  int32_t toolTip = 0;
  uint8_t doesNotFollow = 0;
  uint8_t optionFlag = 0;
  uint8_t wantsFocus = 0;
  uint8_t enclosureRedraw = 0;
  uint8_t magnify = 0;
  uint8_t overlayItem = 0;        // appended to a form from a script's overlay template
  uint8_t excludedFromSpace = 0;  // left alone when a form opens or closes a band

  platform::ViewClient* viewBridge = nullptr;  // owned; its native view's client

  static CPane* gWantsUnmouseoverKissoff;  // the pane showing a mouse-over highlight
  // Set while a tracking loop runs; cleared when the button comes up.
  static bool gMouseDown;

 protected:
  // Makes the native view; scroll panes and controls make their own kinds.
  virtual platform::NativeView* MakeNativeView(const platform::NRect& frame);
  // Makes the bridge its native view reports to; controls make theirs by kind.
  virtual platform::ViewClient* MakeViewBridge();
  // Moves and resizes the pane, without redrawing, to cover the rectangle (in the
  // enclosure's frame coordinates) in the directions asked.
  void FitToRect(LongRect outer, bool horizontally, bool vertically);
};

void Pane_AdjustToEnclosure(CPane* pane, const LongRect& delta);
void Pane_EnclosureScrolled(CPane* pane, const LongPoint& delta);
