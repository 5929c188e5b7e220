// The common part of the native control peers (controls.cpp, controls_text.cpp): the
// model's values are pushed into the widget with the peer's own signal handlers blocked,
// so a value set by the program never comes back as the user's change, and the widget's
// tool tips ask the view's client.
#pragma once

#include <string>
#include <vector>

#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

class ControlPeer : public WidgetPeer {
 public:
  // A null widget is given later through Adopt.
  ControlPeer(NativeControl& control, GtkWidget* widget);
  ~ControlPeer() override;  // disconnects every handler the peer connected
  NativeControl& Control() const { return static_cast<NativeControl&>(view_); }

  // Pushes title, state, value, range, items and enabled to the widget, reporting nothing.
  void ControlChanged() final;
  void ToolTipsChanged() override;

  // True while any peer is pushing the program's values into its widget: signals that
  // GTK emits then (a radio group turning its other buttons off) are not the user's.
  static bool ProgramIsSetting();

 protected:
  // Takes a widget built after the peer began, and places it.
  void Adopt(GtkWidget* widget);
  // Called by ControlChanged with the peer's handlers blocked.
  virtual void Show() = 0;
  // Connects a handler whose data is this peer; blocked while the program sets values
  // and disconnected with the peer.
  gulong Connect(gpointer instance, const char* signal, GCallback callback, bool after = false);
  // Lets the widget be as small as the control's frame (the theme's sizes are larger
  // than the classic ones); done for the peer's own widget.
  static void Compact(GtkWidget* widget);
  // Buttons, pop-ups and tabs leave the keyboard focus where it was when clicked, so
  // that a click does not make the field being edited give up.
  void KeepFocusOnClick();
  // Disconnects them all; destructors call it before changing the widget.
  void Disconnect();
  // Runs work that tells a client of the user's doing, guarded.
  void Tell(const std::function<void()>& work);
  // The user changed the control: reported once to the view's and the window's clients.
  void User(int32_t state, double value);
  // Asks the view's client to carry out an editing command; true when it did.
  bool EditingCommand(const char* command);
  // The widget's top left in root window coordinates, for events forwarded to the window.
  NPoint RootOrigin() const;

 private:
  void HookToolTips();               // and lets the widget be as small as its frame
  std::vector<gpointer> instances_;  // every object the peer has handlers on
};

// Text as GTK takes it: valid UTF-8, a bad byte shown as U+FFFD (titles may come from
// damaged documents).
std::string ShownText(const std::string& text);

// The first toggle button in the widget, its internal children included (the one a
// combo box opens its menu with); null when none.
GtkWidget* InnerToggleButton(GtkWidget* widget);

std::unique_ptr<ViewPeer> MakeTextPeer(NativeControl& control);  // controls_text.cpp

}  // namespace platform::gtk
