// Alerts as application-modal GtkMessageDialogs, sheets as window-modal ones, save and open
// panels as GtkFileChooserDialogs opening in the last folder used, the font panel as a
// GtkFontChooserDialog, and the beep.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/alert.h"
#include "platform/application.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/gtk/gtkwindows.h"
#include "platform/panels.h"

namespace platform::gtk {

namespace {

// Null when no window has the keyboard; the dialogs built on it then open without a transient
// parent.
GtkWindow* FrontToplevel() {
  NativeWindow* front = NativeWindow::KeyWindow();
  return front ? ToplevelOf(*front) : nullptr;
}

// Default leaves the switch and ends as GTK_MESSAGE_OTHER, the type that shows no icon.
GtkMessageType MessageType(AlertStyle style) {
  switch (style) {
    case AlertStyle::Critical:
      return GTK_MESSAGE_ERROR;
    case AlertStyle::Warning:
      return GTK_MESSAGE_WARNING;
    case AlertStyle::Informational:
      return GTK_MESSAGE_INFO;
    case AlertStyle::Default:
      break;
  }
  return GTK_MESSAGE_OTHER;
}

// A spec without buttons gets one OK that answers to Return, so callers can count on a button 0.
std::vector<AlertButton> ButtonsOf(const AlertSpec& spec) {
  return spec.buttons.empty() ? std::vector<AlertButton>{{"OK", "\r"}} : spec.buttons;
}

// The button a key chooses: Return (and Enter) the one given Return, else the first;
// Escape the one given Escape, else one titled "Cancel"; a letter with Ctrl the one given
// that letter. -1: none.
int ButtonForKey(const std::vector<AlertButton>& buttons, const GdkEventKey& key) {
  // Index of the first button whose equivalent is exactly this string, or -1.
  auto given = [&](const std::string& equivalent) {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i].keyEquivalent == equivalent) return int(i);
    return -1;
  };
  switch (key.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: {
      int button = given("\r");
      // Falling back to 0 needs a list that isn't empty, which ButtonsOf guarantees.
      return button >= 0 ? button : 0;
    }
    case GDK_KEY_Escape: {
      int button = given("\x1b");
      // Runs only when no button was given Escape; the title must be exactly "Cancel", and the
      // first such button wins.
      for (size_t i = 0; button < 0 && i < buttons.size(); ++i)
        if (buttons[i].title == "Cancel") button = int(i);
      return button;
    }
    default:
      break;
  }
  // Lowered first, so Ctrl+Shift+D also looks up "d" (100); an equivalent must therefore be stored
  // in lower case to be found. Keys without a character give 0, and the limit of 128 keeps the
  // value within one char.
  guint32 letter = gdk_keyval_to_unicode(gdk_keyval_to_lower(key.keyval));
  if ((key.state & GDK_CONTROL_MASK) && letter > 0 && letter < 128)
    return given(std::string(1, char(letter)));
  return -1;
}

// A message dialog for the alert; button i answers response i, the help button
// GTK_RESPONSE_HELP. The first button sits rightmost.
GtkWidget* MakeMessageDialog(GtkWindow* parent, const AlertSpec& spec, GtkDialogFlags flags) {
  // The text goes in as an argument to "%s", so a percent sign in a message is shown and not read
  // as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, flags, MessageType(spec.style),
                             GTK_BUTTONS_NONE, "%s", spec.messageText.c_str());
  KeepDialogInWorkArea(GTK_WINDOW(dialog), parent);
  if (!spec.informativeText.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             spec.informativeText.c_str());
  std::vector<AlertButton> buttons = ButtonsOf(spec);
  if (spec.showsHelp) gtk_dialog_add_button(GTK_DIALOG(dialog), "Help", GTK_RESPONSE_HELP);
  // Added last to first because GTK lays the buttons out from left to right: with three, the order
  // is 2, 1, 0. The test comes before the decrement, so the unsigned index stops cleanly after 0.
  for (size_t i = buttons.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].title.c_str(), gint(i));
  // The default is the button Return chooses: the first unless another was given Return.
  gint defaultButton = 0;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].keyEquivalent == "\r") defaultButton = gint(i);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultButton);
  // The key handler needs the buttons for as long as the dialog lives, longer than this call, so
  // the dialog owns a heap copy and deletes it with itself. The local list is moved from here and
  // must not be read below.
  auto* held = new std::vector<AlertButton>(std::move(buttons));
  g_object_set_data_full(G_OBJECT(dialog), "qs-buttons", held, [](gpointer data) {
    delete static_cast<std::vector<AlertButton>*>(data);
  });
  // A connected handler runs before GtkWindow's own key handling. Returning TRUE therefore keeps
  // GTK from also acting on the key, for example Return pressing whichever button has the focus.
  g_signal_connect(dialog, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* key, gpointer data) -> gboolean {
                     int button = ButtonForKey(*static_cast<std::vector<AlertButton>*>(data), *key);
                     // Other keys that choose nothing go on to GTK, so Tab and Space still work.
                     // Escape is swallowed, since GtkDialog's own binding would close the dialog.
                     if (button < 0)
                       return key->keyval == GDK_KEY_Escape;  // no Cancel: Escape does nothing
                     gtk_dialog_response(GTK_DIALOG(widget), button);
                     return TRUE;
                   }),
                   held);
  return dialog;
}

// One alert run: its answer, and whether it ended.
struct AlertRun {
  // Borrowed from the caller of RunModalAlert, which blocks for the whole run.
  const AlertSpec* spec;
  int answer = 0;
  bool ended = false;
  guint timeout = 0;  // the time-out's source while it runs
};

// The first answer wins: a second response before the loop has unwound neither changes it nor
// aborts another modal loop.
void Ended(AlertRun& run, int answer) {
  if (run.ended) return;
  run.answer = answer;
  run.ended = true;
  QSApplication::Shared().AbortModal();
}

// An alert either blocks its caller, with its state in an AlertRun on the stack, or is a sheet
// that returns at once, with its state in a heap Sheet owned by the dialog.
class GtkAlerts : public AlertBackend {
 public:
  // Returns the index of the button, counted from 0, or kAlertTimedOut.
  int RunModalAlert(const AlertSpec& spec) override {
    GtkWindow* parent = FrontToplevel();
    // The question stays until it is answered, whatever becomes of the window behind it:
    // destroyed with it, it would leave its loop waiting for an answer that never comes.
    GtkWidget* dialog = MakeMessageDialog(parent, spec, GtkDialogFlags(0));
    // The window in front gets the keyboard back afterwards, as it would under a window
    // manager that refocuses a dialog's parent; watched in case the alert outlives it.
    if (parent) g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The response handler and the timer both hold this local's address, so both must be detached
    // before the function returns.
    AlertRun run{&spec};
    g_signal_connect(dialog, "response", G_CALLBACK(Responded), &run);
    // The cap of one day keeps the milliseconds within a guint: 86,400 s is 86,400,000 ms. A
    // time-out of 2.5 s becomes 2500; zero or less sets no timer.
    if (spec.timeoutSeconds > 0)
      run.timeout =
          g_timeout_add(guint(std::min(spec.timeoutSeconds, 86'400.0) * 1000), TimedOut, &run);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    // A modal loop ended by someone else (the delegate's time-out action without closing the
    // alert) runs again: only an answer ends the alert.
    while (!run.ended) QSApplication::Shared().RunModal();
    // TimedOut clears this field whenever it ends its own source, so a source that is already gone
    // is not removed again.
    if (run.timeout) g_source_remove(run.timeout);
    g_signal_handlers_disconnect_by_data(dialog, &run);
    gtk_widget_destroy(dialog);
    // The weak pointer has set this to null if the window was finalized meanwhile. The visibility
    // test matters because gtk_window_present would show a window that was hidden during the
    // alert.
    if (parent) {
      g_object_remove_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
      if (gtk_widget_get_visible(GTK_WIDGET(parent))) gtk_window_present(parent);
    }
    return run.answer;
  }

  // Returns once the sheet is shown; the answer arrives later through the client's SheetEnded,
  // along with the context. The spec is not kept, as the dialog has its own copies of the texts
  // and buttons.
  void BeginSheetAlert(NativeWindow& window, const AlertSpec& spec, void* context) override {
    GtkWindow* parent = ToplevelOf(window);
    GtkWidget* dialog = MakeMessageDialog(parent, spec, GTK_DIALOG_DESTROY_WITH_PARENT);
    if (parent) {
      // Modal for its window only: the two share a group of their own.
      GtkWindowGroup* group = gtk_window_group_new();
      gtk_window_group_add_window(group, parent);
      gtk_window_group_add_window(group, GTK_WINDOW(dialog));
      // Each window in the group holds a reference to it, so the group lives on after this one is
      // dropped.
      g_object_unref(group);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    auto* sheet = new Sheet{&window, context, parent, parent != nullptr};
    if (parent)
      g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&sheet->parent));
    // The dialog owns the Sheet. The weak pointer must be removed before the delete, or a parent
    // finalized later would write null into freed memory.
    g_object_set_data_full(G_OBJECT(dialog), "qs-sheet", sheet, [](gpointer data) {
      auto* sheet = static_cast<Sheet*>(data);
      if (sheet->parent)
        g_object_remove_weak_pointer(G_OBJECT(sheet->parent),
                                     reinterpret_cast<gpointer*>(&sheet->parent));
      delete sheet;
    });
    g_signal_connect(dialog, "response", G_CALLBACK(SheetAnswered), sheet);
    gtk_widget_show_all(dialog);
  }

  void Beep() override { gdk_display_beep(gdk_display_get_default()); }

 private:
  // A null parent can mean that there never was a toplevel or that it has gone; hadParent tells
  // the two apart, since only in the second case must window not be touched.
  struct Sheet {
    NativeWindow* window;
    void* context;
    GtkWindow* parent;  // cleared when the window's GtkWindow goes
    bool hadParent;
  };

  static void Responded(GtkDialog*, gint response, gpointer data) {
    auto& run = *static_cast<AlertRun*>(data);
    if (response == GTK_RESPONSE_HELP) {
      ApplicationDelegate* delegate = QSApplication::Shared().Delegate();
      if (delegate) Guarded([&] { delegate->AlertShowHelp(); });
      return;  // the alert stays
    }
    // The answer is the current event: whoever asked may look at the keys held with it.
    GdkModifierType state;
    // Set before Ended stops the loop, so the event is in place when RunModalAlert returns to its
    // caller.
    if (response >= 0 && gtk_get_current_event_state(&state))
      SetCurrentEvent(MakeModifierEvent(ModifierFlags(state)));
    if (response >= 0) Ended(run, response);
    // Closed by the window manager: only a button ends the alert.
  }

  // Runs while RunModalAlert waits in its loop. Every path that ends the source zeroes run.timeout
  // first; without a delegate the alert simply stays up with no further time-out.
  static gboolean TimedOut(gpointer data) {
    auto& run = *static_cast<AlertRun*>(data);
    ApplicationDelegate* delegate = QSApplication::Shared().Delegate();
    if (!delegate || run.ended) {
      run.timeout = 0;
      return G_SOURCE_REMOVE;
    }
    // The timer's action closes the alert and ends its modal loop.
    AlertWindow window{run.spec};
    // The time-out counts only if the delegate both closed the AlertWindow and aborted a modal
    // loop. If the count is 4 before and still 4 after, the timer stays and fires again after the
    // same interval.
    int aborts = QSApplication::Shared().ModalAborts();
    Guarded([&] { delegate->AbortAlertOnTimeout(window); });
    if (window.open || QSApplication::Shared().ModalAborts() == aborts)
      return G_SOURCE_CONTINUE;  // a delegate that kept the alert up hears again
    // Set directly and not through Ended, because the delegate has already aborted the loop and a
    // second abort could hit another one.
    run.answer = kAlertTimedOut;
    run.ended = true;
    run.timeout = 0;
    return G_SOURCE_REMOVE;
  }

  static void SheetAnswered(GtkDialog* dialog, gint response, gpointer data) {
    auto* sheet = static_cast<Sheet*>(data);
    if (response == GTK_RESPONSE_HELP) {
      if (ApplicationDelegate* delegate = QSApplication::Shared().Delegate())
        Guarded([&] { delegate->AlertShowHelp(); });
      return;
    }
    if (response < 0) return;
    // The window's GtkWindow went: so did the window, and no one hears.
    NativeWindow* window = !sheet->hadParent || sheet->parent ? sheet->window : nullptr;
    // Copied out first, because destroying the dialog can free the Sheet.
    void* context = sheet->context;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Sheets count buttons from 1, so the first reports 1 here where RunModalAlert returns 0.
    if (window && window->client)
      Guarded([&] { window->client->SheetEnded(response + 1, context); });
  }
};

GtkAlerts gAlerts;

// The last folder a panel was confirmed in, kept across runs.
std::string LastFolderFile() {
  return std::string(g_get_user_config_dir()) + "/quillstack/last-folder";
}

// Any failure gives an empty string, and the panel then opens without a folder being set.
std::string ReadLastFolder() {
  gchar* contents = nullptr;
  gsize length = 0;
  std::string folder;
  // A file of 4096 bytes or more is ignored, but its contents are still freed below; g_free
  // accepts the null left by a failed read.
  if (g_file_get_contents(LastFolderFile().c_str(), &contents, &length, nullptr) && length < 4096) {
    folder.assign(contents, length);
    while (!folder.empty() && folder.back() == '\n') folder.pop_back();
  }
  g_free(contents);
  // The folder may have been removed or unmounted since it was written, so it is checked at each
  // read.
  if (folder.empty() || folder[0] != '/' || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
    return {};
  return folder;
}

// A failed write is ignored: the next panel just finds the earlier folder, or none.
void WriteLastFolder(const std::string& folder) {
  WritePrivateConfigFile("last-folder", folder + "\n");
}

// Replaces the whole set of filters, so TypePicked can call it again while the panel is open.
void SetFilters(GtkFileChooser* chooser, const PanelSpec& panel) {
  GSList* old = gtk_file_chooser_list_filters(chooser);
  for (GSList* each = old; each; each = each->next)
    gtk_file_chooser_remove_filter(chooser, GTK_FILE_FILTER(each->data));
  // Frees only the list, which is a copy; that is also why filters can be removed while walking
  // it.
  g_slist_free(old);
  if (panel.allowedExtensions.empty()) return;
  GtkFileFilter* documents = gtk_file_filter_new();
  std::string name;
  for (const std::string& extension : panel.allowedExtensions) {
    if (extension.empty()) continue;  // "*." would match nothing worth offering
    std::string lower, upper;
    for (char c : extension) {
      // The cast matters: tolower and toupper are undefined for the negative values a plain char
      // can hold.
      lower += char(std::tolower(uint8_t(c)));
      upper += char(std::toupper(uint8_t(c)));
    }
    gtk_file_filter_add_pattern(documents, ("*." + lower).c_str());
    gtk_file_filter_add_pattern(documents, ("*." + upper).c_str());
    // The extensions "txt" and "md" give the label "*.txt, *.md".
    name += (name.empty() ? "*." : ", *.") + lower;
  }
  // A custom rule adds to the patterns: a file is listed if either accepts it. The filter owns the
  // heap copy of the function and deletes it with itself.
  if (panel.alsoOffers && !name.empty()) {
    using Offers = std::function<bool(const std::string&)>;
    auto offers = [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
      return info->filename && (*static_cast<Offers*>(data))(info->filename);
    };
    gtk_file_filter_add_custom(documents, GTK_FILE_FILTER_FILENAME, offers, new Offers(panel.alsoOffers),
                               [](gpointer data) { delete static_cast<Offers*>(data); });
  }
  gtk_file_filter_set_name(documents, name.c_str());
  // With nothing but empty extensions the filter is never handed to the chooser. It still has its
  // floating reference, which must be sunk before the unref can free it.
  if (name.empty())
    g_object_unref(g_object_ref_sink(documents));
  else
    gtk_file_chooser_add_filter(chooser, documents);
  if (!panel.restrictsTypes || panel.allowsOtherTypes) {
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_filter_set_name(all, "All Files");
    gtk_file_chooser_add_filter(chooser, all);
  }
}

// Both pointers lead to objects of a running RunModalPanel, so this is valid only until its
// gtk_dialog_run returns.
struct TypeChoice {
  GtkFileChooser* chooser;
  PanelSpec* panel;
};

// The order matters: the typed name goes into the spec before typeChosen runs, and the name and
// filters are set from the spec afterwards, so what the callback changes there shows in the open
// panel.
void TypePicked(GtkComboBox* box, gpointer data) {
  auto* choice = static_cast<TypeChoice*>(data);
  PanelSpec& panel = *choice->panel;
  int picked = gtk_combo_box_get_active(box);
  // GTK reports -1 when no entry is active.
  if (picked < 0 || picked >= int(panel.typeMenu.size())) return;
  gchar* typed = gtk_file_chooser_get_current_name(choice->chooser);
  if (typed) panel.nameField = typed;
  g_free(typed);
  panel.typeMenuChoice = picked;
  Guarded([&] {
    if (panel.typeChosen) panel.typeChosen(panel);
  });
  gtk_file_chooser_set_current_name(choice->chooser, panel.nameField.c_str());
  SetFilters(choice->chooser, panel);
}

class GtkPanels : public PanelBackend {
 public:
  // The spec is also an output: nameField and typeMenuChoice can change. Changes made through the
  // type menu stay in it even when the panel is cancelled.
  PanelResult RunModalPanel(PanelSpec& panel) override {
    bool save = panel.kind == PanelKind::Save;
    // Folder mode needs choosesFolders without choosesFiles; a panel that asks for both opens as a
    // file panel.
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : panel.choosesFolders && !panel.choosesFiles
                                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        panel.message.empty() ? nullptr : panel.message.c_str(), FrontToplevel(), action, "Cancel",
        GTK_RESPONSE_CANCEL, save ? "Save" : "Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    KeepDialogInWorkArea(GTK_WINDOW(dialog), FrontToplevel());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK does not allow multiple selection in a save chooser, hence the test for save.
    gtk_file_chooser_set_select_multiple(chooser, !save && panel.allowsMultiple);
    gtk_file_chooser_set_create_folders(chooser, save || panel.createsFolders);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string folder = panel.startFolder.empty() ? ReadLastFolder() : panel.startFolder;
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) gtk_file_chooser_set_current_name(chooser, panel.nameField.c_str());
    SetFilters(chooser, panel);
    TypeChoice choice{chooser, &panel};
    if (save && !panel.typeMenu.empty()) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (!panel.typeMenuLabel.empty())
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(panel.typeMenuLabel.c_str()), FALSE, FALSE,
                           0);
      GtkWidget* types = gtk_combo_box_text_new();
      for (const std::string& type : panel.typeMenu)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(types), type.c_str());
      gtk_combo_box_set_active(GTK_COMBO_BOX(types), panel.typeMenuChoice);
      // Connected after the initial choice is set, so that choice does not run TypePicked.
      g_signal_connect(types, "changed", G_CALLBACK(TypePicked), &choice);
      gtk_box_pack_start(GTK_BOX(row), types, FALSE, FALSE, 0);
      gtk_widget_show_all(row);
      gtk_file_chooser_set_extra_widget(chooser, row);
    }
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    PanelResult result;
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* each = files; each; each = each->next) {
        result.paths.emplace_back(static_cast<char*>(each->data));
        g_free(each->data);
      }
      g_slist_free(files);
      // Accepting without a single local path counts as not confirmed.
      result.confirmed = !result.paths.empty();
      if (save) {
        gchar* typed = gtk_file_chooser_get_current_name(chooser);
        if (typed) panel.nameField = typed;
        g_free(typed);
      }
      if (gchar* current = gtk_file_chooser_get_current_folder(chooser)) {
        WriteLastFolder(current);
        g_free(current);
      }
    }
    gtk_widget_destroy(dialog);
    return result;
  }

  // At most one font panel exists. The weak pointer resets fontPanel_ when the dialog goes, so the
  // next call builds a new one where this one would be raised.
  void ShowFontPanel() override {
    if (fontPanel_) {
      gtk_window_present(GTK_WINDOW(fontPanel_));
      return;
    }
    fontPanel_ = gtk_font_chooser_dialog_new("Fonts", nullptr);
    g_object_add_weak_pointer(G_OBJECT(fontPanel_), reinterpret_cast<gpointer*>(&fontPanel_));
    g_signal_connect(fontPanel_, "response", G_CALLBACK(FontAnswered), nullptr);
    KeepDialogInWorkArea(GTK_WINDOW(fontPanel_), nullptr);
    gtk_widget_show_all(fontPanel_);
  }

 private:
  static void FontAnswered(GtkDialog* dialog, gint response, gpointer) {
    if (response == GTK_RESPONSE_OK) {
      PangoFontDescription* font = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(dialog));
      if (font) {
        // Copied before the free below, since the family string belongs to the description.
        std::string family =
            pango_font_description_get_family(font) ? pango_font_description_get_family(font) : "";
        // Pango sizes are in units of 1/PANGO_SCALE: 12288 / 1024 gives 12.0.
        double size = double(pango_font_description_get_size(font)) / PANGO_SCALE;
        pango_font_description_free(font);
        Guarded([&] { SendFontToKeyWindow(family, size); });
      }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  GtkWidget* fontPanel_ = nullptr;
};

GtkPanels gPanels;

}  // namespace

// Writes a temporary file in the same directory and renames it over the target, so a reader finds
// the old contents or the new, never half of them. False means the target was left as it was.
bool WritePrivateConfigFile(const std::string& name, const std::string& contents) {
  std::string directory = std::string(g_get_user_config_dir()) + "/quillstack";
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) return false;
  std::string temporary = directory + "/." + name + "-XXXXXX";
  // Replaces the XXXXXX in place, so temporary then holds the real name used by the rename and the
  // unlink.
  int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
  // The call stands before the && so that it runs even after a failed write. The same order in the
  // next line makes sure the descriptor is closed.
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), (directory + "/" + name).c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The registered objects have static storage, so the pointers stay good while the program runs.
void InstallDialogs() {
  SetAlertBackend(&gAlerts);
  SetPanelBackend(&gPanels);
}

}  // namespace platform::gtk
