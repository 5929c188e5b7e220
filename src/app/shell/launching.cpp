// Starting programs and handing files to the desktop. Programs start by argument vector
// through GLib's spawn, which closes every descriptor above the standard three in the
// child; files go to the desktop through GIO, after the checks that keep a downloaded or
// planted program from being run by a click.
#include "app/shell/launching.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"

namespace {

// The path becomes a file URI first, so spaces and other special characters reach the desktop
// escaped. The error text is written only on failure and only when the caller passed a string; the
// URI and GLib's error are released here either way.
bool GioOpen(const std::string& path, std::string* error) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* failure = nullptr;
  bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &failure);
  g_free(uri);
  if (!opened && error) *error = failure ? failure->message : "not opened";
  if (failure) g_error_free(failure);
  return opened;
}

// Blocks the caller until the file manager answers, at most 5000 milliseconds. False covers both a
// missing session bus and a call that failed, and lets FinderReveal fall back to opening the
// folder.
bool GioShowItem(const std::string& path, std::string* error) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    if (error) *error = failure ? failure->message : "no session bus";
    if (failure) g_error_free(failure);
    return false;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  // The "^as" part of the format reads a C array up to its null entry, so the closing nullptr is
  // required.
  const char* uris[] = {uri, nullptr};
  // The argument variant starts with a floating reference that the call takes over, so only the
  // reply has to be released.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
  g_free(uri);
  g_object_unref(bus);
  if (reply) g_variant_unref(reply);
  if (!reply && error) *error = failure ? failure->message : "no file manager";
  if (failure) g_error_free(failure);
  return reply != nullptr;
}

// Where the file system offers no trash, GIO reports an error and leaves the file in place rather
// than deleting it.
bool GioTrash(const std::string& path, std::string* error) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* failure = nullptr;
  bool trashed = g_file_trash(file, nullptr, &failure);
  g_object_unref(file);
  if (!trashed && error) *error = failure ? failure->message : "not moved";
  if (failure) g_error_free(failure);
  return trashed;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a plain char may hold.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The size test comes first because the subtraction is unsigned: a 3-character text against the 8
// characters of ".desktop" would wrap around.
bool EndsWith(const std::string& text, const char* tail) {
  size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// Content types the desktop would run rather than show.
constexpr const char* kRunnableTypes[] = {
    "application/x-executable",   "application/x-sharedlib",     "application/x-shellscript",
    "application/x-desktop",      "application/x-ms-dos-executable", "application/x-msi",
    "application/x-perl",         "text/x-python",               "text/x-python3",
    "application/x-ruby",         "application/x-java-archive",  "application/x-appimage",
    "application/vnd.flatpak.ref", "application/x-csh",          "text/x-tcl",
};

// Empty when the link cannot be read, which LaunchCopy takes as having nothing to start.
std::string ProgramOwnPath() {
  char* target = g_file_read_link("/proc/self/exe", nullptr);
  std::string path = target ? target : "";
  g_free(target);
  return path;
}

// A null specification becomes an empty path, so callers need one test for both: LaunchArguments
// leaves the document out, FinderLaunch answers fnfErr.
std::string LaunchPathOf(CFileSpec* file) { return file ? file->GetNativePathString() : std::string(); }

}  // namespace

// The application GIO names for a type starts from its desktop entry's command with the
// file as one argument, never through a shell.
static bool GioOpenWithApplicationFor(const std::vector<std::string>& types, const std::string& path,
                               std::string* error) {
  // The first type that has an application decides. If that application fails to start, the later
  // types are not tried.
  for (const std::string& type : types) {
    GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!app) continue;
    GFile* file = g_file_new_for_path(path.c_str());
    GList* files = g_list_append(nullptr, file);
    GError* failure = nullptr;
    const bool launched = g_app_info_launch(app, files, nullptr, &failure);
    // Frees the list's nodes only; the file in it is released separately on the next line.
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(app);
    if (launched) return true;
    if (error) *error = failure ? failure->message : "not started";
    if (failure) g_error_free(failure);
    return false;
  }
  // Reached when no type had an application, which includes an empty list of types.
  if (error) *error = "no application is installed for it";
  return false;
}

FileLaunchHooks GioFileLaunchHooks() {
  return FileLaunchHooks{GioOpen, GioShowItem, GioTrash, GioOpenWithApplicationFor};
}

// The functions below test a hook before calling it, so a null one counts as an operation that
// failed.
FileLaunchHooks gFileLaunchHooks = GioFileLaunchHooks();
std::string gProgramPathForCopies;

// With program "/opt/p", argument "-x" and document "/tmp/a b" the result is those three words in
// that order; the space stays inside one word because nothing splits the vector again.
std::vector<std::string> LaunchArguments(const std::string& program, const std::string& document,
                                         const std::string& argument) {
  std::vector<std::string> words{program};
  if (!argument.empty()) words.push_back(argument);
  if (!document.empty()) words.push_back(document);
  return words;
}

// An empty answer also covers a path that cannot be examined, so it does not prove the file
// exists; FinderLaunch makes that test itself before asking. The tests on name and mode come
// first, and the contents are read only when those pass.
std::string RefusalToOpen(const std::string& path) {
  // The checks are on what a link leads to, and on the name the user saw as well.
  char* resolved = realpath(path.c_str(), nullptr);
  // realpath gives null when the path does not resolve; the path as given is then examined
  // instead.
  std::string target = resolved ? resolved : path;
  free(resolved);
  struct stat info;
  if (stat(target.c_str(), &info) != 0) return {};
  // Directories leave before the permission test, since their search permission uses the same bits
  // and would make them "a program".
  if (S_ISDIR(info.st_mode)) return {};
  // Either name is enough: a link "notes.txt" leading to "x.desktop" is refused by its target, and
  // a link "x.desktop" leading to a text file by its own name. Lowering the case catches
  // "X.DESKTOP" too.
  if (EndsWith(Lowered(path), ".desktop") || EndsWith(Lowered(target), ".desktop"))
    return "a desktop entry";
  // Must precede the read below, because opening a named pipe could wait for a writer.
  if (!S_ISREG(info.st_mode)) return "not a plain file";
  // One execute bit of the three suffices: mode 0644 passes on, 0744 and 0755 are refused.
  if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return "a program";
  char head[512] = {};
  std::ifstream in(target, std::ios::binary);
  in.read(head, sizeof head);
  // A file shorter than the buffer is normal, so the tests below go by the bytes actually read and
  // not by the buffer's 512.
  size_t got = size_t(in.gcount());
  if (got >= 2 && head[0] == '#' && head[1] == '!') return "a script";
  if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return "a program";
  // The guess weighs the name together with the first bytes, which can reveal a program that
  // carries no execute permission.
  char* type = g_content_type_guess(target.c_str(), reinterpret_cast<const guchar*>(head), got,
                                    nullptr);
  std::string refusal;
  for (const char* runnable : kRunnableTypes) {
    // Matches subtypes as well as the listed type itself, so a type derived from a listed one is
    // refused too.
    if (g_content_type_is_a(type, runnable)) refusal = "a program or script";
  }
  g_free(type);
  return refusal;
}

// The words must include at least the program. No search flag is given, so the program has to be a
// path rather than a bare name looked up in PATH.
bool SpawnDetached(const std::vector<std::string>& words, bool discardOutput) {
  std::vector<char*> argv;
  // The pointers borrow the strings' storage, so the words must stay unchanged until the spawn
  // call returns.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // Without G_SPAWN_LEAVE_DESCRIPTORS_OPEN the child keeps only the standard three; without
  // G_SPAWN_DO_NOT_REAP_CHILD GLib reaps it, so no zombie is left.
  int flags = G_SPAWN_DEFAULT;
  if (discardOutput) flags |= G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL;
  GError* failure = nullptr;
  // The null directory and environment let the child inherit ours. True means the program was
  // started, and tells nothing of how it ends later.
  bool started = g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(flags), nullptr, nullptr,
                               nullptr, &failure);
  if (!started) ConsoleOutput("Launch Error: %s", failure ? failure->message : words[0].c_str());
  if (failure) g_error_free(failure);
  return started;
}

bool LaunchApp(CFileSpec* application, CFileSpec* document, const char* argument) {
  std::string program = LaunchPathOf(application);
  if (program.empty()) {
    ConsoleOutput("Launch Error: no application");
    return false;
  }
  return SpawnDetached(LaunchArguments(program, LaunchPathOf(document), argument ? argument : ""),
                       false);
}

// The order gives each outcome its own code: existence first, then the refusal, then the desktop.
// As stat follows links, a link whose target is gone answers fnfErr.
OSErr FinderLaunch(CFileSpec* file) {
  std::string path = LaunchPathOf(file);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return fnfErr;
  std::string refusal = RefusalToOpen(path);
  if (!refusal.empty()) {
    ConsoleOutput("[ERROR] refused to open %s: it is %s", path.c_str(), refusal.c_str());
    return kLaunchRefusedErr;
  }
  std::string error;
  if (!gFileLaunchHooks.openWithDefault || !gFileLaunchHooks.openWithDefault(path, &error)) {
    ConsoleOutput("[ERROR] could not open %s: %s", path.c_str(), error.c_str());
    return 1;
  }
  return noErr;
}

OSErr FinderReveal(CFileSpec* file) {
  std::string path = LaunchPathOf(file);
  struct stat info;
  // lstat looks at the link itself, so a link with a missing target can still be shown in its
  // folder.
  if (path.empty() || lstat(path.c_str(), &info) != 0) return fnfErr;
  std::string error;
  if (gFileLaunchHooks.showInFileManager && gFileLaunchHooks.showInFileManager(path, &error))
    return noErr;
  // No file manager answers on the bus: its folder, which is never a program.
  char* folder = g_path_get_dirname(path.c_str());
  // For "/home/a/b.txt" this is "/home/a". It goes to the hook directly, without RefusalToOpen,
  // which lets directories through anyway.
  std::string holder = folder;
  g_free(folder);
  if (gFileLaunchHooks.openWithDefault && gFileLaunchHooks.openWithDefault(holder, &error))
    return noErr;
  ConsoleOutput("[ERROR] could not show %s: %s", path.c_str(), error.c_str());
  return 1;
}

// Takes over the specification: it is disposed of whether or not the file opened, so the caller
// must not use it afterwards.
void OpenLogFile(CFileSpec* file) {
  if (!file) return;
  FinderLaunch(file);
  file->Dispose();
}

OSErr MoveToTrash(CFileSpec* file) {
  std::string path = LaunchPathOf(file);
  std::string error;
  if (path.empty() || !gFileLaunchHooks.trash || !gFileLaunchHooks.trash(path, &error))
    ConsoleOutput("[ERROR] could not move %s to the Trash: %s", path.c_str(), error.c_str());
  return noErr;
}

bool LaunchCopy(const char* documentPath) {
  std::string program = gProgramPathForCopies.empty() ? ProgramOwnPath() : gProgramPathForCopies;
  // The null test must come before the vector is built, as a std::string cannot be made from a
  // null pointer.
  if (program.empty() || !documentPath) return false;
  return SpawnDetached({program, documentPath}, true);
}
