// Keys in native text fields and text views ask the view's client for editing commands
// first; the user's edits become the control's title without a report. Tool tips of
// controls show the client's text.
#include "gui/platform/control_harness.h"

#include <memory>

#include "platform/nativetext.h"

namespace qs_gui {
namespace control_text_test {
namespace {

using TextControls = ControlWindowTest;

struct KeyCase {
  guint keyval;
  guint state;
  const char* command;
};

TEST_F(TextControls, KeysInAFieldReportTheirEditingCommands) {
  NativeControl* field = Add(ControlKind::TextField, {20, 20, 200, 30}, "Rent");
  Show();
  GtkWidget* entry = WidgetOf(field);
  window->MakeFirstResponder(field);
  gw::Pump();

  const KeyCase cases[] = {
      {GDK_KEY_Return, 0, "insertNewline:"},
      {GDK_KEY_KP_Enter, 0, "insertNewline:"},
      {GDK_KEY_Tab, 0, "insertTab:"},
      {GDK_KEY_Tab, GDK_CONTROL_MASK, "insertTab:"},  // out of a grid to the first field
      {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, "insertBacktab:"},
      {GDK_KEY_Escape, 0, "cancelOperation:"},
      {GDK_KEY_Up, 0, "moveUp:"},
      {GDK_KEY_Down, 0, "moveDown:"},
      {GDK_KEY_Left, 0, "moveLeft:"},
      {GDK_KEY_Right, 0, "moveRight:"},
      {GDK_KEY_Left, GDK_SHIFT_MASK, "moveLeftAndModifySelection:"},
      {GDK_KEY_Home, 0, "moveToBeginningOfLine:"},
      {GDK_KEY_End, 0, "moveToEndOfLine:"},
      {GDK_KEY_BackSpace, 0, "deleteBackward:"},
      {GDK_KEY_Delete, 0, "deleteForward:"},
  };
  // The client carries every command out: the field itself does nothing.
  for (const KeyCase& c : cases) recorder.handled.insert(c.command);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.command);
    recorder.commands.clear();
    PressKey(*window, c.keyval, c.state);
    EXPECT_EQ(recorder.commands, std::vector<std::string>{c.command});
  }
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Rent");
  EXPECT_TRUE(gtk_widget_has_focus(entry));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(TextControls, UnhandledCommandsEditAndTheTitleFollowsWithoutAReport) {
  NativeControl* field = Add(ControlKind::TextField, {20, 20, 200, 30}, "Rent");
  Show();
  GtkWidget* entry = WidgetOf(field);
  window->MakeFirstResponder(field);
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  gw::Pump();

  PressKey(*window, GDK_KEY_BackSpace);
  PressKey(*window, GDK_KEY_s);
  EXPECT_EQ(recorder.commands, std::vector<std::string>{"deleteBackward:"});
  EXPECT_EQ(field->Title(), "Rens");
  EXPECT_TRUE(recorder.reports.empty());

  // The program's text is shown, the caret where GTK keeps it.
  field->SetTitle("Rates");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Rates");
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(TextControls, AClickInAFieldGivesItTheKeys) {
  NativeView* pane = AddView({20, 80, 100, 40});
  window->MakeFirstResponder(pane);
  NativeControl* field = Add(ControlKind::TextField, {20, 20, 200, 30}, "Rent");
  Show();
  ClickCentre(WidgetOf(field));
  EXPECT_EQ(window->FirstResponder(), field);
  PressKey(*window, GDK_KEY_Escape);
  EXPECT_EQ(recorder.commands, std::vector<std::string>{"cancelOperation:"});
}

// A grid's cell editor is a field that goes as the next is made in another cell. The entry
// of an editable field that goes serves the next one made in its window: that one shows its
// own text and look where it stands, takes the user's edits, and keeps nothing of the field
// before; its redraws stay at its own place.
TEST_F(TextControls, AnEditableFieldsEntryServesTheNextFieldMadeThere) {
  Show();
  auto first = std::make_unique<platform::NativeTextControl>(NRect{20, 20, 120, 22}, false);
  first->SetText("hunter2");
  first->secure = true;
  window->ContentView()->AddSubview(first.get());
  first->AppearanceChanged();
  PumpFor(50);
  GtkWidget* entry = WidgetOf(first.get());
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));

  first->RemoveFromSuperview();
  first.reset();
  PumpFor(20);
  GtkAllocation at, clip;
  gtk_widget_get_allocation(entry, &at);
  EXPECT_LT(at.x + at.width, 0) << "a kept entry shows";
  EXPECT_FALSE(gtk_widget_get_can_focus(entry)) << "a kept entry takes the keys";
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "") << "a kept entry holds the text";

  auto second = std::make_unique<platform::NativeTextControl>(NRect{260, 150, 100, 22}, false);
  second->SetText("Rates");
  second->xalign = 1;
  window->ContentView()->AddSubview(second.get());
  PumpFor(50);
  ASSERT_EQ(WidgetOf(second.get()), entry);
  EXPECT_TRUE(gtk_widget_get_mapped(entry));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Rates");
  EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
  EXPECT_FLOAT_EQ(gtk_entry_get_alignment(GTK_ENTRY(entry)), 1.0f);
  EXPECT_TRUE(gtk_widget_get_can_focus(entry));
  gtk_widget_get_allocation(entry, &at);
  gtk_widget_get_clip(entry, &clip);
  EXPECT_EQ(at.x, 260);
  EXPECT_GE(clip.x, 250) << "its redraws reach to the left of it";
  EXPECT_GE(clip.y, 140) << "its redraws reach above it";

  // The user's edit reaches the new field, not the one gone.
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  gint end = gtk_entry_get_text_length(GTK_ENTRY(entry));
  gtk_editable_insert_text(GTK_EDITABLE(entry), "!", 1, &end);
  EXPECT_EQ(second->Text(), "Rates!");
  second->RemoveFromSuperview();
}

TEST_F(TextControls, KeysInATextViewReportTheirEditingCommands) {
  NativeControl* view = Add(ControlKind::TextView, {20, 20, 260, 120}, "First line");
  Show();
  GtkWidget* text = gtk_bin_get_child(GTK_BIN(WidgetOf(view)));
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(text));
  window->MakeFirstResponder(view);
  gw::Pump();
  EXPECT_TRUE(gtk_widget_has_focus(text));

  const KeyCase cases[] = {
      {GDK_KEY_Return, 0, "insertNewline:"},   {GDK_KEY_Tab, 0, "insertTab:"},
      {GDK_KEY_Escape, 0, "cancelOperation:"}, {GDK_KEY_Up, 0, "moveUp:"},
      {GDK_KEY_Down, 0, "moveDown:"},          {GDK_KEY_BackSpace, 0, "deleteBackward:"},
  };
  recorder.handled = {"insertNewline:", "insertTab:", "deleteBackward:"};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.command);
    recorder.commands.clear();
    PressKey(*window, c.keyval, c.state);
    EXPECT_EQ(recorder.commands, std::vector<std::string>{c.command});
  }
  EXPECT_EQ(view->Title(), "First line");

  // A newline the client leaves to the view is typed into the text.
  recorder.handled.clear();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_place_cursor(buffer, &end);
  PressKey(*window, GDK_KEY_Return);
  PressKey(*window, GDK_KEY_x);
  EXPECT_EQ(view->Title(), "First line\nx");
  EXPECT_TRUE(recorder.reports.empty());
}

// The visible tool tip window's text, empty when none shows.
std::string ShownToolTip() {
  std::string text;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    auto* window = GTK_WIDGET(w->data);
    if (!gtk_widget_get_visible(window) ||
        gtk_window_get_type_hint(GTK_WINDOW(window)) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
      continue;
    std::vector<GtkWidget*> pending{window};
    while (!pending.empty()) {
      GtkWidget* widget = pending.back();
      pending.pop_back();
      if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
        text += gtk_label_get_text(GTK_LABEL(widget));
      if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) pending.push_back(GTK_WIDGET(c->data));
        g_list_free(children);
      }
    }
  }
  g_list_free(windows);
  return text;
}

TEST_F(TextControls, ToolTipsShowTheClientsText) {
  NativeControl* button = Add(ControlKind::PushButton, {20, 20, 120, 30}, "Save");
  button->AddToolTip({0, 0, 120, 30}, 7);
  NativeControl* plain = Add(ControlKind::PushButton, {20, 80, 120, 30}, "Plain");
  plain->AddToolTip({0, 0, 120, 30}, 8);  // the client has no text for it
  Show();

  double wx, wy;
  PointAt(WidgetOf(button), 30, 15, &wx, &wy);
  PumpFor(300);
  PointAt(WidgetOf(button), 40, 16, &wx, &wy);
  gw::PumpUntil([] { return !ShownToolTip().empty(); });
  EXPECT_EQ(ShownToolTip(), "Saves the entry");

  PointAt(WidgetOf(plain), 30, 15, &wx, &wy);
  PumpFor(300);
  PointAt(WidgetOf(plain), 40, 16, &wx, &wy);
  PumpFor(1200);
  EXPECT_EQ(ShownToolTip(), "");
}

}  // namespace
}  // namespace control_text_test
}  // namespace qs_gui
