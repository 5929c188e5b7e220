// CDesktop, the root of the view tree: every window has it as enclosure, and it keeps the
// program's windows in two ordered lists (the ordinary windows in the order they came,
// the floating ones last added first), orders them through the platform, redraws them
// together and carries out redraws that were put off. CDecorator places new windows.
#pragma once

#include <cstdint>

#include "framework/views/view.h"

class CWindow;

// While set, new windows open behind the others (the navigator made in the background).
extern bool gSuppressNewWindowSelect;

// Services of later layers the desktop calls; with none installed they do nothing.
struct DesktopHooks {
  void (*killToolTip)(bool force) = nullptr;
  // The lowest modal window that is up, or null.
  CWindow* (*findBottomModal)() = nullptr;
};
extern DesktopHooks gDesktopHooks;

class CDesktop : public CView {
 public:
  // Floating windows first, then the ordinary ones, then the desktop itself.
  void Dispose() override;

  void IDesktop(CBureaucrat* supervisor);
  void AddWind(CWindow* window);
  void RemoveWind(CWindow* window);
  void HideWind(CWindow* window);
  void ShowWind(CWindow* window);
  void SelectWind(CWindow* window);
  // The framework window of the platform's main window, when it is one of ours.
  CWindow* GetTopWindow();
  void UpdateWindows();
  void RefreshWindows();
  // Refreshes the direct panes of every window whose drawing was put off.
  void DoDeferredUpdates();

  bool Contains(const LongPoint& point) override;
  // Clicks less than 5 pixels apart both ways count as the same place.
  bool HitSamePart(const LongPoint& first, const LongPoint& second) override;
  void GetAperture(LongRect& aperture) override { aperture = bounds; }
  bool ReallyVisible() override { return visible != 0; }
  void Show() override;
  void Hide() override;
  void Activate() override { active = 1; }
  void Deactivate() override { active = 0; }
  void DispatchClick(const LongPoint&, CMachineEvent*) override {}
  void DispatchCursor(const LongPoint&) override {}
  void AdjustCursor(const LongPoint&) override {}

  LongRect bounds{};
  CList* windows = nullptr;
  CList* floatingWindows = nullptr;
  uint8_t deferredUpdatesPending = 0;
};

class CDecorator : public CObject {
 public:
  void IDecorator() {}
  // A new window opens one step down and right of the last one placed while that one is
  // still up; the first, or one that would leave the work area so, stays where its form
  // placed it.
  void PlaceNewWindow(CWindow* window);
  void CenterWindow(CWindow* window);
  // The visible document windows, in the order they came, stepped down and right from the
  // work area's top left (starting again at the top when a window would leave it); the
  // window in front stays in front.
  void Cascade();
  // The first window on the left half of its screen, the second on the right half, both
  // the screen's full height below the title bar.
  void SideBySide(CWindow* first, CWindow* second);
};

extern CDesktop* gDesktop;
extern CDecorator* gDecorator;
