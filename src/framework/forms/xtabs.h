// CTabControl, the tab item of forms (template kind 16): a native tab view labelled from
// the template's text (labels separated by ";"). Choosing a tab, with the mouse or with
// the arrow keys, sends the item message; while the form handles it, GetOldValue answers
// the tab chosen before. The form shows and hides its layers by the tab.
#pragma once

#include <cstdint>
#include <string>

#include "framework/views/control.h"
#include "framework/forms/form.h"

struct tTemplate;

class CTabControl : public CButton, public MFormButton, public MFormItemText {
 public:
  void ITabControl(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                   int16_t item);

  void AppendTabsMenu(ConstStringPtr definition);
  void AppendTabsMenu(const std::string& definition);
  // Every tab goes, then the definition's are appended.
  void ReplaceTabsMenu(const std::string& definition);
  void AppendTab(const std::string& label);
  // Empty for a number outside 1 to the count.
  std::string GetTabName(int16_t n);
  void SetTabName(int16_t n, const std::string& label);
  int16_t TabCount() const { return tabCount; }
  // The tab chosen before the click or key being handled; the current one otherwise.
  int32_t GetOldValue();
  void Highlight(int16_t n);
  // Keyboard selection: right arrow (29) the next tab, after the last the first; left
  // arrow (28) the previous, before the first the last; any other key tab 1.
  void QuasiHit(int16_t part, bool send, int key);

  // Selects tab n (below 1 or past the count: tab 1); a change sends the item message.
  void SetValue(int32_t n) override;
  int32_t GetValue() override;
  int32_t GetMaxValue() override { return tabCount; }
  void DoGoodClick(int16_t part) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void Activate() override;
  void Deactivate() override;

  // MFormButton: pressed by the form, as a click on the tab shown.
  void QuasiHit(bool fromKey, bool hit, int16_t part) override;
  // MFormItemText: the selected tab's name.
  std::string ItemText() override;

  int16_t tabCount = 0;
  int16_t oldValue = 0;  // 0 when no change is being handled

 private:
  platform::NativeControl* Tabs() const { return NativeControlView(); }
  void Select(int32_t n);
  // The tab chosen as far as this control knows: the native view has already moved on
  // when it tells of the user's click.
  int16_t shown_ = 0;
};
