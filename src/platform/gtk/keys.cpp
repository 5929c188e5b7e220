// GDK key events as the platform's key events. The key code comes from the hardware key
// alone, so a key means the same whatever the layout; the characters are what the layout
// types, except for the keys the program knows by their classic character codes, and with
// Control held they become control characters as the classic keyboard gave them.
#include <array>

#include "platform/gtk/gtkwindows.h"

namespace platform::gtk {

namespace {

// X key code (Linux input code + 8) → classic key code.
struct KeyPosition {
  guint16 x;
  uint16_t classic;
};
constexpr KeyPosition kKeyTable[] = {
    // letters, by position on the keyboard
    {38, 0}, {39, 1}, {40, 2}, {41, 3}, {43, 4}, {42, 5}, {52, 6}, {53, 7}, {54, 8},
    {55, 9}, {56, 11}, {24, 12}, {25, 13}, {26, 14}, {27, 15}, {29, 16}, {28, 17},
    {32, 31}, {30, 32}, {31, 34}, {33, 35}, {46, 37}, {44, 38}, {45, 40}, {57, 45},
    {58, 46},
    // digits of the top row
    {10, 18}, {11, 19}, {12, 20}, {13, 21}, {15, 22}, {14, 23}, {16, 26}, {17, 28},
    {18, 25}, {19, 29},
    // punctuation
    {20, 27}, {21, 24}, {34, 33}, {35, 30}, {47, 41}, {48, 39}, {49, 50}, {51, 42},
    {59, 43}, {60, 47}, {61, 44}, {94, 10},
    // editing and navigation
    {36, kReturnKeyCode}, {23, kTabKeyCode}, {65, 49}, {22, 51}, {9, kEscapeKeyCode},
    {119, 117}, {118, 114}, {146, 114}, {110, 115}, {115, 119}, {112, 116}, {117, 121},
    {113, kLeftArrowKeyCode}, {114, kRightArrowKeyCode}, {116, kDownArrowKeyCode},
    {111, kUpArrowKeyCode},
    // modifiers: Ctrl is Command, Alt is Option, Super is Control
    {37, 55}, {105, 54}, {50, 56}, {62, 60}, {66, 57}, {64, 58}, {108, 61}, {133, 59},
    {134, 62},
    // function keys
    {67, 122}, {68, 120}, {69, 99}, {70, 118}, {71, 96}, {72, 97}, {73, 98}, {74, 100},
    {75, 101}, {76, 109}, {95, 103}, {96, 111}, {191, 105}, {192, 107}, {193, 113},
    {194, 106}, {195, 64}, {196, 79}, {197, 80}, {198, 90},
    // keypad; Num Lock sits where the classic keypad had Clear
    {77, kClearKeyCode}, {104, kEnterKeyCode}, {90, 82}, {87, 83}, {88, 84}, {89, 85},
    {83, 86}, {84, 87}, {85, 88}, {79, 89}, {80, 91}, {81, 92}, {91, 65}, {63, 67},
    {86, 69}, {106, 75}, {82, 78}, {125, 81},
};

std::array<uint16_t, 256> BuildKeyMap() {
  std::array<uint16_t, 256> map;
  map.fill(kUnknownKeyCode);
  for (const KeyPosition& key : kKeyTable) map[key.x] = key.classic;
  return map;
}

// The characters of keys the program reads by their classic character codes.
const char* ClassicCharacters(uint16_t keyCode) {
  switch (keyCode) {
    case kReturnKeyCode: return "\r";
    case kTabKeyCode: return "\t";
    case kEscapeKeyCode: return "\x1b";
    case kEnterKeyCode: return "\x03";
    case kClearKeyCode: return "\x1b";
    case 51: return "\x08";   // Delete (backspace)
    case 117: return "\x7f";  // forward delete
    case 115: return "\x01";  // Home
    case 119: return "\x04";  // End
    case 116: return "\x0b";  // Page Up
    case 121: return "\x0c";  // Page Down
    case 114: return "\x05";  // Help
    case kLeftArrowKeyCode: return "\x1c";
    case kRightArrowKeyCode: return "\x1d";
    case kUpArrowKeyCode: return "\x1e";
    case kDownArrowKeyCode: return "\x1f";
    case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101:
    case 109: case 103: case 111: case 105: case 107: case 113: case 106: case 64: case 79:
    case 80: case 90:
      return "\x10";  // function keys
    default: return nullptr;
  }
}

// The modifier flag a modifier key changes, 0 for other keys.
uint32_t ModifierOfKey(uint16_t keyCode) {
  switch (keyCode) {
    case 55: case 54: return kCommandKeyFlag;
    case 56: case 60: return kShiftKeyFlag;
    case 58: case 61: return kOptionKeyFlag;
    case 59: case 62: return kControlKeyFlag;
    default: return 0;
  }
}

bool IsModifierKey(uint16_t keyCode) {
  return ModifierOfKey(keyCode) != 0 || keyCode == 57;  // Caps Lock
}

// With Control held, letters give 1 to 26 and the keys of @ ^ _ [ \ ] the codes 0, 30,
// 31, 27, 28, 29 (by position, so Control-Shift-2 is NUL on any layout).
std::string ControlCharacters(uint16_t keyCode, uint32_t flags, const std::string& typed) {
  bool shift = flags & kShiftKeyFlag;
  if (typed.size() == 1) {
    char c = typed[0];
    if (c >= 'a' && c <= 'z') return std::string(1, char(c - 'a' + 1));
    if (c >= 'A' && c <= 'Z') return std::string(1, char(c - 'A' + 1));
  }
  switch (keyCode) {
    case 19: if (shift) return std::string(1, '\0'); break;  // 2 @
    case 22: if (shift) return "\x1e"; break;                 // 6 ^
    case 27: if (shift) return "\x1f"; break;                 // - _
    case 33: return "\x1b";                                   // [
    case 42: return "\x1c";                                   // backslash
    case 30: return "\x1d";                                   // ]
    default: break;
  }
  return typed;
}

}  // namespace

uint16_t ClassicKeyCode(guint16 hardwareKeycode) {
  static const std::array<uint16_t, 256> map = BuildKeyMap();
  return hardwareKeycode < map.size() ? map[hardwareKeycode] : kUnknownKeyCode;
}

uint32_t ModifierFlags(guint state) {
  uint32_t flags = 0;
  if (state & GDK_SHIFT_MASK) flags |= kShiftKeyFlag;
  if (state & GDK_CONTROL_MASK) flags |= kCommandKeyFlag;
  if (state & GDK_MOD1_MASK) flags |= kOptionKeyFlag;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) flags |= kControlKeyFlag;
  return flags;
}

GdkModifierType GdkModifiers(uint32_t classic) {
  int state = 0;
  if (classic & kCommandKeyFlag) state |= GDK_CONTROL_MASK;
  if (classic & kShiftKeyFlag) state |= GDK_SHIFT_MASK;
  if (classic & kOptionKeyFlag) state |= GDK_MOD1_MASK;
  if (classic & kControlKeyFlag) state |= GDK_SUPER_MASK;
  return GdkModifierType(state);
}

InputEventRef KeyEventFromGdk(const GdkEventKey& key) {
  auto event = std::make_shared<InputEvent>();
  bool press = key.type == GDK_KEY_PRESS;
  event->keyCode = ClassicKeyCode(key.hardware_keycode);
  event->modifierFlags = ModifierFlags(key.state);
  event->timestamp = EventSeconds(key.time);
  if (IsModifierKey(event->keyCode)) {
    // GDK's state is the one before the key: the event carries the state after it.
    uint32_t changed = ModifierOfKey(event->keyCode);
    event->modifierFlags = press ? (event->modifierFlags | changed) : (event->modifierFlags & ~changed);
    event->type = kFlagsChanged;
    return event;
  }
  event->type = press ? kKeyDown : kKeyUp;
  if (const char* classic = ClassicCharacters(event->keyCode)) {
    event->characters = classic;
  } else if (gunichar c = gdk_keyval_to_unicode(key.keyval)) {
    char text[8];
    int length = g_unichar_to_utf8(c, text);
    event->characters.assign(text, size_t(length));
  }
  if (event->modifierFlags & kControlKeyFlag)
    event->characters = ControlCharacters(event->keyCode, event->modifierFlags, event->characters);
  return event;
}

}  // namespace platform::gtk
