// A menu without a window toolkit: an ordered list of items, each with its text, enabled
// and checked states, an image name and a tag for the caller's own use. Items are
// numbered from 1 as the platform's menus number them; a separator line is an item too.
// A window toolkit shows such a menu through its own menus; tests read it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct MenuItem {
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  int32_t tag = 0;
  std::string image;  // the name of the image shown beside the text; empty for none
};

class Menu {
 public:
  // Both answer the new item's number. The text is taken as it stands, never as menu
  // syntax.
  int16_t Append(std::string text, int32_t tag = 0);
  int16_t AppendSeparator();
  int16_t Count() const { return int16_t(items_.size()); }
  void Clear() { items_.clear(); }

  // Item n, or null when there is no such item.
  MenuItem* Item(int16_t n);
  const MenuItem* Item(int16_t n) const;
  // Setters ignore an item number that names no item.
  void SetText(int16_t n, std::string text);
  void SetEnabled(int16_t n, bool enabled);
  void SetChecked(int16_t n, bool checked);
  void SetImage(int16_t n, std::string image);
  // The first item with this text and with this tag; 0 when none.
  int16_t FindText(const std::string& text) const;
  int16_t FindTag(int32_t tag) const;

 private:
  std::vector<MenuItem> items_;
};

}  // namespace platform
