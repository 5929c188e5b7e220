// The view bridge: a pane's native view asks it to draw the pane and hands it the events
// aimed at the pane (clicks, keys, cursor, tool tips, font panel, magnification, drops,
// scroll snapping). The pane owns its bridge; a point in the view is a point in the
// pane's frame. Also the drawing steps the control bridges share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/nativeview.h"

class CMachineEvent;
class CPane;

// The click count of the last mouse-down a pane took; 0 for a contextual click.
extern int16_t gClicks;

// Wraps the native view of a pane that draws itself.
class QSView : public platform::ViewClient {
 public:
  explicit QSView(CPane* pane);
  ~QSView() override;

  void DrawRect(cairo_t* context, const platform::NRect& dirty) override;
  bool MouseDown(const platform::InputEventRef& event, platform::NPoint where) override;
  bool RightMouseDown(const platform::InputEventRef& event, platform::NPoint where) override;
  void MouseMoved(const platform::InputEventRef& event, platform::NPoint where) override;
  void CursorUpdate(platform::NPoint where) override;
  void MouseExited() override;
  bool KeyDown(const platform::InputEventRef& event) override;
  bool PassesClicksThrough() override;
  bool YieldsClicks() override;
  bool AcceptsFirstResponder() override;
  platform::NRect AdjustScroll(const platform::NRect& proposed,
                               const platform::NRect& current) override;
  std::string ToolTip(int32_t userData, platform::NPoint where) override;
  void ChangeFont(const std::string& family, double size) override;
  void Magnify(double amount) override;
  int16_t PerformDrop(platform::Pasteboard& pasteboard) override;

  CPane* pane;

 protected:
  // Set false when the bridge goes: a click may dispose of the pane and with it this bridge.
  std::shared_ptr<bool> alive_;
};

// Shared by the view and control bridges.
namespace bridge {
// Whether the pane's enclosure takes plain clicks on it.
bool PassesClicksThrough(CPane* pane);
std::string ToolTip(CPane* pane, int32_t userData);
// After the view drew, an enclosure that asked for it draws again over the same area.
void RedrawEnclosure(CPane* pane, cairo_t* context, const platform::NRect& dirty);
// A contextual click: the pane's last click point, its click, then its contextual menu
// unless the click ended the pane.
void ContextualClick(CPane* pane, const platform::InputEventRef& event, platform::NPoint where,
                     const std::shared_ptr<bool>& alive);
// The window's director's answer to a drop, -1 without one.
int16_t DropOnWindow(CPane* pane, platform::Pasteboard& pasteboard);
// The framework's key character of a key event: arrows become 28 to 31, anything else the
// first byte of its text (0 when it has none).
int KeyCharacter(const platform::InputEvent& event);
}  // namespace bridge
