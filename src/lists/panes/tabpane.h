// The tab strip across the top of enquiry and history windows: overlapping tabs drawn from
// the application's tab images, each with a title, an optional icon and a command that
// choosing it sends up the chain of command. CTabView keeps a list window's view (its
// selection, highlight and scroll position) so the window can return to it.
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"
#include "foundation/core/objects.h"
#include "framework/views/view.h"
#include "platform/mactypes.h"

class CSelection;
class CSet;

class CTabPane : public CPane {
 public:
  static constexpr int16_t kMaxTabs = 12;

  // More than twelve tabs are cut to twelve (the drawing order holds no more).
  void ITabPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                int32_t left, int32_t top, uint8_t hSizing, uint8_t vSizing, int16_t item,
                int16_t tabCount);
  // The arrays stay the caller's and must outlive the pane; icons may be null (no icons).
  void SpecifyTabs(ConstStringPtr const* tabTitles, const int32_t* tabCommands, bool resetOrder,
                   const int16_t* tabIcons = nullptr);
  int16_t GetTabNum() const;
  void SelectTab(int16_t tab, bool redrawNow, bool sendCommand);
  // The tab delta places after the front one, wrapping; answers its command.
  int32_t ChangeTab(int16_t delta);
  // A command no tab carries changes nothing.
  void SelectTabCmd(int32_t command);
  // The tab under a point of the frame by its x alone; -1 outside the strip.
  int16_t TabAt(int32_t h) const;
  int32_t TabLeft(int16_t tab) const;
  int16_t TabCount() const { return count; }
  const int16_t* DrawingOrder() const { return order; }

  // CPane
  void Dispose() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(const LongRect& area) override;

  int16_t order[kMaxTabs]{};  // drawn in this order; the last is the front tab
  int16_t tabWidth = 126;
  int16_t tabHeight = 28;
  int16_t overlap = 10;
  int16_t itemNumber = 0;
  int16_t pressedPosition = -1;
  int16_t count = 0;
  ConstStringPtr const* titles = nullptr;
  const int32_t* commands = nullptr;
  const int16_t* icons = nullptr;

 private:
  void ResetOrder();
  int32_t StripStart() const;
  void SendFrontCommand();
  void RedrawTabRow();
};

class CTabView : public CObject {
 public:
  // Keeps copies of the selection and the set (either may be null).
  void ITabView(CSelection* selection, CSet* highlight, int32_t value, int16_t shortValue,
                LongPoint scroll);
  void Dispose() override;

  CSelection* selection = nullptr;
  CSet* highlight = nullptr;
  int32_t value = 0;
  int16_t shortValue = 0;
  LongPoint scroll{};
};
