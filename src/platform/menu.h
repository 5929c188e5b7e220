// A menu without a window toolkit: an ordered list of items, each with its text, enabled
// and checked states, an image name, a tag for the caller's own use, an action name, a
// key equivalent and possibly a submenu. Items are numbered from 1 as the platform's
// menus number them; a separator line is an item too. The menu bar is such a menu whose
// items hold the bar's menus as submenus. A window toolkit shows these menus through its
// own; tests read them directly, open them and script the choice of a pop-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Menu;
class NativeWindow;

// Where a pop-up opens: the top-left of the menu at a point of a window's content, and the
// text size of its items. No window: at the pointer; size 0: the toolkit's own.
struct PopUpPlace {
  NativeWindow* window = nullptr;
  double x = 0, y = 0;
  double fontSize = 0;
};

struct MenuItem {
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  int32_t tag = 0;
  std::string image;  // the name of the image shown beside the text; empty for none
  std::string action;  // the message the item sends when chosen; empty for none
  std::string toolTip;  // shown while the pointer rests on the item; empty for none
  // A lower-case letter typed with the modifiers (the classic Command, Shift ... bits).
  char key = 0;
  uint32_t keyModifiers = 0;
  std::shared_ptr<Menu> submenu;
};

class Menu {
 public:
  explicit Menu(std::string title = {}) : title_(std::move(title)) {}

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);

  // Both answer the new item's number. The text is taken as it stands, never as menu
  // syntax.
  int16_t Append(std::string text, int32_t tag = 0);
  int16_t AppendSeparator();
  // Insert after the first `after` items; past the end, at the end. Answer the new number.
  int16_t Insert(int16_t after, std::string text, int32_t tag = 0);
  int16_t InsertSeparator(int16_t after);
  void Remove(int16_t n);  // ignores a number that names no item
  int16_t Count() const { return int16_t(items_.size()); }
  void Clear();

  // Item n, or null when there is no such item.
  MenuItem* Item(int16_t n);
  const MenuItem* Item(int16_t n) const;
  // Setters ignore an item number that names no item.
  void SetText(int16_t n, std::string text);
  void SetEnabled(int16_t n, bool enabled);
  void SetChecked(int16_t n, bool checked);
  void SetImage(int16_t n, std::string image);
  void SetSubmenu(int16_t n, std::shared_ptr<Menu> submenu);
  // The first item with this text and with this tag; 0 when none.
  int16_t FindText(const std::string& text) const;
  int16_t FindTag(int32_t tag) const;

  // The first item with the tag in this menu, else in its submenus in order, depth first;
  // the menu holding it and its number go to the out-values. False when none.
  bool FindTagDeep(int32_t tag, Menu** menu, int16_t* item);
  // The first item, searched as FindTagDeep does, whose key equivalent is this key with
  // exactly these modifiers.
  bool FindKeyDeep(char key, uint32_t modifiers, Menu** menu, int16_t* item);

  // Called as the menu opens, before anything of it is shown.
  std::function<void(Menu&)> willOpen;
  // Opening runs willOpen; nothing is chosen.
  void Open();
  // Pops the menu up: opens it and takes the next scripted choice. Answers the chosen
  // item, 0 when the menu was dismissed or the choice names no enabled item.
  int16_t PopUp();
  int16_t PopUp(const PopUpPlace& place);

 private:
  void Changed();
  std::string title_;
  std::vector<MenuItem> items_;
};

// A window toolkit shows pop-ups itself: the presenter opens the menu at the pointer and
// answers the item chosen, 0 when dismissed. Scripted choices still come first.
using PopUpPresenter = int16_t (*)(Menu& menu, const PopUpPlace& place);
void SetPopUpPresenter(PopUpPresenter presenter);

// Headless pop-ups answer these choices in turn (0 dismisses); with none queued a pop-up
// is dismissed.
void ScriptPopupChoice(int16_t item);
void ClearScriptedPopupChoices();
// How many pop-ups were shown since the start, and where the last one was asked to open.
int PopupCount();
const PopUpPlace& LastPopUpPlace();

// Told after a menu changes through its own calls, and with null when the bar is replaced:
// a window toolkit shows the change. Items edited through Item() show when their menu
// next opens.
void SetMenuChangeListener(std::function<void(Menu* menu)> listener);

// The application's menu bar; null until the application installs one.
Menu* MainMenu();
void SetMainMenu(std::shared_ptr<Menu> bar);

}  // namespace platform
