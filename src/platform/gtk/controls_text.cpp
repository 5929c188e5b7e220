// Native text fields (GtkEntry) and text views (GtkTextView in a GtkScrolledWindow). The
// control's title is the text: the program's title is shown, the user's edits go back to
// the title without a report. An editable text control (NativeTextControl) also has its
// typed keys handed to its client first, every edit proposed to its delegate before GTK
// makes it (a rewritten text replaces it), its selection kept, and its look (bullets,
// alignment, digits of one width, the drill-down arrow) shown. Keys that ask for an editing command (the widget's key
// bindings, and the keys it has no binding for) go to the view's client by the classic
// command names first; a client that carries one out stops the widget's own handling.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gtk/controlpeer.h"
#include "platform/gtk/gtkwindows.h"
#include "platform/nativetext.h"

namespace platform::gtk {

namespace {

// The command a cursor movement asks for.
std::string MoveCommand(GtkMovementStep step, gint count, gboolean extend) {
  bool back = count < 0;
  const char* name = nullptr;
  switch (step) {
    case GTK_MOVEMENT_LOGICAL_POSITIONS:
    case GTK_MOVEMENT_VISUAL_POSITIONS:
      name = back ? "moveLeft" : "moveRight";
      break;
    case GTK_MOVEMENT_WORDS:
      name = back ? "moveWordLeft" : "moveWordRight";
      break;
    case GTK_MOVEMENT_DISPLAY_LINES:
      name = back ? "moveUp" : "moveDown";
      break;
    case GTK_MOVEMENT_DISPLAY_LINE_ENDS:
    case GTK_MOVEMENT_PARAGRAPH_ENDS:
      name = back ? "moveToBeginningOfLine" : "moveToEndOfLine";
      break;
    case GTK_MOVEMENT_PARAGRAPHS:
      name = back ? "moveToBeginningOfParagraph" : "moveToEndOfParagraph";
      break;
    case GTK_MOVEMENT_PAGES:
    case GTK_MOVEMENT_HORIZONTAL_PAGES:
      name = back ? "pageUp" : "pageDown";
      break;
    case GTK_MOVEMENT_BUFFER_ENDS:
      name = back ? "moveToBeginningOfDocument" : "moveToEndOfDocument";
      break;
  }
  std::string command = name ? name : "moveRight";
  return command + (extend ? "AndModifySelection:" : ":");
}

std::string DeleteCommand(GtkDeleteType type, gint count) {
  bool back = count < 0;
  switch (type) {
    case GTK_DELETE_CHARS:
      return back ? "deleteBackward:" : "deleteForward:";
    case GTK_DELETE_WORD_ENDS:
    case GTK_DELETE_WORDS:
      return back ? "deleteWordBackward:" : "deleteWordForward:";
    case GTK_DELETE_DISPLAY_LINE_ENDS:
    case GTK_DELETE_PARAGRAPH_ENDS:
      return back ? "deleteToBeginningOfLine:" : "deleteToEndOfLine:";
    case GTK_DELETE_DISPLAY_LINES:
    case GTK_DELETE_PARAGRAPHS:
      return back ? "deleteToBeginningOfParagraph:" : "deleteToEndOfParagraph:";
    case GTK_DELETE_WHITESPACE:
      return "deleteForward:";
  }
  return "deleteForward:";
}

// Keys the widgets take without a key binding signal. A text view has bindings for the
// arrows up and down, a field has none (GTK would move the focus).
const char* UnboundKeyCommand(const GdkEventKey& event, bool field) {
  guint state = event.state & gtk_accelerator_get_default_mod_mask();
  bool shift = state & GDK_SHIFT_MASK;
  switch (event.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_KP_Enter:
      return field ? nullptr : "insertNewline:";  // a field's is its "activate" binding
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      // Ctrl+Tab takes a field's keyboard out of a grid to the form's first field.
      if (state & GDK_CONTROL_MASK) return field && !shift ? "insertTab:" : nullptr;
      return shift ? "insertBacktab:" : "insertTab:";
    case GDK_KEY_ISO_Left_Tab:
      return (state & GDK_CONTROL_MASK) ? nullptr : "insertBacktab:";
    case GDK_KEY_Escape:
      return "cancelOperation:";
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return !field ? nullptr : shift ? "moveUpAndModifySelection:" : "moveUp:";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return !field ? nullptr : shift ? "moveDownAndModifySelection:" : "moveDown:";
    default:
      return nullptr;
  }
}

// The editing command of a key by the role its key code gives it.
const char* RoleCommand(const InputEvent& event) {
  switch (event.keyCode) {
    case kReturnKeyCode:
    case kEnterKeyCode:
      return "insertNewline:";
    case kTabKeyCode:
      return (event.modifierFlags & kShiftKeyFlag) ? "insertBacktab:" : "insertTab:";
    case kEscapeKeyCode:
      return "cancelOperation:";
    default:
      return nullptr;
  }
}

class TextPeer : public ControlPeer {
 public:
  TextPeer(NativeControl& control, GtkWidget* widget) : ControlPeer(control, widget) {}

  // The window's keys go to GTK's focus widget only while it is the first responder.
  void BecameFirstResponder() override {
    if (editor_) gtk_widget_grab_focus(editor_);
  }

  // A key dispatched through the window that no key equivalent took: the widget has it as
  // GTK would have given it, and asks the client for its editing commands.
  bool TakeKey(const InputEventRef& event) override {
    const GdkEventKey* key = KeyInFlightFor(editor_);
    if (!key || !event || event->type != kKeyDown) return false;
    // A key the user's assignment gave another key's role acts by that role alone.
    if (event->keyCode != ClassicKeyCode(key->hardware_keycode)) {
      if (const char* command = RoleCommand(*event)) EditingCommand(command);
      return true;
    }
    GdkEvent* copy = gdk_event_copy(reinterpret_cast<const GdkEvent*>(key));
    gtk_widget_event(editor_, copy);
    gdk_event_free(copy);
    return true;
  }

  bool ShowCharacterChooser() override {
    if (!editor_ || !gtk_widget_get_sensitive(editor_)) return false;
    gtk_widget_grab_focus(editor_);
    g_signal_emit_by_name(editor_, "insert-emoji");
    return true;
  }

 protected:
  // Hooks the key press and the key binding signals of the editing widget.
  void HookKeys(GtkWidget* editor, bool field) {
    editor_ = editor;
    field_ = field;
    // A click in the text makes the control the first responder, as the keys then follow.
    Connect(editor, "focus-in-event",
            G_CALLBACK(+[](GtkWidget*, GdkEvent*, TextPeer* self) -> gboolean {
              NativeControl& control = self->Control();
              NativeWindow* window = control.Window();
              if (window && window->FirstResponder() != &control)
                Guarded([&] { window->MakeFirstResponder(&control); });
              // Refused (the field being left would not let go): the keys go back there.
              if (window && window->FirstResponder() != &control && window->FirstResponder())
                if (ViewPeer* peer = window->FirstResponder()->Peer()) peer->BecameFirstResponder();
              return FALSE;
            }));
    Connect(editor, "key-press-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, TextPeer* self) -> gboolean {
              if (self->TypedKey(*event)) return TRUE;
              const char* command = UnboundKeyCommand(*event, self->field_);
              return command && self->EditingCommand(command);
            }));
    // Presses go through the window after GTK placed the insertion point: the field's
    // coach tip and select-all rule, its own contextual menu instead of GTK's, and the
    // program's bookkeeping of clicks.
    Connect(editor, "button-press-event",
            G_CALLBACK(+[](GtkWidget* w, GdkEventButton* event, TextPeer* self) -> gboolean {
              if (event->type != GDK_BUTTON_PRESS || (event->button != 1 && event->button != 3))
                return FALSE;
              bool right = event->button == 3;
              if (!right) GTK_WIDGET_GET_CLASS(w)->button_press_event(w, event);
              self->Pressed(*event, right);
              return TRUE;
            }));
    Connect(editor, "button-release-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, TextPeer* self) -> gboolean {
              if (event->button == 1 || event->button == 3)
                self->Pressed(*event, event->button == 3, true);
              return FALSE;
            }));
    Connect(editor, "backspace", G_CALLBACK(+[](GtkWidget* w, TextPeer* self) {
              self->Command(w, "backspace", "deleteBackward:");
            }));
    Connect(editor, "cut-clipboard", G_CALLBACK(+[](GtkWidget* w, TextPeer* self) {
              self->Command(w, "cut-clipboard", "cut:");
            }));
    Connect(editor, "copy-clipboard", G_CALLBACK(+[](GtkWidget* w, TextPeer* self) {
              self->Command(w, "copy-clipboard", "copy:");
            }));
    Connect(editor, "paste-clipboard", G_CALLBACK(+[](GtkWidget* w, TextPeer* self) {
              self->Command(w, "paste-clipboard", "paste:");
            }));
    Connect(editor, "toggle-overwrite", G_CALLBACK(+[](GtkWidget* w, TextPeer* self) {
              self->Command(w, "toggle-overwrite", "toggleOverwriteMode:");
            }));
    Connect(editor, "insert-at-cursor", G_CALLBACK(+[](GtkWidget* w, const gchar*, TextPeer* self) {
              self->Command(w, "insert-at-cursor", "insertText:");
            }));
    Connect(editor, "move-cursor",
            G_CALLBACK(+[](GtkWidget* w, GtkMovementStep step, gint count, gboolean extend,
                           TextPeer* self) {
              self->Command(w, "move-cursor", MoveCommand(step, count, extend).c_str());
            }));
    Connect(editor, "delete-from-cursor",
            G_CALLBACK(+[](GtkWidget* w, GtkDeleteType type, gint count, TextPeer* self) {
              self->Command(w, "delete-from-cursor", DeleteCommand(type, count).c_str());
            }));
    if (field) {
      Connect(editor, "activate", G_CALLBACK(+[](GtkWidget* w, TextPeer* self) {
                self->Command(w, "activate", "insertNewline:");
              }));
    } else {
      Connect(editor, "select-all", G_CALLBACK(+[](GtkWidget* w, gboolean select, TextPeer* self) {
                if (select) self->Command(w, "select-all", "selectAll:");
              }));
    }
  }

  // A press or release in the widget, as the window's mouse event there.
  void Pressed(const GdkEventButton& event, bool right, bool released = false) {
    NativeControl& control = Control();
    NativeWindow* window = control.Window();
    if (!window) return;
    NPoint origin = RootOrigin();
    NPoint where = control.ConvertToContent({event.x_root - origin.x, event.y_root - origin.y});
    uint8_t type = released ? (right ? kRightMouseUp : kLeftMouseUp)
                            : (right ? kRightMouseDown : kLeftMouseDown);
    guint button = right ? GDK_BUTTON3_MASK : GDK_BUTTON1_MASK;
    NoteButtons(released ? event.state & ~button : event.state | button);
    InputEventRef mouse = MakeMouseEvent(type, where.x, where.y, ModifierFlags(event.state), 1);
    Tell([&] { Deliver(*window, mouse); });
  }

  // The user edited the text: the title follows without a report; an editable text
  // control's model follows with the insertion point and tells its delegate.
  void TextEdited(const char* text, int caret = -1) {
    if (ProgramIsSetting()) return;
    NativeControl& control = Control();
    if (auto* editable = dynamic_cast<NativeTextControl*>(&control); editable && caret >= 0) {
      Guarded([&] { editable->EditedByToolkit(text ? text : "", size_t(caret), size_t(caret)); });
      return;
    }
    Guarded([&] { control.SetTitle(text ? text : ""); });
  }

  // A key that types characters into an editable text control goes to its client, which
  // applies its rules and types it through the model.
  bool TypedKey(const GdkEventKey& key) {
    auto* editable = dynamic_cast<NativeTextControl*>(&Control());
    if (!editable || !editable->Client() || ProgramIsSetting()) return false;
    InputEventRef event = KeyEventFromGdk(key);
    if (event->type != kKeyDown || event->characters.empty()) return false;
    if (event->modifierFlags & (kCommandKeyFlag | kControlKeyFlag)) return false;
    auto first = static_cast<unsigned char>(event->characters[0]);
    if (first < 32 || first == 127) return false;
    bool taken = false;
    Tell([&] {
      SetCurrentEvent(event);
      taken = editable->Client()->KeyDown(event);
    });
    return taken;
  }

  // Proposes the text an edit of GTK's would make; true lets GTK make it. A rewritten text
  // is shown at once with the insertion point as far from the end as GTK's would be.
  bool Proposed(GtkWidget* widget, const std::string& proposed, int caretFromEnd) {
    auto* control = dynamic_cast<NativeTextControl*>(&Control());
    if (!control || ProgramIsSetting()) return true;
    std::string replacement;
    TextVerdict verdict = TextVerdict::kTake;
    Guarded([&] { verdict = control->Propose(proposed, replacement); });
    if (verdict == TextVerdict::kTake) return true;
    if (verdict == TextVerdict::kReplace) {
      int length = int(g_utf8_strlen(replacement.c_str(), -1));
      int caret = std::max(0, length - caretFromEnd);
      Guarded([&] { control->EditedByToolkit(replacement, size_t(caret), size_t(caret)); });
    } else {
      gtk_widget_error_bell(widget);
    }
    return false;
  }

 private:
  // A key binding signal: the client's command stops the widget's own handler.
  void Command(GtkWidget* editor, const char* signal, const char* command) {
    if (EditingCommand(command)) g_signal_stop_emission_by_name(editor, signal);
  }

  GtkWidget* editor_ = nullptr;  // the entry or text view, owned by the widget
  bool field_ = true;
};

// Set on an entry once it had an icon.
constexpr const char* kHadIcon = "qs-had-icon";
// A field's own font: its style provider, and the style that provider gives.
constexpr const char* kFontProvider = "qs-font-provider";
constexpr const char* kFontStyle = "qs-font-style";

// A field given a size of its own (a grid's cell editor, in the cell's size) shows its text
// in it, a pixel a point as the grid draws the cell, and is as tall as that font needs; 0
// leaves the theme's. A family and style of its own (a report's font) likewise; a family
// name that would not stand quoted in a style sheet is left out. The provider is loaded
// again only when the style changes: a field shows itself again at every key.
void SizeFont(GtkWidget* widget, const platform::NativeTextControl& control) {
  const int pixels = control.fontSize > 0 ? int(std::lround(control.fontSize)) : 0;
  std::string css;
  if (pixels > 0) css += "font-size: " + std::to_string(pixels) + "px; ";
  const std::string& family = control.fontFamily;
  if (!family.empty() && family.find_first_of("\"\\\n;{}") == std::string::npos &&
      g_utf8_validate(family.data(), gssize(family.size()), nullptr))
    css += "font-family: \"" + family + "\"; ";
  if (control.fontStyle & 1) css += "font-weight: bold; ";
  if (control.fontStyle & 2) css += "font-style: italic; ";
  if (!css.empty()) css = "* { " + css + "}";
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), kFontProvider));
  if (!provider) {
    if (css.empty()) return;
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_set_data_full(G_OBJECT(widget), kFontProvider, provider, g_object_unref);
  } else if (const auto* given = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kFontStyle));
             given != nullptr && css == given) {
    return;
  }
  g_object_set_data_full(G_OBJECT(widget), kFontStyle, g_strdup(css.c_str()), g_free);
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

// A grid's cell editor ends and another begins at every move between cells. An editable
// field's entry that goes is kept hidden in its layout for the next field made there: a
// move then places a widget that is already there instead of taking one out of the window
// and putting a new one in, which made GTK lay out and style a new entry every time.
class SpareEntries {
 public:
  // An entry of the layout the control will sit in, or null; the caller takes its reference.
  static GtkWidget* Take(NativeControl& control) {
    NPoint at;
    GtkLayout* layout = LayoutFor(control, &at);
    auto* spares = layout ? static_cast<std::vector<GtkWidget*>*>(g_object_get_data(G_OBJECT(layout), kKey))
                          : nullptr;
    if (!spares || spares->empty()) return nullptr;
    GtkWidget* entry = spares->back();
    spares->pop_back();
    return entry;
  }
  // Keeps the entry, hidden and empty, in the layout it sits in, with the caller's
  // reference; false when it is not kept (no layout, or enough kept already).
  static bool Keep(GtkWidget* entry) {
    GtkWidget* parent = gtk_widget_get_parent(entry);
    if (!GTK_IS_LAYOUT(parent) || gtk_widget_in_destruction(parent)) return false;
    if (g_object_get_data(G_OBJECT(entry), kHadIcon)) return false;  // its icon stays
    auto* spares = static_cast<std::vector<GtkWidget*>*>(g_object_get_data(G_OBJECT(parent), kKey));
    if (!spares) {
      spares = new std::vector<GtkWidget*>;
      g_object_set_data_full(G_OBJECT(parent), kKey, spares, [](gpointer data) {
        auto* kept = static_cast<std::vector<GtkWidget*>*>(data);
        for (GtkWidget* widget : *kept) g_object_unref(widget);
        delete kept;
      });
    }
    // The old editor and the new one live together until the old one's disposal.
    if (spares->size() >= kKept) return false;
    Away(entry, true);
    // A hidden widget keeps no text (a password's) and no state of the field it showed.
    gtk_entry_set_text(GTK_ENTRY(entry), "");
    gtk_entry_set_overwrite_mode(GTK_ENTRY(entry), FALSE);
    gtk_widget_set_tooltip_text(entry, nullptr);
    spares->push_back(entry);
    return true;
  }
  // Puts a shown entry out of sight and out of the keyboard's way, or back in its way. A
  // child shown or hidden makes GTK redraw the whole layout it sits in (the grid under a
  // cell editor); moved, it redraws just the places it leaves and takes.
  static void Away(GtkWidget* entry, bool away) {
    if (away) {
      if (gtk_widget_has_focus(entry))
        if (GtkWidget* toplevel = gtk_widget_get_toplevel(entry); GTK_IS_WINDOW(toplevel))
          gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
      if (GtkWidget* parent = gtk_widget_get_parent(entry); GTK_IS_LAYOUT(parent))
        gtk_layout_move(GTK_LAYOUT(parent), entry, kAway, kAway);
    }
    gtk_widget_set_can_focus(entry, !away);
  }

 private:
  static constexpr const char* kKey = "qs-spare-entries";
  static constexpr size_t kKept = 2;
  static constexpr int kAway = -32000;
};

class TextFieldPeer : public TextPeer {
 public:
  explicit TextFieldPeer(NativeControl& control)
      : TextFieldPeer(control, dynamic_cast<NativeTextControl*>(&control) ? SpareEntries::Take(control) : nullptr) {}

  ~TextFieldPeer() override {
    if (!keepable_) return;
    // The peer's handlers go with it; the entry stays for the next field.
    Disconnect();
    if (SpareEntries::Keep(widget_)) widget_ = nullptr;
  }

  // An editable field shown once stays shown to GTK: hidden, it is put out of sight.
  void ShowWidget(bool shown) override {
    if (!keepable_ || (!shown && !gtk_widget_get_visible(widget_)))
      return TextPeer::ShowWidget(shown);
    if (shown) {
      gtk_widget_show(widget_);
      gint x = 0, y = 0;
      gtk_container_child_get(GTK_CONTAINER(layout_), widget_, "x", &x, "y", &y, nullptr);
      if (x != int(shown_.x) || y != int(shown_.y))
        gtk_layout_move(layout_, widget_, int(shown_.x), int(shown_.y));
    }
    SpareEntries::Away(widget_, !shown);
  }

 private:
  TextFieldPeer(NativeControl& control, GtkWidget* spare)
      : TextPeer(control, spare ? spare : gtk_entry_new()),
        keepable_(dynamic_cast<NativeTextControl*>(&control) != nullptr) {
    // The spare's reference passed to the peer, which took one of its own.
    if (spare) g_object_unref(spare);
    gtk_entry_set_width_chars(GTK_ENTRY(widget_), 1);  // the frame gives the width
    HookKeys(widget_, true);
    Connect(widget_, "changed", G_CALLBACK(+[](GtkEditable* editable, TextFieldPeer* self) {
              gchar* text = gtk_editable_get_chars(editable, 0, -1);
              self->TextEdited(text, gtk_editable_get_position(editable));
              g_free(text);
            }));
    if (keepable_) HookEdits();
    ControlChanged();
    // Placed by the base before this peer could show the entry its own way.
    if (layout_) ShowWidget(!view_.IsHiddenOrHasHiddenAncestor());
  }

 protected:
  void Show() override {
    auto* entry = GTK_ENTRY(widget_);
    std::string text = ShownText(Control().Title());
    if (text != gtk_entry_get_text(entry)) gtk_entry_set_text(entry, text.c_str());
    if (auto* control = dynamic_cast<NativeTextControl*>(&Control())) ShowEditable(*control);
  }

 private:
  // Every insertion and deletion is proposed first; the selection follows the widget's.
  void HookEdits() {
    Connect(widget_, "insert-text",
            G_CALLBACK(+[](GtkEditable* editable, const gchar* text, gint length, gint* position,
                           TextFieldPeer* self) {
              std::string now = gtk_entry_get_text(GTK_ENTRY(editable));
              size_t at = NativeTextControl::ByteOffset(now, size_t(std::max(*position, 0)));
              std::string inserted(text, length < 0 ? std::strlen(text) : size_t(length));
              std::string proposed = now.substr(0, at) + inserted + now.substr(at);
              int fromEnd = int(g_utf8_strlen(now.c_str() + at, -1));
              if (!self->Proposed(GTK_WIDGET(editable), proposed, fromEnd))
                g_signal_stop_emission_by_name(editable, "insert-text");
            }));
    Connect(widget_, "delete-text",
            G_CALLBACK(+[](GtkEditable* editable, gint start, gint end, TextFieldPeer* self) {
              std::string now = gtk_entry_get_text(GTK_ENTRY(editable));
              if (end < 0) end = gint(g_utf8_strlen(now.c_str(), -1));
              size_t from = NativeTextControl::ByteOffset(now, size_t(std::max(start, 0)));
              size_t to = NativeTextControl::ByteOffset(now, size_t(std::max(end, 0)));
              std::string proposed = now.substr(0, from) + now.substr(to);
              int fromEnd = int(g_utf8_strlen(now.c_str() + to, -1));
              if (!self->Proposed(GTK_WIDGET(editable), proposed, fromEnd))
                g_signal_stop_emission_by_name(editable, "delete-text");
            }));
    auto selected = G_CALLBACK(+[](GObject* object, GParamSpec*, TextFieldPeer* self) {
      if (ProgramIsSetting()) return;
      gint start = 0;
      gint end = 0;
      if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(object), &start, &end))
        start = end = gtk_editable_get_position(GTK_EDITABLE(object));
      auto& control = static_cast<NativeTextControl&>(self->Control());
      control.SelectedByToolkit(size_t(start), size_t(end));
    });
    Connect(widget_, "notify::cursor-position", selected);
    Connect(widget_, "notify::selection-bound", selected);
  }

  void ShowEditable(NativeTextControl& control) {
    auto* entry = GTK_ENTRY(widget_);
    gtk_entry_set_visibility(entry, !control.secure);
    gtk_editable_set_editable(GTK_EDITABLE(entry), control.editable && control.IsEnabled());
    gtk_entry_set_alignment(entry, float(control.xalign));
    gtk_entry_set_has_frame(entry, control.bordered);
    SizeFont(widget_, control);
    // An entry asked for no icon at all makes an empty one at its layout's origin, which
    // stretches every redraw of the entry to that corner: set only an icon that shows or goes.
    if (control.drillDown || g_object_get_data(G_OBJECT(entry), kHadIcon)) {
      gtk_entry_set_icon_from_icon_name(entry, GTK_ENTRY_ICON_SECONDARY,
                                        control.drillDown ? "go-next-symbolic" : nullptr);
      g_object_set_data(G_OBJECT(entry), kHadIcon, GINT_TO_POINTER(1));
    }
    PangoAttrList* attributes = pango_attr_list_new();
    if (control.tabularDigits) pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum"));
    gtk_entry_set_attributes(entry, attributes);
    pango_attr_list_unref(attributes);
    if (gtk_widget_has_focus(widget_))
      gtk_editable_select_region(GTK_EDITABLE(entry), gint(control.SelectionStart()),
                                 gint(control.SelectionEnd()));
  }

  bool keepable_;  // an editable field: its entry is kept for the next one when the peer goes
};

class TextViewPeer : public TextPeer {
 public:
  explicit TextViewPeer(NativeControl& control)
      : TextPeer(control, gtk_scrolled_window_new(nullptr, nullptr)), text_(gtk_text_view_new()) {
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget_), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget_), FALSE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget_), GTK_SHADOW_IN);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text_), 3);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text_), 3);
    gtk_container_add(GTK_CONTAINER(widget_), text_);
    gtk_widget_show(text_);
    HookKeys(text_, false);
    Connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_)), "changed",
            G_CALLBACK(+[](GtkTextBuffer* buffer, TextViewPeer* self) {
              GtkTextIter caret;
              gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
              bool editable = dynamic_cast<NativeTextControl*>(&self->Control()) != nullptr;
              self->TextEdited(BufferText(buffer).c_str(),
                               editable ? gtk_text_iter_get_offset(&caret) : -1);
            }));
    if (dynamic_cast<NativeTextControl*>(&control)) HookEdits();
    ControlChanged();
  }

 protected:
  void Show() override {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_));
    std::string text = ShownText(Control().Title());
    if (text != BufferText(buffer)) gtk_text_buffer_set_text(buffer, text.c_str(), -1);
    auto* editable = dynamic_cast<NativeTextControl*>(&Control());
    if (editable) SizeFont(text_, *editable);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text_),
                               Control().IsEnabled() && (!editable || editable->editable));
    // Only a field asked to scroll shows a bar; another keeps its size as its text grows.
    if (editable)
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget_), GTK_POLICY_NEVER,
                                     editable->verticalScroller ? GTK_POLICY_AUTOMATIC
                                                                : GTK_POLICY_EXTERNAL);
    if (editable && gtk_widget_has_focus(text_)) {
      GtkTextIter start, end;
      gtk_text_buffer_get_iter_at_offset(buffer, &start, gint(editable->SelectionStart()));
      gtk_text_buffer_get_iter_at_offset(buffer, &end, gint(editable->SelectionEnd()));
      gtk_text_buffer_select_range(buffer, &start, &end);
    }
  }

 private:
  // Every insertion and deletion in the buffer is proposed first.
  void HookEdits() {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_));
    Connect(buffer, "insert-text",
            G_CALLBACK(+[](GtkTextBuffer* buffer, GtkTextIter* at, const gchar* text, gint length,
                           TextViewPeer* self) {
              std::string now = BufferText(buffer);
              size_t offset = NativeTextControl::ByteOffset(now, size_t(gtk_text_iter_get_offset(at)));
              std::string inserted(text, length < 0 ? std::strlen(text) : size_t(length));
              std::string proposed = now.substr(0, offset) + inserted + now.substr(offset);
              int fromEnd = int(g_utf8_strlen(now.c_str() + offset, -1));
              if (!self->Proposed(self->text_, proposed, fromEnd))
                g_signal_stop_emission_by_name(buffer, "insert-text");
            }));
    Connect(buffer, "delete-range",
            G_CALLBACK(+[](GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end,
                           TextViewPeer* self) {
              std::string now = BufferText(buffer);
              size_t from = NativeTextControl::ByteOffset(now, size_t(gtk_text_iter_get_offset(start)));
              size_t to = NativeTextControl::ByteOffset(now, size_t(gtk_text_iter_get_offset(end)));
              std::string proposed = now.substr(0, from) + now.substr(to);
              int fromEnd = int(g_utf8_strlen(now.c_str() + to, -1));
              if (!self->Proposed(self->text_, proposed, fromEnd))
                g_signal_stop_emission_by_name(buffer, "delete-range");
            }));
  }

  static std::string BufferText(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string result = text ? text : "";
    g_free(text);
    return result;
  }

  GtkWidget* text_;  // owned by the scrolled window
};

}  // namespace

std::unique_ptr<ViewPeer> MakeTextPeer(NativeControl& control) {
  if (control.Kind() == ControlKind::TextView) return std::make_unique<TextViewPeer>(control);
  return std::make_unique<TextFieldPeer>(control);
}

}  // namespace platform::gtk
