// GDK key events become the platform's key events: the key code from the hardware key
// whatever the layout, the modifiers as the classic ones, control characters with Control.
#include <gdk/gdkkeysyms.h>

#include <memory>

#include "gui/platform/window_support.h"
#include "platform/gtk/gtkwindows.h"

namespace {

using namespace platform;
using platform::gtk::ClassicKeyCode;
using platform::gtk::KeyEventFromGdk;
using platform::gtk::ModifierFlags;

// Checks the path from a raw GDK key to what a window's client receives, in two halves. The first
// feeds hand-built events, made without any display queue, straight to the translation functions
// and compares key code, characters and modifiers with tables. The second shows a real window with
// a pane as first responder and puts keys on the display's queue. There the view is told not to
// take keys, so one key can be observed at both the view and the window's client. Tests of that
// half must pump the main loop until the expected count arrives before they look at the records.
GdkEventKey Key(guint16 keycode, guint keyval, guint state, bool press = true) {
  GdkEventKey key{};
  key.type = press ? GDK_KEY_PRESS : GDK_KEY_RELEASE;
  key.hardware_keycode = keycode;
  key.keyval = keyval;
  key.state = state;
  key.time = 5000;
  return key;
}

TEST(KeyTable, HardwareKeysGiveClassicKeyCodes) {
  // Key code 0 is a real key (hardware code 38, the A key), so an unmapped key such as 250 needs a
  // value of its own and cannot be reported as 0.
  struct Case {
    guint16 x;
    uint16_t classic;
    const char* name;
  } cases[] = {
      {36, 36, "Return"},   {23, 48, "Tab"},        {9, 53, "Escape"},     {104, 76, "keypad Enter"},
      {113, 123, "Left"},   {114, 124, "Right"},    {116, 125, "Down"},    {111, 126, "Up"},
      {38, 0, "A"},         {24, 12, "Q"},          {52, 6, "Z"},          {58, 46, "M"},
      {10, 18, "1"},        {11, 19, "2"},          {15, 22, "6"},         {19, 29, "0"},
      {67, 122, "F1"},      {76, 109, "F10"},       {96, 111, "F12"},      {110, 115, "Home"},
      {115, 119, "End"},    {112, 116, "Page Up"},  {117, 121, "Page Down"},
      {119, 117, "Delete"}, {22, 51, "Backspace"},  {118, 114, "Insert as Help"},
      {65, 49, "Space"},    {77, 71, "Num Lock as Clear"}, {90, 82, "keypad 0"},
      {37, 55, "Ctrl as Command"}, {64, 58, "Alt as Option"}, {133, 59, "Super as Control"},
      {50, 56, "Shift"},    {250, gtk::kUnknownKeyCode, "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassicKeyCode(c.x), c.classic) << c.name;
}

TEST(KeyTable, GdkStateGivesClassicModifiers) {
  EXPECT_EQ(ModifierFlags(0), 0u);
  EXPECT_EQ(ModifierFlags(GDK_SHIFT_MASK), kShiftKeyFlag);
  EXPECT_EQ(ModifierFlags(GDK_CONTROL_MASK), kCommandKeyFlag);
  EXPECT_EQ(ModifierFlags(GDK_MOD1_MASK), kOptionKeyFlag);
  // Super can arrive as either of two GDK bits, and each must give the Control flag by itself.
  EXPECT_EQ(ModifierFlags(GDK_SUPER_MASK), kControlKeyFlag);
  EXPECT_EQ(ModifierFlags(GDK_MOD4_MASK), kControlKeyFlag);
  EXPECT_EQ(ModifierFlags(GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_BUTTON1_MASK), 0u)
      << "Caps Lock, Num Lock and buttons are no modifiers";
  EXPECT_EQ(ModifierFlags(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK),
            kShiftKeyFlag | kCommandKeyFlag | kOptionKeyFlag | kControlKeyFlag);
}

TEST(KeyTable, KeysGiveTheirCharacters) {
  // The characters are a std::string because Control-Shift-2 types a single NUL; a plain C string
  // would end there and compare as empty. Control characters keep the low five bits of the letter:
  // a is 0x61, which gives 0x01, and ^ is 0x5e, which gives 0x1e. A comma has no such control
  // character and stays a comma. With a quote as keyval, the expected NUL can come only from the
  // hardware key, 11.
  struct Case {
    guint16 x;
    guint keyval;
    guint state;
    std::string characters;
    const char* name;
  } cases[] = {
      {38, GDK_KEY_a, 0, "a", "a"},
      {38, GDK_KEY_A, GDK_SHIFT_MASK, "A", "Shift-a"},
      {24, GDK_KEY_a, 0, "a", "the key of Q typing a (AZERTY)"},
      {36, GDK_KEY_Return, 0, "\r", "Return"},
      {23, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, "\t", "Shift-Tab"},
      {9, GDK_KEY_Escape, 0, "\x1b", "Escape"},
      {104, GDK_KEY_KP_Enter, 0, "\x03", "Enter"},
      {22, GDK_KEY_BackSpace, 0, "\x08", "Backspace"},
      {119, GDK_KEY_Delete, 0, "\x7f", "forward Delete"},
      {113, GDK_KEY_Left, 0, "\x1c", "Left"},
      {111, GDK_KEY_Up, 0, "\x1e", "Up"},
      {67, GDK_KEY_F1, 0, "\x10", "F1"},
      {26, GDK_KEY_eacute, 0, "\xc3\xa9", "a letter beyond ASCII"},
      {38, GDK_KEY_a, GDK_SUPER_MASK, "\x01", "Control-a"},
      {58, GDK_KEY_comma, GDK_SUPER_MASK, ",", "Control-comma (M key, AZERTY) stays"},
      {11, GDK_KEY_at, GDK_SUPER_MASK | GDK_SHIFT_MASK, std::string(1, '\0'), "Control-Shift-2"},
      {11, GDK_KEY_quotedbl, GDK_SUPER_MASK | GDK_SHIFT_MASK, std::string(1, '\0'),
       "Control-Shift-2 where Shift-2 is a quote"},
      {15, GDK_KEY_asciicircum, GDK_SUPER_MASK | GDK_SHIFT_MASK, "\x1e", "Control-Shift-6"},
      {38, GDK_KEY_a, GDK_CONTROL_MASK, "a", "Command-a keeps its letter"},
  };
  for (const Case& c : cases) {
    InputEventRef event = KeyEventFromGdk(Key(c.x, c.keyval, c.state));
    EXPECT_EQ(event->type, kKeyDown) << c.name;
    EXPECT_EQ(event->characters, c.characters) << c.name;
    // This shows only that the state passes through the event; the mapping itself is checked in
    // the test above.
    EXPECT_EQ(event->modifierFlags, ModifierFlags(c.state)) << c.name;
  }
  // A release carries the same key code as its press: hardware code 38 gives 0 here too.
  InputEventRef up = KeyEventFromGdk(Key(38, GDK_KEY_a, 0, false));
  EXPECT_EQ(up->type, kKeyUp);
  EXPECT_EQ(up->keyCode, 0);
}

TEST(KeyTable, ModifierKeysChangeTheFlags) {
  // GDK's state is the one before the key; the event holds the state after it.
  InputEventRef down = KeyEventFromGdk(Key(37, GDK_KEY_Control_L, GDK_SHIFT_MASK));
  EXPECT_EQ(down->type, kFlagsChanged);
  EXPECT_EQ(down->keyCode, 55);
  // The state held Shift alone, so Command is added by the key itself.
  EXPECT_EQ(down->modifierFlags, kShiftKeyFlag | kCommandKeyFlag);
  InputEventRef up = KeyEventFromGdk(Key(37, GDK_KEY_Control_L, GDK_SHIFT_MASK | GDK_CONTROL_MASK, false));
  EXPECT_EQ(up->type, kFlagsChanged);
  // The state still has the Control bit as the key goes up, and the event must drop it: Shift and
  // Control in, Shift out.
  EXPECT_EQ(up->modifierFlags, kShiftKeyFlag);
  InputEventRef super = KeyEventFromGdk(Key(133, GDK_KEY_Super_L, 0));
  EXPECT_EQ(super->modifierFlags, kControlKeyFlag);
}

// One clock serves all the calls, because it has to remember earlier times to notice a wrap. Only
// differences from the first result are compared. From 0xFFFFFF00 to 0x00000100 is 0x200, or 512
// ms. The late event at 0xFFFFFFF8 is 248 ms after the first and must step back; read as a second
// wrap it would land about 49.7 days ahead. The last call, 0x300 or 768 ms on, shows that the step
// back did not upset the count.
TEST(EventTimes, MillisecondsBecomeMonotonicSecondsAcrossTheWrap) {
  gtk::EventClock clock;
  double first = clock.Seconds(0xFFFFFF00u);
  double later = clock.Seconds(0xFFFFFFF0u);
  EXPECT_NEAR(later - first, 0.240, 1e-9);
  double wrapped = clock.Seconds(0x00000100u);
  EXPECT_NEAR(wrapped - first, 0.512, 1e-9) << "the 32-bit time wrapped; seconds go on";
  double late = clock.Seconds(0xFFFFFFF8u);  // an event from just before the wrap
  EXPECT_NEAR(late - first, 0.248, 1e-9);
  EXPECT_NEAR(clock.Seconds(0x00000200u) - first, 0.768, 1e-9);
}

// Keys put on the display's queue take GTK's road to the window's client and views.
class KeyEvents : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<NativeWindow>(NRect{100, 100, 300, 200},
                                             kTitledWindow | kClosableWindow | kResizableWindow);
    window_->client = &client_;
    // With the view declining keys, they go on to the window, where client_ records them.
    view_.takeKeys = false;
    pane_ = std::make_unique<NativeView>(NRect{10, 10, 100, 100});
    pane_->SetClient(&view_);
    window_->ContentView()->AddSubview(pane_.get());
    window_->MakeFirstResponder(pane_.get());
    ASSERT_TRUE(gw::ShowAndWait(*window_));
  }
  // The clients are declared before the window and the pane, which hold plain pointers to them.
  // Members are destroyed in reverse order, so the pointers stay valid until their holders are
  // gone.
  gw::RecordingWindow client_;
  gw::RecordingView view_;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<NativeView> pane_;
};

TEST_F(KeyEvents, ArrowsGiveTheirKeyCodesWhateverTheLayoutTypes) {
  // The keyvals of a layout that types nothing usual on the arrow keys still give arrows.
  struct Case {
    guint16 x;
    guint keyval;
    // The last two rows pair arrow keys with keyvals that are no arrows, so a translation that
    // went by keyval would fail them.
    uint16_t code;
  } cases[] = {{113, GDK_KEY_Left, 123}, {114, GDK_KEY_Right, 124}, {116, GDK_KEY_Down, 125},
               {111, GDK_KEY_Up, 126},   {113, GDK_KEY_KP_4, 123},  {111, GDK_KEY_VoidSymbol, 126}};
  for (const Case& c : cases) gw::PutKey(*window_, c.x, c.keyval, 0);
  // A fatal check, since the loop below indexes view_.keys up to the size of the table.
  ASSERT_TRUE(gw::PumpUntil([&] { return view_.keys.size() == std::size(cases); }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(view_.keys[i].keyCode, cases[i].code) << i;
    EXPECT_EQ(view_.keys[i].type, kKeyDown);
  }
  EXPECT_EQ(client_.keys.size(), std::size(cases)) << "the view let them pass to the window";
}

TEST_F(KeyEvents, ControlShiftTwoGivesNulWithKeyCode19) {
  // Super and Mod4 are both set, and the event must still carry the Control flag alone beside
  // Shift.
  gw::PutKey(*window_, 11, GDK_KEY_at, GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK);
  ASSERT_TRUE(gw::PumpUntil([&] { return !client_.sent.empty(); }));
  const InputEvent& key = client_.sent.back();
  EXPECT_EQ(key.type, kKeyDown);
  EXPECT_EQ(key.keyCode, 19);
  EXPECT_EQ(key.characters, std::string(1, '\0'));
  EXPECT_EQ(key.modifierFlags, kShiftKeyFlag | kControlKeyFlag);
}

TEST_F(KeyEvents, ModifierKeysReachTheWindowAsFlagsChanged) {
  gw::PutKey(*window_, 64, GDK_KEY_Alt_L, 0);
  // The release has the Alt bit in its state, yet the second event must report no modifiers.
  gw::PutKey(*window_, 64, GDK_KEY_Alt_L, GDK_MOD1_MASK, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return client_.flags.size() == 2; }));
  EXPECT_EQ(client_.flags[0].modifierFlags, kOptionKeyFlag);
  EXPECT_EQ(client_.flags[1].modifierFlags, 0u);
  EXPECT_TRUE(view_.keys.empty());
}

TEST_F(KeyEvents, KeysOfAFocusedTextEntryStayWithIt) {
  // A native entry (as the controls make them) with GTK's focus and no view of ours as
  // first responder takes the typing itself.
  GtkWidget* entry = gtk_entry_new();
  // The layout takes over the new entry's floating reference, so the test never frees it.
  gtk_layout_put(gtk::ContentLayoutOf(*window_), entry, 150, 20);
  gtk_widget_show(entry);
  window_->MakeFirstResponder(nullptr);
  gtk_widget_grab_focus(entry);
  gw::PutKey(*window_, 38, GDK_KEY_a, 0);
  gw::PutKey(*window_, 56, GDK_KEY_b, 0);
  // The text is made a std::string first; comparing the C pointers would compare addresses.
  ASSERT_TRUE(gw::PumpUntil([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "ab"; }));
  EXPECT_TRUE(client_.sent.empty());
  // Given back to a pane, keys go through the window again.
  window_->MakeFirstResponder(pane_.get());
  gw::PutKey(*window_, 54, GDK_KEY_c, 0);
  ASSERT_TRUE(gw::PumpUntil([&] { return view_.keys.size() == 1; }));
  EXPECT_EQ(view_.keys[0].characters, "c");
  // The entry still reads ab, so the c went to the pane alone and was not typed twice.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "ab");
}

}  // namespace
