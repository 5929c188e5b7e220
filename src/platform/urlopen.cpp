// The installed address launcher, and the desktop's mail program and file manager.
#include "platform/urlopen.h"

#include <gio/gio.h>

namespace platform {

namespace {

// While these are null, LaunchURL and RevealFile go to the GIO functions below; an installed
// function replaces them entirely, its result and error passed through unchanged.
URLLauncher gLauncher = nullptr;
FileRevealer gRevealer = nullptr;

// The application the desktop chose for the address's scheme, started by GIO: no shell.
bool LaunchWithGio(const std::string& address, std::string* error) {
  GError* failure = nullptr;
  bool launched = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &failure);
  // The message belongs to the GError, so it is copied out before the error is freed. Callers may
  // pass a null error when they do not want the reason.
  if (!launched && error) *error = failure ? failure->message : "not opened";
  if (failure) g_error_free(failure);
  return launched;
}

// Asks the file manager on the session bus first and opens the enclosing folder only if that
// fails. A path that is not absolute has no file URI and ends here with GLib's message.
bool RevealWithFileManager(const std::string& path, std::string* error) {
  GError* failure = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &failure);
  if (!uri) {
    if (error) *error = failure ? failure->message : "not a file";
    if (failure) g_error_free(failure);
    return false;
  }
  bool shown = false;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    const gchar* uris[] = {uri, nullptr};
    // Blocks the caller for up to 5000 ms. The call takes over the floating GVariant, so only the
    // answer needs releasing. A failure's details are dropped because the folder is tried next.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (answer) {
      shown = true;
      g_variant_unref(answer);
    }
    g_object_unref(bus);
  }
  g_free(uri);
  if (shown) return true;
  // No file manager answers on the bus: its folder at least.
  std::string folder = path.substr(0, path.rfind('/'));
  // For "/notes.txt" the cut leaves an empty string, which stands for the root; "/home/a/b.txt"
  // gives "/home/a".
  gchar* folderUri = g_filename_to_uri(folder.empty() ? "/" : folder.c_str(), nullptr, nullptr);
  if (!folderUri) {
    if (error) *error = "no file manager";
    return false;
  }
  shown = LaunchWithGio(folderUri, error);
  g_free(folderUri);
  return shown;
}

}  // namespace

void SetURLLauncher(URLLauncher launcher) { gLauncher = launcher; }

URLLauncher CurrentURLLauncher() { return gLauncher; }

bool LaunchURL(const std::string& address, std::string* error) {
  return gLauncher ? gLauncher(address, error) : LaunchWithGio(address, error);
}

std::string DefaultApplicationName(const std::string& scheme) {
  GAppInfo* application = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  if (!application) return {};
  // The name belongs to the application object, so it is copied before the object is released.
  std::string name = g_app_info_get_display_name(application);
  g_object_unref(application);
  return name;
}

void SetFileRevealer(FileRevealer revealer) { gRevealer = revealer; }

bool RevealFile(const std::string& path, std::string* error) {
  return gRevealer ? gRevealer(path, error) : RevealWithFileManager(path, error);
}

}  // namespace platform
