// The general pasteboard on the CLIPBOARD selection: our types (the private ones too) are
// its targets, served on request; another owner's targets are cached at each owner change,
// so asking which types are there never waits on another program. Windows take drops
// with copy.
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtkinternal.h"
#include "platform/pasteboard.h"

namespace platform::gtk {

namespace {

// Counts entries kept, not targets looked at: skipped bookkeeping and repeated text targets use up
// none of the 64.
constexpr size_t kMostTypes = 64;  // of another program's targets

std::string AtomName(GdkAtom atom) {
  gchar* name = gdk_atom_name(atom);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

// GTK's test takes an array, so the one atom is passed as an array of length one.
bool IsTextAtom(GdkAtom atom) {
  return gtk_targets_include_text(&atom, 1);
}

// The pasteboard types another program offers, each with the target to ask it for: its
// text targets become our one string type; the selection's own bookkeeping targets go.
std::vector<std::pair<std::string, GdkAtom>> TypesOffered(GdkAtom* atoms, gint count) {
  std::vector<std::pair<std::string, GdkAtom>> types;
  for (gint i = 0; i < count && types.size() < kMostTypes; ++i) {
    if (IsTextAtom(atoms[i])) {
      // The first text target wins and later ones are dropped. UTF8_STRING, STRING, image/png
      // gives two entries: the string type asked for as UTF8_STRING, then image/png.
      bool had = false;
      for (auto& type : types) had = had || type.first == kPasteboardTypeString;
      if (!had) types.emplace_back(kPasteboardTypeString, atoms[i]);
      continue;
    }
    std::string name = AtomName(atoms[i]);
    if (name.empty() || name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" ||
        name == "SAVE_TARGETS" || name == "DELETE")
      continue;
    types.emplace_back(name, atoms[i]);
  }
  return types;
}

// Text goes through GTK's conversion to UTF-8; other data is copied byte for byte. A failed
// transfer (negative length) and an empty one both come back empty here, so callers test the
// length first where the difference matters.
Bytes BytesOf(GtkSelectionData* data, bool text) {
  if (text) {
    guchar* utf8 = gtk_selection_data_get_text(data);
    std::string chars = utf8 ? reinterpret_cast<const char*>(utf8) : "";
    g_free(utf8);
    return Bytes(chars.begin(), chars.end());
  }
  gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  if (length <= 0 || !bytes) return {};
  return Bytes(bytes, bytes + length);
}

// Works in two directions. Claim offers our types and Serve supplies their bytes when somebody
// asks; OtherOwner and TargetsCame keep the list of types another program offers, and ReadOther
// fetches their data.
class GtkPasteboard : public PasteboardBackend {
 public:
  void Install() {
    // A bare object serving as our identity: GTK names it as the clipboard's owner while our claim
    // stands, which is how the other methods tell our contents from another program's.
    owner_ = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_signal_connect(clipboard_, "owner-change", G_CALLBACK(OwnerChanged), this);
    Pasteboard::SetBackend(this);
    // What was on the clipboard before the start brings no owner change, so its targets are asked
    // for here.
    OtherOwner();
  }

  void Claim(const std::vector<std::string>& types) override {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // The index of a type travels as the target's info number, and Serve uses it to find the type
    // again. With the string type first and a private one second, every text target carries 0 and
    // the private target 1.
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == kPasteboardTypeString)
        gtk_target_list_add_text_targets(list, guint(i));
      else
        gtk_target_list_add(list, gdk_atom_intern(types[i].c_str(), FALSE), 0, guint(i));
    }
    // With no types the count stays 0. Then the clipboard is cleared, but only if it is ours, so
    // an empty claim does not wipe another program's contents.
    gint count = 0;
    GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
    if (count > 0) {
      gtk_clipboard_set_with_owner(
          clipboard_, table, guint(count), Serve, [](GtkClipboard*, gpointer) {}, owner_);
      // What was copied may outlive the program: the session's clipboard manager takes
      // every type of it at quit.
      gtk_clipboard_set_can_store(clipboard_, table, count);
    } else if (gtk_clipboard_get_owner(clipboard_) == owner_)
      gtk_clipboard_clear(clipboard_);
    gtk_target_table_free(table, count);
    gtk_target_list_unref(list);
  }

  // Hands what the program copied to the clipboard manager, which keeps it after the
  // program is gone; nothing without a manager, or when another program owns the clipboard.
  void StoreForLater() {
    if (clipboard_ && gtk_clipboard_get_owner(clipboard_) == owner_) gtk_clipboard_store(clipboard_);
  }

  // Both waits run the main loop until the answer comes, so other events and timers may be handled
  // before this returns.
  std::optional<Bytes> ReadOther(const std::string& type) override {
    if (type == kPasteboardTypeString) {
      gchar* text = gtk_clipboard_wait_for_text(clipboard_);
      if (!text) return std::nullopt;
      std::string chars = text;
      g_free(text);
      return Bytes(chars.begin(), chars.end());
    }
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(clipboard_, gdk_atom_intern(type.c_str(), FALSE));
    if (!data) return std::nullopt;
    std::optional<Bytes> bytes;
    // A negative length means the owner could not supply the type and gives no value; a length of
    // 0 gives a value that is empty.
    if (gtk_selection_data_get_length(data) >= 0) bytes = BytesOf(data, false);
    gtk_selection_data_free(data);
    return bytes;
  }

 private:
  // Another program has the clipboard: nothing is known of it until its targets come.
  void OtherOwner() {
    Guarded([] { Pasteboard::General().OwnedElsewhere({}); });
    // The number goes along as the request's data. If the owner changes twice, requests 1 and 2
    // are under way and only the answer carrying 2 is accepted.
    gtk_clipboard_request_targets(clipboard_, TargetsCame, GUINT_TO_POINTER(++generation_));
  }

  static void OwnerChanged(GtkClipboard* clipboard, GdkEvent*, gpointer self) {
    auto* board = static_cast<GtkPasteboard*>(self);
    // The signal comes for our own claims too; those must not mark the pasteboard as owned
    // elsewhere.
    if (gtk_clipboard_get_owner(clipboard) != board->owner_) board->OtherOwner();
  }

  static void TargetsCame(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer request) {
    // The data argument holds the request number, so the object is reached through its static
    // instance.
    GtkPasteboard& board = gPasteboard;
    // A later change or our own claim overtook this answer.
    if (GPOINTER_TO_UINT(request) != board.generation_ ||
        gtk_clipboard_get_owner(clipboard) == board.owner_)
      return;
    std::vector<std::string> types;
    // A failed request has null atoms; the count is then taken as 0 and an empty list is reported.
    for (auto& type : TypesOffered(atoms, atoms ? count : 0)) types.push_back(type.first);
    Guarded([&] { Pasteboard::General().OwnedElsewhere(std::move(types)); });
  }

  // Runs when a program asks for a target, so the bytes are looked up at that moment. Returning
  // without setting anything leaves the request unanswered with data, which the asker sees as a
  // failure.
  static void Serve(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
    Guarded([&] {
      const Pasteboard& board = Pasteboard::General();
      if (info >= board.Types().size()) return;
      const std::string& type = board.Types()[info];
      std::optional<Bytes> bytes = board.OwnData(type);
      if (!bytes) return;
      if (type == kPasteboardTypeString)
        gtk_selection_data_set_text(data, reinterpret_cast<const gchar*>(bytes->data()),
                                    gint(bytes->size()));
      else
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, bytes->data(),
                               gint(bytes->size()));
    });
  }

 public:
  static GtkPasteboard gPasteboard;

 private:
  GObject* owner_ = nullptr;
  GtkClipboard* clipboard_ = nullptr;
  guint generation_ = 0;
};

GtkPasteboard GtkPasteboard::gPasteboard;

// A drop being received: the data of each type offered, asked for in turn.
struct Drop {
  std::vector<std::pair<std::string, GdkAtom>> types;
  // Index of the type whose data is awaited; DataCame moves it on, and at the end of the list the
  // drop is carried out.
  size_t next = 0;
  Pasteboard board;
  NPoint where;
};

// The Drop hangs on the toplevel under this key, one at a time: setting another value deletes the
// one before.
constexpr char kDropKey[] = "qs-drop";

gboolean DragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  // The default motion handling is not enabled in AcceptDrops, so the status must be given here
  // for the source to see that a copy is accepted.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// One step of a chain run by signals: it asks for a type, DataCame stores the answer and calls it
// again. With two types, next goes 0, 1, 2, and the third call performs the drop and finishes the
// drag.
void AskNext(GtkWidget* widget, GdkDragContext* context, guint time) {
  auto* drop = static_cast<Drop*>(g_object_get_data(G_OBJECT(widget), kDropKey));
  if (drop && drop->next < drop->types.size()) {
    gtk_drag_get_data(widget, context, drop->types[drop->next].second, time);
    return;
  }
  // Stays -1 when there is no drop or window, or if the guarded call fails before assigning; only
  // 0 is reported to the source as success.
  int16_t result = -1;
  NativeWindow* window = WindowOf(GTK_WINDOW(widget));
  if (drop && window) Guarded([&] { result = window->PerformDrop(drop->board, drop->where); });
  // Deletes the Drop, so it must come after PerformDrop has used its board.
  g_object_set_data(G_OBJECT(widget), kDropKey, nullptr);
  gtk_drag_finish(context, result == 0, FALSE, time);
}

gboolean DragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                  gpointer) {
  auto* drop = new Drop;
  GList* targets = gdk_drag_context_list_targets(context);
  std::vector<GdkAtom> atoms;
  for (GList* each = targets; each; each = each->next)
    atoms.push_back(GDK_POINTER_TO_ATOM(each->data));
  drop->types = TypesOffered(atoms.data(), gint(atoms.size()));
  std::vector<std::string> names;
  for (auto& type : drop->types) names.push_back(type.first);
  drop->board.DeclareTypes(names);
  // Toplevel coordinates, kept only if there is no content layout or the translation below fails.
  drop->where = {double(x), double(y)};
  NativeWindow* window = WindowOf(GTK_WINDOW(widget));
  if (GtkLayout* content = window ? ContentLayoutOf(*window) : nullptr) {
    gint cx = x, cy = y;
    if (gtk_widget_translate_coordinates(widget, GTK_WIDGET(content), x, y, &cx, &cy))
      drop->where = {double(cx), double(cy)};
  }
  // The widget owns the Drop from here on. It must be attached before AskNext, which finds it by
  // the key and, with no types offered, deletes it at once.
  g_object_set_data_full(G_OBJECT(widget), kDropKey, drop,
                         [](gpointer held) { delete static_cast<Drop*>(held); });
  AskNext(widget, context, time);
  return TRUE;
}

void DataCame(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
              guint time, gpointer) {
  auto* drop = static_cast<Drop*>(g_object_get_data(G_OBJECT(widget), kDropKey));
  if (!drop || drop->next >= drop->types.size()) return;
  // Moves on even when the transfer failed, or the same type would be asked for without end. A
  // failed type stays declared on the board but gets no data.
  const std::string& type = drop->types[drop->next++].first;
  if (gtk_selection_data_get_length(data) >= 0)
    drop->board.SetData(type, BytesOf(data, type == kPasteboardTypeString));
  AskNext(widget, context, time);
}

}  // namespace

void AcceptDrops(GtkWindow* toplevel) {
  GtkWidget* widget = GTK_WIDGET(toplevel);
  // Only highlighting is left to GTK, and no target list is given: the handlers below answer the
  // motion, request the data and finish the drag themselves.
  gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_HIGHLIGHT, nullptr, 0, GDK_ACTION_COPY);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(DragMotion), nullptr);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(DragDrop), nullptr);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(DataCame), nullptr);
}

void InstallClipboard() {
  GtkPasteboard::gPasteboard.Install();
}

void StoreClipboardAtQuit() {
  GtkPasteboard::gPasteboard.StoreForLater();
}

}  // namespace platform::gtk
