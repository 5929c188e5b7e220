// CPopup, the popup-menu item of forms: a native pop-up button with an optional
// right-aligned label at its left, whose items come from a menu definition text. The form
// reads and sets its selection by item number; a change of selection by mouse or keyboard
// sends the item's message. The popup may take the keyboard: the arrow keys step through
// its enabled items and typing selects by prefix. A popup of periods carries the model's
// period pop-up, whose menu the period builders fill and the popup shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/forms/xbutton.h"
#include "platform/menu.h"

class CPeriodPopup;

// The estimated width of a label in the form's small font, as the classic layouts were
// measured: 1.15 times the sum of the character widths, + 2.
int16_t EstimatedLabelWidth(const std::string& title);

class CPopup : public CXButton, public MFormPopup {
 public:
  CPopup();
  ~CPopup() override;
  void IPopup(CView* enclosure, CBureaucrat* supervisor, const tTemplate& item, int16_t itemNumber);

  // Items separated by ";": "(" first disables an item, "-" (or "(-") is a separator line.
  void PAppendMenu(ConstStringPtr definition);
  // Items separated by ";" taken as they stand, only "(-" being a separator; a piece is at
  // most 255 bytes.
  void PAppendMenu(const char* definition);
  // The names of the compiled-in resources of a type ('form': the form templates' names).
  void PAddResMenu(OSType type);
  // Below 1, or beyond the items, selects the first.
  void PSetDfltItem(int16_t n);
  int16_t PGetDfltItem() const;
  void PGetDfItemStr(StringPtr out);
  void PGetItem(int16_t n, StringPtr out);  // separators read "(-"; empty beyond the items
  // The first item whose title matches the pattern (letter case ignored, "@" wildcards).
  int16_t FindItem(ConstStringPtr pattern);
  int16_t PCountMItems() const;
  bool ItemIsChecked(int16_t n) const { return n >= 1 && n == PGetDfltItem(); }
  void PSetItem(int16_t n, ConstStringPtr title);
  void PDelMenuItem(int16_t n);
  void PDelAllItems();
  void PEnableItem(int16_t n);
  void PDisableItem(int16_t n);
  void PCheckItem(int16_t n, bool on);
  // The image named (a compiled-in image) shown beside item n; empty removes it.
  void PSetItemImage(int16_t n, const std::string& imageName);
  platform::Menu* PGetMenuHandle() { return &Items(); }

  // The popup's period list, made on first use (its items then those of the list).
  CPeriodPopup& PeriodPopup();
  CPeriodPopup* GetPeriodPopup() const { return period_.get(); }
  // Shows the items and the selection as they are now (after editing the menu directly,
  // or a period list rebuilt).
  void SyncNative();

  // MFormPopup
  int16_t MenuItemCount() override { return PCountMItems(); }
  std::string MenuItemText(int16_t n) override;
  int16_t SelectedItem() override { return PGetDfltItem(); }
  void SelectItem(int16_t n) override { PSetDfltItem(n); }

  // The user chose an item: it becomes the selection and the message goes.
  void DoGoodClick(int16_t part) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoAutoKey(char key, CMachineEvent* event) override { DoKeyDown(key, event); }
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  // The form's properties of the item, each a pair of checked choices.
  void DoContextualMenu(const LongPoint& point, CMachineEvent* event) override;
  bool BecomeGopher() override;
  void UnbecomeGopher() override;
  void Deactivate() override;
  void Dispose() override;
  void Show() override;
  void Hide() override;
  void PlaceNativeView() override;
  void ResizeFrame(const LongRect& delta) override;
  void AdjustControlRectForPlatform(LongRect& rect) override { rect.left += 2; }

  // Set once any popup is built: popups take part in tabbing.
  static bool tabbablePopups;
  int16_t labelOffset = 0;
  platform::NativeControl* label = nullptr;  // null when the title is empty

  // The type-ahead shared by all popups: the prefix typed and the tick of its last key.
  static std::string typedPrefix;
  static uint32_t lastTypedTicks;

 private:
  platform::Menu& Items();
  const platform::Menu& Items() const;
  int16_t& Selected();
  int16_t Selected() const;
  // Selects the item and sends the message, as a choice of the user.
  void Choose(int16_t n);
  std::unique_ptr<platform::Menu> ownItems_ = std::make_unique<platform::Menu>();
  int16_t ownSelected_ = 0;
  std::unique_ptr<CPeriodPopup> period_;
  LongPoint labelAt_{};  // the label's top left from the pane's
};
