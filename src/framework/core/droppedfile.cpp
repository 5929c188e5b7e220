// Drops: the URI list's first address, taken only when it names a local file.
#include "framework/core/droppedfile.h"

#include <glib.h>

#include "foundation/files/filespec.h"
#include "framework/core/documentchore.h"
#include "platform/pasteboard.h"

namespace {
// Turns a drop into a queued document opening. DroppedLocalFile extracts a path from the
// pasteboard's URI list, and OpenDroppedDocument wraps that path in a specification and passes it
// to the open-document chore.
constexpr char kURIListType[] = "text/uri-list";
}

bool DroppedLocalFile(const platform::Pasteboard* pasteboard, std::string& path) {
  path.clear();
  if (!pasteboard || !pasteboard->HasType(kURIListType)) return false;
  std::optional<platform::Bytes> list = pasteboard->DataForType(kURIListType);
  if (!list) return false;
  std::string text(list->begin(), list->end());
  std::string uri;
  size_t start = 0;
  while (start < text.size() && uri.empty()) {
    // Either character ends a line, so CR LF leaves an empty line between the two, which the next
    // test skips along with "#" comment lines.
    size_t end = text.find_first_of("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line[0] != '#') uri = line;
    start = end == std::string::npos ? text.size() : end + 1;
  }
  // Null for an address that is not a file URI. Later addresses are not tried, and path stays
  // empty.
  gchar* local = uri.empty() ? nullptr : g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!local) return false;
  path = local;
  g_free(local);
  return true;
}

int16_t OpenDroppedDocument(void* board) {
  std::string path;
  if (!DroppedLocalFile(static_cast<platform::Pasteboard*>(board), path)) return 1;
  auto* spec = new CFileSpec;
  spec->Specify(path.c_str());
  // Ownership of the specification passes to the chore here.
  AsynchronousDocumentOpen(spec);
  return 0;
}
