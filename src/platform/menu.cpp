// The headless menu: items kept in a vector, numbered from 1; pop-ups answer the choices
// a test scripted.
#include "platform/menu.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace platform {

namespace {
// Keeps menus as vectors of items, announces edits to one listener and resolves pop-up choices.
// The editing methods end in Changed, which hands the menu to the listener; edits made directly
// through an Item pointer are not announced. PopUp takes a scripted choice first, then asks the
// presenter, and otherwise answers 0. Items count from 1 outside and from 0 in the vector, which
// leaves 0 to mean none. The state below is shared by all menus and has no lock.
std::deque<int16_t> gScriptedChoices;
int gPopupCount = 0;
PopUpPresenter gPresenter = nullptr;
PopUpPlace gLastPlace;
std::shared_ptr<Menu> gMainMenu;
std::function<void(Menu*)> gChangeListener;
}  // namespace

void SetMenuChangeListener(std::function<void(Menu* menu)> listener) {
  gChangeListener = std::move(listener);
}

void Menu::Changed() {
  if (gChangeListener) gChangeListener(this);
}

void Menu::SetTitle(std::string title) {
  title_ = std::move(title);
  Changed();
}

void Menu::Clear() {
  items_.clear();
  Changed();
}

int16_t Menu::Append(std::string text, int32_t tag) { return Insert(Count(), std::move(text), tag); }

int16_t Menu::AppendSeparator() { return InsertSeparator(Count()); }

int16_t Menu::Insert(int16_t after, std::string text, int32_t tag) {
  MenuItem item;
  item.text = std::move(text);
  item.tag = tag;
  // The new item follows item number `after`, clamped to the list: with 3 items, -2 inserts at the
  // front and returns 1, while 9 appends and returns 4.
  std::size_t at = after < 0 ? 0 : std::min<std::size_t>(std::size_t(after), items_.size());
  items_.insert(items_.begin() + std::ptrdiff_t(at), std::move(item));
  Changed();
  return int16_t(at + 1);
}

int16_t Menu::InsertSeparator(int16_t after) {
  int16_t n = Insert(after, {});
  items_[std::size_t(n - 1)].separator = true;
  items_[std::size_t(n - 1)].enabled = false;
  // Insert already called the listener while the item was still an ordinary one; this second call
  // shows it the finished separator.
  Changed();
  return n;
}

void Menu::Remove(int16_t n) {
  if (!Item(n)) return;
  items_.erase(items_.begin() + (n - 1));
  Changed();
}

// The pointer leads into the vector, so it must not be kept across an insert, remove or clear.
// Numbers outside 1 to Count() give null, which the setters treat as nothing to do.
MenuItem* Menu::Item(int16_t n) {
  return n >= 1 && n <= Count() ? &items_[std::size_t(n - 1)] : nullptr;
}

const MenuItem* Menu::Item(int16_t n) const {
  return n >= 1 && n <= Count() ? &items_[std::size_t(n - 1)] : nullptr;
}

void Menu::SetText(int16_t n, std::string text) {
  MenuItem* item = Item(n);
  if (!item) return;
  item->text = std::move(text);
  Changed();
}

void Menu::SetEnabled(int16_t n, bool enabled) {
  MenuItem* item = Item(n);
  if (!item) return;
  item->enabled = enabled;
  Changed();
}

void Menu::SetChecked(int16_t n, bool checked) {
  MenuItem* item = Item(n);
  if (!item) return;
  item->checked = checked;
  Changed();
}

void Menu::SetImage(int16_t n, std::string image) {
  MenuItem* item = Item(n);
  if (!item) return;
  item->image = std::move(image);
  Changed();
}

void Menu::SetSubmenu(int16_t n, std::shared_ptr<Menu> submenu) {
  MenuItem* item = Item(n);
  if (!item) return;
  item->submenu = std::move(submenu);
  Changed();
}

int16_t Menu::FindText(const std::string& text) const {
  // Separators are passed over because their text is empty, and a search for empty text would
  // otherwise stop at one.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].text == text) return int16_t(i + 1);
  return 0;
}

int16_t Menu::FindTag(int32_t tag) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].tag == tag) return int16_t(i + 1);
  return 0;
}

bool Menu::FindTagDeep(int32_t tag, Menu** menu, int16_t* item) {
  // This level is searched before any submenu, so a match here wins even over a submenu listed
  // earlier. On failure the outputs are left untouched. Submenus must not lead back to this menu,
  // or an unsuccessful search would never end.
  if (int16_t n = FindTag(tag)) {
    *menu = this;
    *item = n;
    return true;
  }
  for (MenuItem& each : items_)
    if (each.submenu && each.submenu->FindTagDeep(tag, menu, item)) return true;
  return false;
}

bool Menu::FindKeyDeep(char key, uint32_t modifiers, Menu** menu, int16_t* item) {
  // Modifiers must match exactly, not just include the wanted ones. A key of 0 marks an item
  // without a shortcut, so searching for 0 finds nothing.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].key != 0 && items_[i].key == key && items_[i].keyModifiers == modifiers) {
      *menu = this;
      *item = int16_t(i + 1);
      return true;
    }
  for (MenuItem& each : items_)
    if (each.submenu && each.submenu->FindKeyDeep(key, modifiers, menu, item)) return true;
  return false;
}

void Menu::Open() {
  if (willOpen) willOpen(*this);
}

int16_t Menu::PopUp() { return PopUp(PopUpPlace{}); }

int16_t Menu::PopUp(const PopUpPlace& place) {
  ++gPopupCount;
  gLastPlace = place;
  // willOpen may fill or update the menu here, so it runs before a choice is made and checked
  // against the items.
  Open();
  int16_t choice = 0;
  // Each pop-up uses up one scripted choice, even one that is then refused.
  if (!gScriptedChoices.empty()) {
    choice = gScriptedChoices.front();
    gScriptedChoices.pop_front();
  } else if (gPresenter) {
    choice = gPresenter(*this, place);
  } else {
    return 0;
  }
  // Only an enabled, ordinary item counts as chosen: a scripted 5 in a menu of 3 items answers 0,
  // as does a disabled item or a separator.
  const MenuItem* chosen = Item(choice);
  return chosen && chosen->enabled && !chosen->separator ? choice : 0;
}

void SetPopUpPresenter(PopUpPresenter presenter) { gPresenter = presenter; }

void ScriptPopupChoice(int16_t item) { gScriptedChoices.push_back(item); }
void ClearScriptedPopupChoices() { gScriptedChoices.clear(); }
int PopupCount() { return gPopupCount; }
const PopUpPlace& LastPopUpPlace() { return gLastPlace; }

Menu* MainMenu() { return gMainMenu.get(); }
void SetMainMenu(std::shared_ptr<Menu> bar) {
  gMainMenu = std::move(bar);
  // Null tells the listener that the main menu itself was replaced, rather than one menu edited.
  if (gChangeListener) gChangeListener(nullptr);
}

}  // namespace platform
