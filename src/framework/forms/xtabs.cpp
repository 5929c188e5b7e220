// The tab control: its tabs, the item message a change of tab sends, and the previous tab
// kept while the form handles it.
#include "framework/forms/xtabs.h"

#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "platform/nativeview.h"

// Keeps a row of tabs in the native tab view and turns a change of selection into a button
// message. Selection by code or by key goes through Select to DoGoodClick, which puts the tab left
// behind in oldValue, moves shown_ on, lets CButton handle the click and then clears oldValue.
// Select compares against shown_ to tell a real change from a repeat, so shown_ has to follow the
// native view. Tabs are numbered from 1, and 0 stands for none.
void CTabControl::ITabControl(CView* encl, CBureaucrat* sup, const tTemplate& entry,
                              int16_t item) {
  const LongRect& r = entry.rect;
  IControl(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
           entry.hSizing, entry.vSizing, platform::ControlKind::TabView, item);
  // Templates with fonts below 12 points get the small tabs and the 11-point font.
  if (auto* tabs = Tabs(); tabs && entry.fontSize >= 1 && entry.fontSize <= 11)
    tabs->controlSize = 1;
  SetWantsClicks(true);
  ApplyItemFlags(this, entry.flags);
  AppendTabsMenu(entry.text);
  command = kItemMessage | item;
}

void CTabControl::AppendTabsMenu(ConstStringPtr definition) {
  AppendTabsMenu(PToStd(definition));
}

void CTabControl::AppendTabsMenu(const std::string& definition) {
  if (definition.empty()) return;
  int32_t kept = command;
  command = 0;  // adding the first tab selects it: no message for that
  size_t start = 0;
  for (;;) {
    size_t end = definition.find(';', start);
    // The text "A;;B" gives three tabs, the middle one unnamed, and a trailing semicolon adds an
    // unnamed last tab.
    AppendTab(definition.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (IsVisible()) Refresh();
  command = kept;
}

void CTabControl::ReplaceTabsMenu(const std::string& definition) {
  if (auto* tabs = Tabs()) {
    tabs->SetItems({});
    tabs->SetValue(0);
  }
  tabCount = 0;
  // With shown_ at 0 the first tab appended counts as a change, even if tab 1 was showing before,
  // so DoGoodClick sets shown_ to 1 again.
  shown_ = 0;
  AppendTabsMenu(definition);
}

void CTabControl::AppendTab(const std::string& label) {
  auto* tabs = Tabs();
  if (!tabs || tabCount == INT16_MAX) return;
  std::vector<std::string> labels = tabs->Items();
  labels.push_back(label);
  tabs->SetItems(std::move(labels));
  ++tabCount;
  if (tabCount == 1) Select(1);
}

std::string CTabControl::GetTabName(int16_t n) {
  auto* tabs = Tabs();
  if (!tabs || n < 1 || n > tabCount || size_t(n) > tabs->Items().size()) return {};
  return tabs->Items()[size_t(n - 1)];
}

void CTabControl::SetTabName(int16_t n, const std::string& label) {
  auto* tabs = Tabs();
  if (!tabs || n < 1 || n > tabCount || size_t(n) > tabs->Items().size()) return;
  std::vector<std::string> labels = tabs->Items();
  labels[size_t(n - 1)] = label;
  tabs->SetItems(std::move(labels));
}

int32_t CTabControl::GetValue() {
  auto* tabs = Tabs();
  return tabs ? int32_t(tabs->Value()) : 0;
}

int32_t CTabControl::GetOldValue() {
  return oldValue ? oldValue : GetValue();
}

void CTabControl::Select(int32_t n) {
  if (n < 1 || n > tabCount) n = 1;
  auto* tabs = Tabs();
  if (!tabs || tabCount == 0) return;
  tabs->SetValue(n);
  if (shown_ == n) return;
  // The native tab view tells of a new selection as the user's.
  DoGoodClick(1);
}

void CTabControl::SetValue(int32_t n) {
  Prepare();
  Select(n);
}

void CTabControl::DoGoodClick(int16_t part) {
  int16_t now = int16_t(GetValue());
  // A value the key handler has already put here is kept. Otherwise the tab left is shown_, or the
  // present one when none was shown yet: going from tab 2 to 3 gives oldValue 2 and shown_ 3
  // during the message.
  if (!oldValue) oldValue = shown_ ? shown_ : now;
  shown_ = now;
  Refresh();
  CButton::DoGoodClick(part);
  oldValue = 0;
}

void CTabControl::Highlight(int16_t) {
  LongRect strip = frame;
  // Repaints at most the top 24 units of the frame, whichever tab number is passed.
  strip.bottom = std::min(strip.bottom, strip.top + 24);
  RefreshRect(strip);
}

void CTabControl::QuasiHit(int16_t, bool, int key) {
  if (!IsEnabled() || tabCount == 0) return;
  int32_t current = GetValue();
  int32_t next;
  if (key == kRightArrowChar)
    next = current >= tabCount ? 1 : current + 1;
  else if (key == kLeftArrowChar)
    next = current <= 1 ? tabCount : current - 1;
  else
    next = 1;  // no tab has a key letter
  Highlight(int16_t(next));
  oldValue = int16_t(current);
  Prepare();
  Select(next);
  // Cleared here as well, because Select returns before DoGoodClick when the tab does not change,
  // as with a single tab.
  oldValue = 0;
}

void CTabControl::QuasiHit(bool, bool hit, int16_t part) {
  if (hit && IsEnabled()) DoGoodClick(part);  // as a click on the tab shown
}

void CTabControl::DoKeyDown(int key, CMachineEvent* event) {
  if (key == kLeftArrowChar || key == kRightArrowChar) {
    QuasiHit(int16_t(0), true, key);
    return;
  }
  CButton::DoKeyDown(key, event);
}

void CTabControl::Activate() {
  if (!active) CControl::Activate();
}

void CTabControl::Deactivate() {
  if (active) CControl::Deactivate();
}

std::string CTabControl::ItemText() {
  return GetTabName(int16_t(GetValue()));
}
