// The shell's small helpers. The process look-ups read /proc, where every process of this
// user shows its name; the file manager is reached over the session bus, on a private
// connection that goes when the question is answered.
#include "app/shell/smallhelpers.h"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/appresources.h"
#include "foundation/core/alerts.h"
#include "foundation/files/datafile.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/bartender.h"
#include "model/records/enumfields.h"
#include "platform/files.h"

namespace {

// These helpers answer from outside the program's own data at each call and keep nothing between
// calls. The resource functions look up built-in bytes with FindAppResource and write them to a
// file. The process search runs in three stages: ProcessIds lists /proc in ascending order,
// ProcessName drops processes of other users and works out a name, and MyFindProcessByName stops
// at the first name that matches. SessionBusHasName opens a connection for one question and closes
// it again. Failures come back as null, false or an error code.
constexpr OSType kSampleCompanyType = MakeFourCC("DOVA");
constexpr int16_t kSampleCompanyId = 128;
constexpr OSType kStatementResource = MakeFourCC("QIFs");
constexpr OSType kStatementType = MakeFourCC("QIF ");
constexpr OSType kAnyFileType = MakeFourCC("????");
constexpr OSType kDocumentCreator = MakeFourCC("QSAP");
constexpr char kFileManager[] = "org.freedesktop.FileManager1";
// The limit for one call. SessionBusHasName makes up to two, so its caller can be held for about
// four seconds besides the time taken to connect.
constexpr int kBusTimeoutMs = 2000;
// The kernel keeps a process's name to 15 bytes.
constexpr size_t kCommLength = 15;

// Whether the session bus has the name running or can start it; false without a bus.
bool SessionBusHasName(const char* name) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // A connection made by address must be told that its other end is a message bus. Without the
  // second flag GDBus does not register with the bus, and the calls below would go unanswered.
  auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // The error argument is null, so a failure, a timeout or a reply of another type all come back
  // as null, which both callers read as "no". The call takes over the floating arguments, so they
  // are not freed here.
  auto ask = [bus](const char* method, GVariant* arguments, const char* replyType) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, arguments, G_VARIANT_TYPE(replyType),
                                       G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
  };
  gboolean found = FALSE;
  if (GVariant* reply = ask("NameHasOwner", g_variant_new("(s)", name), "(b)")) {
    g_variant_get(reply, "(b)", &found);
    g_variant_unref(reply);
  }
  // A service that is not running still counts when the bus can start it on demand, so the second
  // list is asked for only after the first answer is no.
  if (!found) {
    if (GVariant* reply = ask("ListActivatableNames", nullptr, "(as)")) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      // "&s" lends a pointer into the reply instead of copying, so the string is not freed and
      // must not be used once the reply is released.
      const gchar* each = nullptr;
      while (!found && g_variant_iter_next(names, "&s", &each)) found = g_strcmp0(each, name) == 0;
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
  }
  // Closing is allowed because this connection is private; one shared through g_bus_get must not
  // be closed by a single user.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return found;
}

// The process ids of /proc in ascending order.
std::vector<pid_t> ProcessIds() {
  std::vector<pid_t> ids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return ids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long id = std::strtol(entry->d_name, &end, 10);
    // /proc also holds entries such as "self" and "meminfo". Only a name that is a number to its
    // last character is taken, so "1234" passes and "self" does not.
    if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(pid_t(id));
  }
  closedir(proc);
  // readdir promises no order, and the search relies on the lowest id coming first.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A process's name: its comm, or, when that may have been cut to the kernel's length,
// the name of the program its command line began with when that name continues it.
bool ProcessName(pid_t id, std::string& name) {
  const std::string folder = "/proc/" + std::to_string(id);
  struct stat info;
  // A process can end between the listing and this look; stat or the read of comm then fails and
  // the caller moves on to the next id.
  if (stat(folder.c_str(), &info) != 0 || info.st_uid != getuid()) return false;
  std::ifstream comm(folder + "/comm");
  if (!std::getline(comm, name)) return false;
  // A name of exactly 15 bytes may be whole or cut. For example "quarterly-report-viewer" appears
  // as "quarterly-repor", and a command line starting "/opt/bin/quarterly-report-viewer" gives the
  // full name back.
  if (name.size() == kCommLength) {
    std::ifstream commandLine(folder + "/cmdline", std::ios::binary);
    std::string first;
    // The arguments in cmdline are separated by zero bytes, so reading up to the first one yields
    // the program alone, spaces in its path included.
    if (std::getline(commandLine, first, '\0')) {
      std::string program = first.substr(first.rfind('/') == std::string::npos ? 0 : first.rfind('/') + 1);
      // The command line may begin with something else, such as the interpreter of a script.
      // Unless it continues the comm, the comm stands.
      if (program.size() > name.size() && program.starts_with(name)) name = program;
    }
  }
  return true;
}

}  // namespace

void SetColourMenuColourNames(int16_t table) {
  if (gNoGUI || gBartender == nullptr) return;
  for (int16_t colour = 1; colour <= 7; ++colour) {
    Str255 name;
    // Any negative table selects the defaults, not only -1.
    if (table < 0) {
      GetDefaultColourName(colour, name);
    } else {
      GetColourName(colour, name, table);
    }
    // Colours count from 1 and commands from kFirstColourCommand, hence the -1: colour 3 names
    // command 6904.
    gBartender->SetCmdText(kFirstColourCommand + colour - 1, name);
  }
}

CXDataFile* CopyResourceToTempFile(OSType type, int16_t id) {
  const AppResource* resource = FindAppResource(type, id);
  if (resource == nullptr) return nullptr;
  // This one test decides the name, suffix, type and creator together, so a new kind of resource
  // has to be handled in all four places.
  bool statement = type == kStatementResource;
  CFileSpec spec;
  Str255 name, suffix;
  StdToP(statement ? "Sample Statement" : "From Quillstack", name);
  StdToP(statement ? ".qif" : ".tmp", suffix);
  spec.SpecifyTempFileName(name, suffix);
  if (!spec.Good()) return nullptr;
  platform::SetTypeAndCreator(spec.GetNativePathString(), statement ? kStatementType : kAnyFileType,
                              statement ? gTextCreator : kAnyFileType);
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  OSErr error = file->Open(fsRdWrPerm);
  if (error == noErr) error = file->WriteSome(resource->bytes, uint32_t(resource->length));
  // Writing leaves the mark at the end; without this step the caller's first read would find
  // nothing.
  if (error == noErr) error = file->SetMark(0, fsFromStart);
  // Each step above runs only if the one before succeeded, so error holds the first failure and
  // all of them share this clean-up. The file is the caller's only when it is returned.
  if (error != noErr) {
    ConsoleOutput("[ERROR] could not copy a resource to a temporary file (%d)", int(error));
    file->ThrowOut();
    file->Dispose();
    return nullptr;
  }
  return file;
}

OSErr MakeDovaWidgetsFile(CFileSpec* destination) {
  const AppResource* resource = FindAppResource(kSampleCompanyType, kSampleCompanyId);
  // The resource is looked up before the destination is checked, so a missing resource answers
  // resNotFound even for a null destination.
  if (resource == nullptr) return resNotFound;
  if (destination == nullptr) return paramErr;
  // Written beside its place and renamed over it: an earlier file stays whole until then.
  return platform::WriteWholeFile(destination->GetNativePathString(), resource->bytes, resource->length,
                                  gFileType, kDocumentCreator);
}

const char* ProdMoniker() {
  return "Lumo";
}

void MyBringFinderToFront() {
  if (!SessionBusHasName(kFileManager)) SysBeep(10);
}

OSErr MyFindProcessByName(ConstStringPtr pattern, ProcessSerialNumber* process) {
  for (pid_t id : ProcessIds()) {
    std::string name;
    if (!ProcessName(id, name)) continue;
    Str255 text;
    StdToP(name, text);
    // CompPStrings answers 0 for a match. This program's own process is not left out of the
    // search.
    if (CompPStrings(text, pattern) != 0) continue;
    // A null process turns the call into a plain test of whether such a process runs. When nothing
    // matches, the caller's record is left untouched.
    if (process != nullptr) *process = ProcessSerialNumber{0, uint32_t(id)};
    return noErr;
  }
  return procNotFound;
}
