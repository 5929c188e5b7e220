// The toolbar tool that pops up a menu: the transaction window's type and Fields tools,
// the list windows' tool menus, and the filter pop-up inside a list window's search field.
// Its items are one ";"-separated text; it remembers the chosen (default) item and on a
// choice sends the item's command, prints a report, or tells its supervisor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/panes/toolicon.h"
#include "platform/cursor.h"  // RGBColor

class CForm;

class CMenuToolIcon : public CToolIcon {
 public:
  // An item command that names a report instead.
  static constexpr int32_t kReportItem = -1;
  // What a tool without item commands sends on a choice: the filter pop-up's notice.
  static constexpr int32_t kFilterChoice = 0x4000029a;

  // The items' commands (none: empty) and the menu text.
  void SetMenu(std::vector<int32_t> commands, std::string text);
  void SetDelegate(CForm* form, std::string key);

  int16_t PGetDfltItem() const { return defaultItem; }
  void PSetDfltItem(int16_t item);
  // The default item's text (item 0 reads as the first); empty beyond the last.
  void PGetDfItemStr(StringPtr text) const;
  int16_t PCountMItems() const;
  // The first item equal to the name ignoring case, from 1; 0 when none.
  int16_t FindItem(ConstStringPtr itemName) const;
  // Chooses from text typed after a leading "\"; never a separator or a disabled item.
  void SelectByWord(ConstStringPtr word);

  // CXIconPane: the pop-up style ignores both.
  void SetSelect(int16_t state) override;
  void SetEnable(bool on) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void Draw(const LongRect& area) override;
  void Dispose() override;

  std::vector<int32_t> itemCommands;
  std::string menuText;
  uint8_t popupStyle = 0;
  RGBColor colour{0xB0B0, 0xB0B0, 0xF8F8};
  int16_t defaultItem = 1;
  int16_t previousDefault = 0;
  CForm* delegate = nullptr;
  // The frame drawn around the search box the pop-up sits in; it follows the box's width.
  CPane* boxBorder = nullptr;
  std::string delegateKey;

 protected:
  std::string DrawnName() const override;

 private:
  // The n-th ";" piece from 1; empty when there is none.
  std::string Piece(int16_t n) const;
  void FitPopup();
  void DrawPopup();
};
