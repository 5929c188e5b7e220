// Dropbox in-use files.
#include "app/document/dropbox.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "parser/intrinsics/jsonfns.h"

// Marks a document kept in a Dropbox folder as open by means of a small JSON file beside it. The
// constructor takes this computer's host number and the folder's path from Dropbox's settings;
// while host is 0, documents open freely and no marker is written or removed. Opening goes through
// ObtainDropboxMutexForFile, which writes a marker or leaves an existing one to
// HeldByAnotherComputer, where the host numbers are compared. ReleaseDropboxMutexForFile ends the
// hold.
Dropbox* gDropbox = nullptr;

namespace {

// A file that cannot be opened reads as empty text, which ParseObject rejects, so a missing file
// and an unparsable one take the same path in the callers.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The member of the object when it is of the kind; null otherwise.
const jsonxx::Value* Member(const jsonxx::Object& object, const char* name, jsonxx::Value::Kind kind) {
  auto found = object.members.find(name);
  if (found == object.members.end() || !found->second || found->second->type != kind) return nullptr;
  return found->second.get();
}

bool ParseObject(const std::string& text, jsonxx::Object& object) {
  if (text.empty()) return false;
  std::istringstream input(text);
  return jsonxx::Object::parse(input, object);
}

std::string FullUserName() {
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr) return "";
  std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
  // Only the part before the first comma is the name: "Full Name,Room 4" gives "Full Name".
  // Without a comma, find returns npos and the whole text stays.
  gecos = gecos.substr(0, gecos.find(','));
  return gecos.empty() ? std::string(entry->pw_name ? entry->pw_name : "") : gecos;
}

// A JSON string's content: quotes, backslashes and control characters escaped.
std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

Dropbox::Dropbox(const std::string& home) {
  std::string folder = home;
  if (folder.empty()) {
    const char* variable = std::getenv("HOME");
    folder = variable ? variable : g_get_home_dir();
  }
  jsonxx::Object settings;
  if (!ParseObject(ReadWhole(folder + "/.dropbox/info.json"), settings)) return;
  // A business account is preferred to a personal one. Each early return leaves host at 0, which
  // FileIsInDropbox takes as no Dropbox here.
  const jsonxx::Value* account = Member(settings, "business", jsonxx::Value::OBJECT_);
  if (account == nullptr) account = Member(settings, "personal", jsonxx::Value::OBJECT_);
  if (account == nullptr) return;
  if (const jsonxx::Value* number = Member(*account->object_value, "host", jsonxx::Value::NUMBER_))
    host = number->number_value;
  if (const jsonxx::Value* text = Member(*account->object_value, "path", jsonxx::Value::STRING_))
    path = text->string_value;
}

bool Dropbox::FileIsInDropbox(const std::string& document) const {
  if (host == 0) return false;
  return path.empty() || document.compare(0, path.size(), path) == 0;
}

std::string Dropbox::InUseFileOf(const std::string& document) {
  return document + " is in use.qsdropbox";
}

bool Dropbox::ObtainDropboxMutexForFile(const std::string& document, std::string& user) const {
  user = "Unknown";
  if (!FileIsInDropbox(document)) return true;
  const std::string marker = InUseFileOf(document);
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link under the marker's name still counts
  // as a marker and is not written through.
  if (!std::filesystem::exists(std::filesystem::symlink_status(marker, ignored))) {
    char text[600];
    std::snprintf(text, sizeof text, "{ \"quillstack_user\": { \"host\": %0.0Lf, \"name\": \"%s on %s\" } }", host,
                  JsonEscaped(FullUserName()).c_str(), JsonEscaped(g_get_host_name()).c_str());
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << text;
    return true;
  }
  // This computer may hold it already, after a crash say.
  return !HeldByAnotherComputer(document, user);
}

bool Dropbox::HeldByAnotherComputer(const std::string& document, std::string& user) const {
  user = "Unknown";
  if (!FileIsInDropbox(document)) return false;
  const std::string marker = InUseFileOf(document);
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::symlink_status(marker, ignored))) return false;
  jsonxx::Object content;
  // A marker that cannot be read or names no holder counts as another computer's, with user left
  // at "Unknown".
  if (!ParseObject(ReadWhole(marker), content)) return true;
  const jsonxx::Value* holder = Member(content, "quillstack_user", jsonxx::Value::OBJECT_);
  if (holder == nullptr) return true;
  const jsonxx::Value* number = Member(*holder->object_value, "host", jsonxx::Value::NUMBER_);
  // A missing host number becomes 0. That differs from host, which FileIsInDropbox has already
  // found to be nonzero, so the document counts as held elsewhere.
  long double theirs = number ? number->number_value : 0;
  if (const jsonxx::Value* name = Member(*holder->object_value, "name", jsonxx::Value::STRING_))
    user = name->string_value;
  return theirs != host;
}

void Dropbox::ReleaseDropboxMutexForFile(const std::string& document) const {
  if (host == 0) return;
  std::error_code ignored;
  std::filesystem::remove(InUseFileOf(document), ignored);
}
