// Native GTK controls behind the platform's controls: push buttons, check boxes and radio
// buttons, pop-ups over a list model, sliders, progress bars and tab views (text fields and
// text views are in controls_text.cpp). The program's values are shown with the peer's
// handlers blocked; the widgets' own signals report the user's changes, once per action.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/events.h"
#include "platform/gtk/controlpeer.h"
#include "platform/gtk/gtkwindows.h"

namespace platform::gtk {

namespace {

int gSettingDepth = 0;

struct ProgramSetting {
  ProgramSetting() { ++gSettingDepth; }
  ~ProgramSetting() { --gSettingDepth; }
  ProgramSetting(const ProgramSetting&) = delete;
  ProgramSetting& operator=(const ProgramSetting&) = delete;
};

}  // namespace

// ---- the common part ----

std::string ShownText(const std::string& text) {
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

GtkWidget* InnerToggleButton(GtkWidget* widget) {
  if (GTK_IS_TOGGLE_BUTTON(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          auto** found = static_cast<GtkWidget**>(data);
          if (!*found) *found = InnerToggleButton(child);
        },
        &found);
  return found;
}

namespace {

// Forms give controls the classic sizes (push buttons and pop-ups 20 pixels high, check
// boxes 16, fields 22): the theme's minimum sizes and paddings must not make them
// larger than their frames, or they would cover their neighbours.
constexpr const char* kControlClass = "qs-control";
constexpr const char* kControlStyle = R"css(
button.qs-control, checkbutton.qs-control, radiobutton.qs-control, combobox.qs-control button,
entry.qs-control, scale.qs-control, progressbar.qs-control {
  min-height: 0; min-width: 0;
}
button.qs-control { padding: 0 8px; }
combobox.qs-control button { padding: 0 4px 0 8px; }
entry.qs-control { padding: 0 4px; }
checkbutton.qs-control, radiobutton.qs-control { padding: 0; }
checkbutton.qs-control check, radiobutton.qs-control radio { margin: 0 4px 0 0; }
checkbutton.qs-control label, radiobutton.qs-control label { padding: 0; margin: 0; }
combobox.qs-control cellview { padding: 0; margin: 0; }
combobox.qs-control arrow { min-width: 12px; min-height: 12px; }
progressbar.qs-control { -GtkProgressBar-min-horizontal-bar-width: 0;
  -GtkProgressBar-min-vertical-bar-height: 0; }
progressbar.qs-control trough, progressbar.qs-control progress { min-width: 0; min-height: 0; }
progressbar.qs-control trough { min-height: 4px; }
scale.qs-control { padding: 0; }
scale.qs-control trough, scale.qs-control highlight { min-width: 0; min-height: 4px; }
scale.qs-control slider { min-width: 14px; min-height: 14px; margin: -6px; }
notebook.qs-control tab { padding: 2px 10px; min-height: 0; }
.qs-small { font-size: 11px; }
.qs-mini { font-size: 8px; }
label.qs-control { padding: 0; margin: 0; }
)css";

void StyleControl(GtkWidget* widget) {
  static bool installed = false;
  if (!installed) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kControlStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    installed = true;
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), kControlClass);
}

}  // namespace

ControlPeer::ControlPeer(NativeControl& control, GtkWidget* widget) : WidgetPeer(control, widget) {
  if (widget_) HookToolTips();
}

void ControlPeer::Adopt(GtkWidget* widget) {
  widget_ = g_object_ref_sink(widget);
  layout_ = nullptr;
  HookToolTips();
  Place();
}

void ControlPeer::Compact(GtkWidget* widget) {
  StyleControl(widget);
}

void ControlPeer::KeepFocusOnClick() {
  gtk_widget_set_focus_on_click(widget_, FALSE);
}

void ControlPeer::HookToolTips() {
  StyleControl(widget_);
  Connect(widget_, "query-tooltip",
          G_CALLBACK(+[](GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                         ControlPeer* self) -> gboolean {
            gboolean shown = FALSE;
            Guarded([&] {
              NativeControl& control = self->Control();
              if (!control.Client()) return;
              NPoint where{double(x), double(y)};
              for (const NativeView::ToolTip& tip : control.ToolTips()) {
                const NRect& r = tip.rect;
                if (!keyboard &&
                    (where.x < r.x || where.y < r.y || where.x >= r.MaxX() || where.y >= r.MaxY()))
                  continue;
                std::string text = control.Client()->ToolTip(tip.userData, where);
                if (text.empty()) return;
                gtk_tooltip_set_text(tooltip, ShownText(text).c_str());
                GdkRectangle area{int(r.x), int(r.y), int(r.width), int(r.height)};
                gtk_tooltip_set_tip_area(tooltip, &area);
                shown = TRUE;
                return;
              }
            });
            return shown;
          }));
  gtk_widget_set_has_tooltip(widget_, !Control().ToolTips().empty());
}

ControlPeer::~ControlPeer() {
  Disconnect();
}

void ControlPeer::Disconnect() {
  for (gpointer instance : instances_)
    g_signal_handlers_disconnect_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
  instances_.clear();
}

bool ControlPeer::ProgramIsSetting() {
  return gSettingDepth > 0;
}

gulong ControlPeer::Connect(gpointer instance, const char* signal, GCallback callback, bool after) {
  if (std::find(instances_.begin(), instances_.end(), instance) == instances_.end())
    instances_.push_back(instance);
  return g_signal_connect_data(instance, signal, callback, this, nullptr,
                               after ? G_CONNECT_AFTER : GConnectFlags(0));
}

void ControlPeer::ControlChanged() {
  ProgramSetting setting;
  // Unblocked however Show ends.
  struct Blocked {
    explicit Blocked(ControlPeer* peer) : peer(peer) {
      for (gpointer instance : peer->instances_)
        g_signal_handlers_block_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        peer);
    }
    ~Blocked() {
      for (gpointer instance : peer->instances_)
        g_signal_handlers_unblock_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                          peer);
    }
    ControlPeer* peer;
  } blocked(this);
  gtk_widget_set_sensitive(widget_, Control().IsEnabled());
  GtkStyleContext* style = gtk_widget_get_style_context(widget_);
  for (auto [size, name] : {std::pair{1, "qs-small"}, std::pair{2, "qs-mini"}}) {
    if (Control().controlSize == size)
      gtk_style_context_add_class(style, name);
    else
      gtk_style_context_remove_class(style, name);
  }
  Show();
}

void ControlPeer::ToolTipsChanged() {
  gtk_widget_set_has_tooltip(widget_, !Control().ToolTips().empty());
}

void ControlPeer::Tell(const std::function<void()>& work) {
  // The clients may close the window and so delete this peer: nothing of it is touched
  // afterwards, and the widget outlives the GTK signal still running on it.
  GtkWidget* widget = GTK_WIDGET(g_object_ref(widget_));
  Guarded(work);
  g_idle_add(
      [](gpointer widget) -> gboolean {
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
      },
      widget);
}

void ControlPeer::User(int32_t state, double value) {
  if (ProgramIsSetting()) return;
  NativeControl& control = Control();
  Tell([&] { control.UserChanged(state, value); });
}

bool ControlPeer::EditingCommand(const char* command) {
  if (ProgramIsSetting()) return false;
  bool done = false;
  NativeControl& control = Control();
  Tell([&] {
    if (control.Client()) done = control.Client()->EditingCommand(control, command);
  });
  return done;
}

NPoint ControlPeer::RootOrigin() const {
  int x = 0, y = 0;
  if (GdkWindow* window = gtk_widget_get_window(widget_)) gdk_window_get_origin(window, &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget_, &allocation);
  if (!gtk_widget_get_has_window(widget_)) {
    x += allocation.x;
    y += allocation.y;
  }
  return {double(x), double(y)};
}

namespace {

// ---- buttons ----

bool IsDefaultKey(const std::string& key) {
  return key == "\r" || key == "\n" || key == "\x03";
}

// Sets a button's title, which gives way (shortened in the middle) rather than push the
// button past its frame over its neighbours: a title shown for a moment, such as a key
// equivalent, may be longer than the frame.
void SetButtonTitle(GtkButton* button, const char* title) {
  gtk_button_set_label(button, title);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  if (child && GTK_IS_LABEL(child)) gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_MIDDLE);
}

// PNG data decoded; null when it does not decode. The caller owns the result.
GdkPixbuf* DecodePNG(const unsigned char* data, size_t size) {
  if (!data || !size) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  if (gdk_pixbuf_loader_write(loader, data, size, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader))
      pixbuf = GDK_PIXBUF(g_object_ref(decoded));
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

class ButtonPeer : public ControlPeer {
 public:
  explicit ButtonPeer(NativeControl& control)
      : ControlPeer(control, gtk_button_new_with_label("")) {
    Connect(widget_, "clicked", G_CALLBACK(+[](GtkButton*, ButtonPeer* self) {
              // The click is the current event: a button may look at the keys held with it.
              GdkModifierType state;
              if (gtk_get_current_event_state(&state)) SetCurrentEvent(MakeModifierEvent(ModifierFlags(state)));
              self->User(self->Control().State(), self->Control().Value());
            }));
    KeepFocusOnClick();
    ControlChanged();
  }

 protected:
  void Show() override {
    auto* button = GTK_BUTTON(widget_);
    if (Control().Image() != shownImage_) {
      shownImage_ = Control().Image();
      GdkPixbuf* pixbuf = DecodePNG(shownImage_, Control().ImageSize());
      gtk_button_set_image(button, pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : nullptr);
      gtk_button_set_always_show_image(button, pixbuf != nullptr);
      if (pixbuf) g_object_unref(pixbuf);
    }
    bool alone = Control().ImageAlone() && gtk_button_get_image(button);
    SetButtonTitle(button, alone ? nullptr : ShownText(Control().Title()).c_str());
    GtkStyleContext* style = gtk_widget_get_style_context(widget_);
    // GTK's look for the button Return presses (the theme colours the suggested action).
    for (const char* style_class : {GTK_STYLE_CLASS_DEFAULT, GTK_STYLE_CLASS_SUGGESTED_ACTION}) {
      if (IsDefaultKey(Control().keyEquivalent))
        gtk_style_context_add_class(style, style_class);
      else
        gtk_style_context_remove_class(style, style_class);
    }
  }

 private:
  const unsigned char* shownImage_ = nullptr;
};

class CheckBoxPeer : public ControlPeer {
 public:
  explicit CheckBoxPeer(NativeControl& control)
      : ControlPeer(control, gtk_check_button_new_with_label("")) {
    Connect(widget_, "toggled", G_CALLBACK(+[](GtkToggleButton* button, CheckBoxPeer* self) {
              // A click on a mixed box turns it on or off, never mixed again.
              gtk_toggle_button_set_inconsistent(button, FALSE);
              self->User(gtk_toggle_button_get_active(button) ? 1 : 0, self->Control().Value());
            }));
    KeepFocusOnClick();
    ControlChanged();
  }

 protected:
  void Show() override {
    SetButtonTitle(GTK_BUTTON(widget_), ShownText(Control().Title()).c_str());
    auto* button = GTK_TOGGLE_BUTTON(widget_);
    gtk_toggle_button_set_active(button, Control().State() == 1);
    gtk_toggle_button_set_inconsistent(button, Control().State() == 2);
  }
};

// The radio buttons of one set, or else of one superview and group, share a GTK group, and
// a hidden button of their own that is on while none of them is (a GTK group always has
// one button on).
class RadioGroup {
 public:
  using Key = std::pair<const void*, int>;
  static std::shared_ptr<RadioGroup> For(NativeControl& control) {
    Key key = control.radioSet ? Key{control.radioSet, 0}
                               : Key{control.Superview(), std::max<int>(control.radioGroup, 1)};
    std::shared_ptr<RadioGroup> group = Groups()[key].lock();
    if (!group) {
      group = std::make_shared<RadioGroup>(key);
      Groups()[key] = group;
    }
    return group;
  }
  explicit RadioGroup(Key key) : key_(key), none_(gtk_radio_button_new(nullptr)) {
    g_object_ref_sink(none_);
  }
  ~RadioGroup() {
    Groups().erase(key_);
    gtk_widget_destroy(none_);
    g_object_unref(none_);
  }
  GtkRadioButton* None() const { return GTK_RADIO_BUTTON(none_); }

 private:
  static std::map<Key, std::weak_ptr<RadioGroup>>& Groups() {
    static std::map<Key, std::weak_ptr<RadioGroup>> groups;
    return groups;
  }
  Key key_;
  GtkWidget* none_;
};

class RadioPeer : public ControlPeer {
 public:
  explicit RadioPeer(NativeControl& control)
      : ControlPeer(control, gtk_radio_button_new_with_label(nullptr, "")),
        group_(RadioGroup::For(control)) {
    {
      ProgramSetting setting;
      gtk_radio_button_join_group(GTK_RADIO_BUTTON(widget_), group_->None());
    }
    // "clicked" comes for the button clicked and for the one GTK turns off; only the one
    // that is on reports, also when it was on already (the action is sent again).
    Connect(widget_, "clicked", G_CALLBACK(+[](GtkButton* button, RadioPeer* self) {
              if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
                self->User(1, self->Control().Value());
            }));
    KeepFocusOnClick();
    ControlChanged();
  }
  ~RadioPeer() override {
    // The control is no longer whole: nothing may reach it while the button leaves.
    Disconnect();
    gtk_radio_button_set_group(GTK_RADIO_BUTTON(widget_), nullptr);
  }

 protected:
  void Show() override {
    SetButtonTitle(GTK_BUTTON(widget_), ShownText(Control().Title()).c_str());
    auto* button = GTK_TOGGLE_BUTTON(widget_);
    if (Control().State() == 1)
      gtk_toggle_button_set_active(button, TRUE);
    else if (gtk_toggle_button_get_active(button))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(group_->None()), TRUE);
  }

 private:
  std::shared_ptr<RadioGroup> group_;
};

// ---- pop-ups ----

enum PopUpColumn { kTitleColumn, kEnabledColumn, kSeparatorColumn, kCheckColumn, kImageColumn };

bool IsSeparatorItem(const std::string& item) {
  return item.empty() || item == "-";
}

class PopUpPeer : public ControlPeer {
 public:
  explicit PopUpPeer(NativeControl& control)
      : ControlPeer(control, nullptr),
        store_(NewStore()) {
    Adopt(gtk_combo_box_new_with_model(GTK_TREE_MODEL(store_)));
    auto* layout = GTK_CELL_LAYOUT(widget_);
    GtkCellRenderer* image = gtk_cell_renderer_pixbuf_new();
    gtk_cell_layout_pack_start(layout, image, FALSE);
    gtk_cell_layout_set_attributes(layout, image, "pixbuf", kImageColumn, nullptr);
    GtkCellRenderer* title = gtk_cell_renderer_text_new();
    g_object_set(image, "ypad", 0, nullptr);
    // A pop-up keeps the width its form gives it: a title longer than that ends in "…",
    // so the renderer's minimum width no longer holds the whole text and the layout
    // allocates the requested frame. The open menu takes the items' natural width, so
    // there they show whole.
    g_object_set(title, "ypad", 0, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    gtk_combo_box_set_popup_fixed_width(GTK_COMBO_BOX(widget_), FALSE);
    gtk_cell_layout_pack_start(layout, title, TRUE);
    gtk_cell_layout_set_attributes(layout, title, "text", kTitleColumn, "sensitive", kEnabledColumn,
                                   nullptr);
    gtk_combo_box_set_row_separator_func(
        GTK_COMBO_BOX(widget_),
        [](GtkTreeModel* model, GtkTreeIter* iter, gpointer) -> gboolean {
          gboolean separator = FALSE;
          gtk_tree_model_get(model, iter, kSeparatorColumn, &separator, -1);
          return separator;
        },
        nullptr, nullptr);
    Connect(widget_, "changed", G_CALLBACK(+[](GtkComboBox* box, PopUpPeer* self) {
              int active = gtk_combo_box_get_active(box);
              if (active >= 0) self->User(self->Control().State(), active + 1);
            }));
    // The wheel passes over a pop-up to the scroll view around it, choosing nothing.
    Connect(widget_, "scroll-event",
            G_CALLBACK(+[](GtkWidget* box, GdkEvent*, PopUpPeer*) -> gboolean {
              g_signal_stop_emission_by_name(box, "scroll-event");
              return FALSE;
            }));
    // The keyboard's own pop-up binding.
    Connect(widget_, "popup", G_CALLBACK(+[](GtkComboBox* box, PopUpPeer* self) {
              if (!self->MayOpen()) g_signal_stop_emission_by_name(box, "popup");
            }));
    // Clicks and keys reach the toggle button inside the combo box.
    if (GtkWidget* button = InnerToggleButton(widget_)) HookButton(button);
    KeepFocusOnClick();
    ControlChanged();
  }
  ~PopUpPeer() override {
    g_object_unref(store_);
    for (auto& [data, image] : images_)
      if (image) g_object_unref(image);
  }
  // The pop-up given the keyboard takes GTK's focus too, or GTK gives it to the first text
  // field when the window comes up and that field takes the keyboard back.
  void BecameFirstResponder() override { gtk_widget_grab_focus(widget_); }

 protected:
  void Show() override {
    const std::vector<std::string>& items = Control().Items();
    const std::vector<NativeControl::ItemLook>& looks = Control().ItemLooks();
    int chosen = int(Control().Value()) - 1;
    auto lookOf = [&](size_t i) { return i < looks.size() ? looks[i] : NativeControl::ItemLook{}; };
    // The rows are made again only when the items changed: the user's choice arrives
    // while the menu showing them is still up.
    // A fresh model each time: GTK's combo menu follows row deletions by path and, with a
    // separator among the rows, may take out the wrong menu row, so that rows and item
    // numbers part. A new model makes the menu again from its rows.
    if (items != shown_ || looks != shownLooks_) {
      GtkListStore* fresh = NewStore();
      for (size_t i = 0; i < items.size(); ++i) {
        NativeControl::ItemLook look = lookOf(i);
        bool separator = look.separator || IsSeparatorItem(items[i]);
        GdkPixbuf* image = Image(look);
        gtk_list_store_insert_with_values(
            fresh, nullptr, -1, kTitleColumn, separator ? "" : ShownText(items[i]).c_str(),
            kEnabledColumn, look.enabled, kSeparatorColumn, separator, kImageColumn, image, -1);
      }
      gtk_combo_box_set_model(GTK_COMBO_BOX(widget_), GTK_TREE_MODEL(fresh));
      g_object_unref(store_);
      store_ = fresh;
      shown_ = items;
      shownLooks_ = looks;
    }
    // Only the rows whose mark changes are touched: each change rebuilds that menu row.
    GtkTreeIter row;
    bool more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_), &row);
    for (int i = 0; more; ++i, more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &row)) {
      gboolean marked = FALSE;
      gtk_tree_model_get(GTK_TREE_MODEL(store_), &row, kCheckColumn, &marked, -1);
      if (bool(marked) != (i == chosen)) gtk_list_store_set(store_, &row, kCheckColumn, i == chosen, -1);
    }
    bool valid = chosen >= 0 && chosen < int(items.size()) && !IsSeparatorItem(items[chosen]) &&
                 !lookOf(size_t(chosen)).separator;
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), valid ? chosen : -1);
  }

 private:
  static GtkListStore* NewStore() {
    return gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN,
                              GDK_TYPE_PIXBUF);
  }

  // The "event" signal comes before the combo box's own press handler and key bindings.
  void HookButton(GtkWidget* button) {
    Connect(button, "event",
            G_CALLBACK(+[](GtkWidget*, GdkEvent* event, PopUpPeer* self) -> gboolean {
              if (event->type == GDK_BUTTON_PRESS) {
                const GdkEventButton& press = event->button;
                uint32_t flags = ModifierFlags(press.state);
                if (press.button == 3 || (press.button == 1 && (flags & kControlKeyFlag))) {
                  self->RightClick(press, flags);
                  return TRUE;
                }
                return press.button == 1 && !self->MayOpen();
              }
              if (event->type == GDK_KEY_PRESS) {
                switch (event->key.keyval) {
                  case GDK_KEY_space:
                  case GDK_KEY_KP_Space:
                  case GDK_KEY_Return:
                  case GDK_KEY_ISO_Enter:
                  case GDK_KEY_KP_Enter:
                    return !self->MayOpen();
                  default:
                    return FALSE;
                }
              }
              return FALSE;
            }));
  }

  // The view's client may refuse (the field being left did not let go).
  bool MayOpen() {
    if (ProgramIsSetting()) return true;
    bool may = true;
    NativeControl& control = Control();
    Tell([&] {
      if (control.Client()) may = control.Client()->WillOpenPopUp(control);
    });
    return may;
  }

  // A right click, or a click with Control, goes to the window as a right mouse-down.
  void RightClick(const GdkEventButton& event, uint32_t flags) {
    NativeControl& control = Control();
    NativeWindow* window = control.Window();
    if (!window) return;
    NPoint origin = RootOrigin();
    NPoint where = control.ConvertToContent({event.x_root - origin.x, event.y_root - origin.y});
    InputEventRef mouse = MakeMouseEvent(kRightMouseDown, where.x, where.y, flags, 1);
    Tell([&] { Deliver(*window, mouse); });
  }

  // The item's image decoded once per image; null for none or data that does not decode.
  GdkPixbuf* Image(const NativeControl::ItemLook& look) {
    if (!look.image || !look.imageSize) return nullptr;
    auto found = images_.find(look.image);
    if (found != images_.end()) return found->second;
    GdkPixbuf* pixbuf = DecodePNG(look.image, look.imageSize);
    images_[look.image] = pixbuf;
    return pixbuf;
  }

  GtkListStore* store_;
  std::vector<std::string> shown_;
  std::vector<NativeControl::ItemLook> shownLooks_;
  std::map<const unsigned char*, GdkPixbuf*> images_;
};

// ---- labels ----

class LabelPeer : public ControlPeer {
 public:
  explicit LabelPeer(NativeControl& control) : ControlPeer(control, gtk_label_new(nullptr)) {
    gtk_label_set_selectable(GTK_LABEL(widget_), FALSE);
    gtk_label_set_single_line_mode(GTK_LABEL(widget_), TRUE);
    ControlChanged();
  }

 protected:
  void Show() override {
    auto* label = GTK_LABEL(widget_);
    gtk_label_set_text(label, ShownText(Control().Title()).c_str());
    gtk_label_set_xalign(label, Control().rightAligned ? 1.0f : 0.0f);
  }
};

// ---- sliders and progress bars ----

class SliderPeer : public ControlPeer {
 public:
  explicit SliderPeer(NativeControl& control)
      : ControlPeer(control, gtk_scale_new(control.Frame().height > control.Frame().width
                                               ? GTK_ORIENTATION_VERTICAL
                                               : GTK_ORIENTATION_HORIZONTAL,
                                           nullptr)) {
    gtk_scale_set_draw_value(GTK_SCALE(widget_), FALSE);
    // Vertical sliders grow upwards, as the classic ones do.
    if (gtk_orientable_get_orientation(GTK_ORIENTABLE(widget_)) == GTK_ORIENTATION_VERTICAL)
      gtk_range_set_inverted(GTK_RANGE(widget_), TRUE);
    Connect(widget_, "value-changed", G_CALLBACK(+[](GtkRange* range, SliderPeer* self) {
              NativeControl& control = self->Control();
              double value = control.NearestTickValue(gtk_range_get_value(range));
              // Between marks the slider goes back to the mark it holds, and nothing is told.
              if (control.OnlyTickValues() && value == control.Value())
                self->ControlChanged();
              else
                self->User(control.State(), value);
            }));
    ControlChanged();
  }

 protected:
  void Show() override {
    double minimum = Control().Minimum();
    double maximum = std::max(Control().Maximum(), minimum);
    auto* range = GTK_RANGE(widget_);
    gtk_range_set_range(range, minimum, maximum);
    double span = maximum - minimum;
    if (span > 0) gtk_range_set_increments(range, span / 100, span / 10);
    auto* scale = GTK_SCALE(widget_);
    gtk_scale_clear_marks(scale);
    int32_t marks = Control().TickMarks();
    GtkPositionType side = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget_)) ==
                                   GTK_ORIENTATION_VERTICAL
                               ? GTK_POS_RIGHT
                               : GTK_POS_BOTTOM;
    for (int32_t n = 0; n < marks && marks <= 1000; ++n)
      gtk_scale_add_mark(scale, Control().TickMarkValue(n), side, nullptr);
    if (Control().OnlyTickValues() && marks >= 2) {
      double step = span / (marks - 1);
      gtk_range_set_increments(range, step, step);
    }
    gtk_range_set_value(range, Control().Value());
  }
};

class ProgressPeer : public ControlPeer {
 public:
  explicit ProgressPeer(NativeControl& control) : ControlPeer(control, gtk_progress_bar_new()) {
    ControlChanged();
  }
  ~ProgressPeer() override { StopPulsing(); }

 protected:
  void Show() override {
    double minimum = Control().Minimum(), maximum = Control().Maximum();
    if (maximum <= minimum) {
      if (!pulse_)
        pulse_ = g_timeout_add(
            100,
            [](gpointer bar) -> gboolean {
              gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
              return G_SOURCE_CONTINUE;
            },
            widget_);
      return;
    }
    StopPulsing();
    double fraction = (Control().Value() - minimum) / (maximum - minimum);
    if (!std::isfinite(fraction)) fraction = 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget_), std::clamp(fraction, 0.0, 1.0));
  }

 private:
  void StopPulsing() {
    if (pulse_) g_source_remove(pulse_);
    pulse_ = 0;
  }
  guint pulse_ = 0;
};

// ---- tab views ----

// A notebook whose pages are empty: the tab view's subviews sit in one layout laid over
// the page area, at the tab view's own coordinates.
class TabViewPeer : public ControlPeer {
 public:
  explicit TabViewPeer(NativeControl& control)
      : ControlPeer(control, nullptr),
        notebook_(gtk_notebook_new()),
        pages_(g_object_ref_sink(gtk_layout_new(nullptr, nullptr))) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), notebook_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), pages_);
    Adopt(overlay);
    gtk_widget_show(notebook_);
    gtk_widget_show(pages_);
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook_), TRUE);
    gtk_widget_set_focus_on_click(notebook_, FALSE);
    Compact(notebook_);
    Connect(widget_, "get-child-position",
            G_CALLBACK(+[](GtkOverlay*, GtkWidget*, GdkRectangle* area,
                           TabViewPeer* self) -> gboolean { return self->PageArea(area); }));
    Connect(notebook_, "switch-page",
            G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint page, TabViewPeer* self) {
              self->User(self->Control().State(), double(page) + 1);
            }),
            true);  // after the notebook switched
    ControlChanged();
  }
  ~TabViewPeer() override {
    if (replace_) g_source_remove(replace_);
    g_object_unref(pages_);
  }

  GtkLayout* SubviewLayout(NPoint* origin) override {
    *origin = {-page_.x, -page_.y};
    return GTK_LAYOUT(pages_);
  }

 protected:
  void Show() override {
    auto* notebook = GTK_NOTEBOOK(notebook_);
    const std::vector<std::string>& titles = Control().Items();
    while (gtk_notebook_get_n_pages(notebook) > int(titles.size()))
      gtk_notebook_remove_page(notebook, -1);
    for (std::size_t i = 0; i < titles.size(); ++i) {
      GtkWidget* page = gtk_notebook_get_nth_page(notebook, int(i));
      if (!page) {
        page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_show(page);
        gtk_notebook_append_page(notebook, page, gtk_label_new(nullptr));
      }
      // A new label only for a new title: the one shown keeps its place on the screen.
      std::string title = ShownText(titles[i]);
      const gchar* shown = gtk_notebook_get_tab_label_text(notebook, page);
      if (!shown || title != shown) gtk_notebook_set_tab_label_text(notebook, page, title.c_str());
    }
    int chosen = int(Control().Value()) - 1;
    if (chosen >= 0 && chosen < int(titles.size())) gtk_notebook_set_current_page(notebook, chosen);
  }

 private:
  // The overlay asks where the layout goes: over the current page. When the page moved,
  // the subviews are placed again once the allocation is over.
  gboolean PageArea(GdkRectangle* area) {
    auto* notebook = GTK_NOTEBOOK(notebook_);
    GtkWidget* page = gtk_notebook_get_nth_page(notebook, gtk_notebook_get_current_page(notebook));
    if (!page) return FALSE;
    // Neither the overlay nor the notebook has a window: the allocations share one origin.
    GtkAllocation overlay, allocation;
    gtk_widget_get_allocation(widget_, &overlay);
    gtk_widget_get_allocation(page, &allocation);
    int x = allocation.x - overlay.x, y = allocation.y - overlay.y;
    *area = {x, y, allocation.width, allocation.height};
    if (x != int(page_.x) || y != int(page_.y)) {
      page_ = {double(x), double(y)};
      if (!replace_)
        replace_ = g_idle_add(
            [](gpointer data) -> gboolean {
              auto* self = static_cast<TabViewPeer*>(data);
              self->replace_ = 0;
              Guarded([&] { self->BoundsChanged(); });
              return G_SOURCE_REMOVE;
            },
            this);
    }
    return TRUE;
  }

  GtkWidget* notebook_;  // owned by the overlay
  GtkWidget* pages_;
  NPoint page_;
  guint replace_ = 0;
};

}  // namespace

std::unique_ptr<ViewPeer> MakeControlPeer(NativeControl& control) {
  switch (control.Kind()) {
    case ControlKind::PushButton:
      return std::make_unique<ButtonPeer>(control);
    case ControlKind::CheckBox:
      return std::make_unique<CheckBoxPeer>(control);
    case ControlKind::RadioButton:
      return std::make_unique<RadioPeer>(control);
    case ControlKind::PopUp:
      return std::make_unique<PopUpPeer>(control);
    case ControlKind::Slider:
      return std::make_unique<SliderPeer>(control);
    case ControlKind::Progress:
      return std::make_unique<ProgressPeer>(control);
    case ControlKind::TabView:
      return std::make_unique<TabViewPeer>(control);
    case ControlKind::TextField:
    case ControlKind::TextView:
      return MakeTextPeer(control);
    case ControlKind::Label:
      return std::make_unique<LabelPeer>(control);
    case ControlKind::Generic:
      return nullptr;
  }
  return nullptr;
}

}  // namespace platform::gtk
