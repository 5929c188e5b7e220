// The headless menu: items kept in a vector, numbered from 1.
#include "platform/menu.h"

#include <utility>

namespace platform {

int16_t Menu::Append(std::string text, int32_t tag) {
  MenuItem item;
  item.text = std::move(text);
  item.tag = tag;
  items_.push_back(std::move(item));
  return Count();
}

int16_t Menu::AppendSeparator() {
  MenuItem item;
  item.separator = true;
  item.enabled = false;
  items_.push_back(std::move(item));
  return Count();
}

MenuItem* Menu::Item(int16_t n) {
  return n >= 1 && n <= Count() ? &items_[std::size_t(n - 1)] : nullptr;
}

const MenuItem* Menu::Item(int16_t n) const {
  return n >= 1 && n <= Count() ? &items_[std::size_t(n - 1)] : nullptr;
}

void Menu::SetText(int16_t n, std::string text) {
  if (MenuItem* item = Item(n)) item->text = std::move(text);
}

void Menu::SetEnabled(int16_t n, bool enabled) {
  if (MenuItem* item = Item(n)) item->enabled = enabled;
}

void Menu::SetChecked(int16_t n, bool checked) {
  if (MenuItem* item = Item(n)) item->checked = checked;
}

void Menu::SetImage(int16_t n, std::string image) {
  if (MenuItem* item = Item(n)) item->image = std::move(image);
}

int16_t Menu::FindText(const std::string& text) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].text == text) return int16_t(i + 1);
  return 0;
}

int16_t Menu::FindTag(int32_t tag) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].tag == tag) return int16_t(i + 1);
  return 0;
}

}  // namespace platform
