// Text pasted or dropped on a list window, and files dropped on it, are imported into the
// window's table by the import chore, later, from the main loop. The window takes them only
// while the road such an import would take is there: otherwise Paste stays dim and a drop
// is refused at once, rather than queued to fail.
#include <algorithm>
#include <cctype>

#include "database/selection.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/textfile.h"
#include "framework/core/application.h"
#include "framework/core/droppedfile.h"
#include "framework/core/importchore.h"
#include "framework/core/appdelegate.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/windows/filelist.h"
#include "model/document/docglobals.h"
#include "platform/memory.h"
#include "platform/pasteboard.h"

namespace {

// The files an import reads: statements, QIF, text, XML and the program's own exports.
bool ImportableExtension(std::string extension) {
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* known : {"qfx", "qif", "txt", "text", "tab", "xml", "ofx", "qbo", "csv"})
    if (extension == known) return true;
  return false;
}

bool RouteInstalled(ImportRoute route) {
  switch (route) {
    case ImportRoute::kXMLImport: return gImportHooks.xmlImport != nullptr;
    case ImportRoute::kStatementForm: return gImportHooks.statementImport != nullptr;
    case ImportRoute::kAssetScript: return gImportHooks.assetImport != nullptr;
    case ImportRoute::kAccountsForm: return gImportHooks.accountsImport != nullptr;
    case ImportRoute::kConfigurationForm: return gImportHooks.importConfiguration != nullptr;
    case ImportRoute::kImporter: return gImportHooks.runImporter != nullptr;
  }
  return false;
}

bool Queue(int16_t table, CTextFile* file) {
  if (!gApplication) {
    file->Dispose();
    return false;
  }
  auto* chore = new CImportChore;
  chore->IImportChore(table, file);
  gApplication->AssignUrgentChore(chore);
  return true;
}

}  // namespace

bool CFileList::AcceptsImports() const {
  const int16_t table = selection ? selection->FileNum() : int16_t(-1);
  if (table < 0) return false;
  // The document's kinds decide the road, as they will when the chore runs.
  const ImportPlan plan = PlanImport(table, "txt", nullptr, 0, false, gDocGlobals ? gDocGlobals->kindFlags : 0);
  return RouteInstalled(plan.route);
}

bool CFileList::ImportText(const std::string& given) {
  if (!AcceptsImports()) return false;
  std::string text = given;
  ForceValidUTF8(text.data(), int32_t(text.size()));
  Handle bytes = nullptr;
  if (PtrToHand(text.data(), &bytes, Size(text.size())) != noErr) return false;
  auto* file = new CMemTextFile;
  file->IMemTextFile(bytes);
  return Queue(TableNumber(), file);
}

int16_t CFileList::ImportFile(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (!AcceptsImports() || !ImportableExtension(extension)) return 1;
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  if (OSErr error = file->Open(fsRdPerm)) {
    file->Dispose();
    return error;
  }
  return Queue(TableNumber(), file) ? 0 : 1;
}

int16_t CFileList::ReceiveDrag(void* board) {
  // A modal form above this window keeps the drop from landing underneath it.
  if (gModal && gDesktop && window && gDesktop->GetTopWindow() != window) return 0;
  auto* pasteboard = static_cast<platform::Pasteboard*>(board);
  std::string path;
  if (DroppedLocalFile(pasteboard, path)) return ImportFile(path);
  if (pasteboard && pasteboard->HasType(platform::kPasteboardTypeString)) {
    auto bytes = pasteboard->DataForType(platform::kPasteboardTypeString);
    if (bytes && ImportText(std::string(bytes->begin(), bytes->end()))) return 0;
  }
  return 1;
}
