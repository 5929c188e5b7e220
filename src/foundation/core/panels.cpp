// The save and open panels of a file specification: what each panel offers (types,
// extensions, starting folder), the "File type:" pop-up that keeps the name's extension in
// step with the chosen type, and what the user's answer makes of the specification. The
// panels themselves are the platform's (platform/panels.h); nothing is shown without a
// user interface.
#include "foundation/core/panels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filekinds.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "platform/files.h"
#include "platform/panels.h"

bool gInSavePanel = false;

PanelModality::PanelModality() {
  gInSavePanel = true;
  if (gAlertHooks.dimMenusModal) gAlertHooks.dimMenusModal(true);
}

void PanelModality::End() {
  if (!up_) return;
  up_ = false;
  gInSavePanel = false;
  if (gAlertHooks.dimMenusModal) gAlertHooks.dimMenusModal(false);
}
void (*gAsyncDocumentOpen)(CFileSpec* spec) = nullptr;

namespace {

constexpr OSType kPanelFolderType = MakeFourCC("fold");
constexpr OSType kCreateFolderType = MakeFourCC("cfol");
constexpr OSType kDefaultNameType = MakeFourCC("crap");  // the default name's own extension
constexpr size_t kExtensionRoom = 11;                     // a dot and the longest extension

// The delegate of a save panel offering several types: the pop-up's choice becomes the
// specification's type, and the name's extension follows it.
class QSPanelDelegate {
 public:
  QSPanelDelegate(CFileSpec* spec, const OSType* types, int16_t count)
      : spec_(spec), types_(types, types + count) {}

  void filetypePopupChanged(platform::PanelSpec& panel) {
    int item = panel.typeMenuChoice;
    if (item < 0 || size_t(item) >= types_.size()) return;
    spec_->knownType = types_[size_t(item)];
    std::vector<char> name(panel.nameField.size() + 1 + kExtensionRoom, '\0');
    std::memcpy(name.data(), panel.nameField.data(), panel.nameField.size());
    const char* extension = nullptr;
    if (EnforceExtension(name.data(), spec_->knownType, &extension)) {
      panel.nameField = name.data();
      panel.allowedExtensions = {extension};
      panel.restrictsTypes = true;
    }
  }

 private:
  CFileSpec* spec_;
  std::vector<OSType> types_;
};

std::string PanelText(ConstStringPtr text) {
  return text != nullptr ? PToStd(text) : std::string();
}

// The extension of a name by the file kinds' rule; empty when it has none.
std::string ExtensionOf(const std::string& name) {
  int16_t offset = 0;
  GetFileAndExtensionOffset(name.c_str(), nullptr, &offset);
  return offset > 0 ? name.substr(size_t(offset)) : std::string();
}

std::string DefaultNameExtension(const std::string& defaultName) {
  std::string extension = ExtensionOf(defaultName);
  return extension.empty() ? "txt" : extension;
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// What the pop-up shows for a type: its description, or for the default name's pseudo-type
// that of the kind its extension names.
std::string TypeDescription(OSType type, const std::string& defaultName) {
  std::string extension;
  if (type == kDefaultNameType) {
    extension = DefaultNameExtension(defaultName);
    type = FindOSType(extension.c_str());
  }
  const char* description = nullptr;
  if (type != 0 && FindTypeFilter(type, &description, nullptr, nullptr) >= 0 && description != nullptr &&
      description[0] != '\0')
    return description;
  return extension;
}

// The folder path a specification names, whether or not the folder exists.
std::string PathNamed(const CFileSpec& spec) {
  CFileSpec copy;
  copy.Specify(&spec);
  return copy.GetNativePathString();
}

bool InitialDirIsSet() {
  return gInitialDir.parentRef[0] != '\0';
}

platform::PanelResult RunPanel(platform::PanelSpec& panel) {
  PanelModality modal;
  return platform::RunModalPanel(panel);
}

bool IsRequested(OSType type, const OSType* types, int16_t count) {
  return types != nullptr && count > 0 && std::find(types, types + count, type) != types + count;
}

// The specification of a file the user chose, typed as the open panel types it.
bool SpecifyOpened(CFileSpec& spec, const std::string& path, bool checkType, const OSType* types,
                   int16_t count) {
  spec.Specify(path.c_str());
  if (spec.parentRef[0] == '\0') return false;
  spec.knownType = spec.GetFileType();
  if (checkType && !IsRequested(spec.knownType, types, count)) spec.preferExtensionType = 1;
  return true;
}

}  // namespace

bool CFileSpec::AskSave(ConstStringPtr prompt, ConstStringPtr defaultName, OSType type) {
  return AskSave(prompt, defaultName, &type, 1);
}

bool CFileSpec::AskSave(ConstStringPtr prompt, ConstStringPtr defaultName, const OSType* types, int16_t count) {
  if (gNoGUI) {
    ConsoleOutput("[ERROR] Output name unspecified in CLI mode (AskSave). Cancelling file creation");
    return false;
  }
  if (types == nullptr) count = 0;
  OSType first = count > 0 ? types[0] : 0;
  platform::PanelSpec panel;
  panel.message = PanelText(prompt);

  if (first == kPanelFolderType || first == kCreateFolderType) {
    panel.kind = platform::PanelKind::Open;
    panel.choosesFiles = false;
    panel.choosesFolders = true;
    panel.createsFolders = true;
    panel.startFolder = parentRef;
    if (InitialDirIsSet()) {
      CFileSpec start;
      start.Specify(&gInitialDir);
      if (start.Good() && start.TestExists(kPanelFolderType)) panel.startFolder = PathNamed(start);
    }
    platform::PanelResult result = RunPanel(panel);
    if (!result.confirmed || result.paths.empty()) {
      good = 0;
      return false;
    }
    Specify(result.paths.front().c_str());
    return parentRef[0] != '\0';
  }

  knownType = first;
  std::string name = PanelText(defaultName);
  panel.kind = platform::PanelKind::Save;
  panel.nameField = name;
  std::vector<std::string> descriptions;
  for (int16_t i = 0; i < count; ++i) {
    AddOnce(panel.allowedExtensions,
            types[i] == kDefaultNameType ? DefaultNameExtension(name) : FindTypeExtension(types[i]));
    descriptions.push_back(TypeDescription(types[i], name));
  }
  panel.restrictsTypes = count > 0 && first != kDefaultNameType;
  QSPanelDelegate delegate(this, types, count);
  if (count >= 2) {
    panel.typeMenuLabel = "File type:";
    panel.typeMenu = std::move(descriptions);
    panel.typeChosen = [&delegate](platform::PanelSpec& shown) { delegate.filetypePopupChanged(shown); };
  }
  if (InitialDirIsSet()) {
    panel.startFolder = PathNamed(gInitialDir);
  } else if (good) {
    std::string item = PathNamed(*this);
    platform::CatalogEntry entry;
    if (platform::GetCatalogEntry(item, entry) != noErr)
      good = 0;  // unreadable: taken as a file
    panel.startFolder = good && entry.isFolder ? item : std::string(parentRef);
  }

  platform::PanelResult result = RunPanel(panel);
  if (!result.confirmed || result.paths.empty()) {
    good = 0;
    return false;
  }
  OSType chosen = knownType;
  Specify(result.paths.front().c_str());
  knownType = chosen;
  good = parentRef[0] != '\0';
  return good;
}

std::function<bool(const std::string& path)> FilesOfTypes(std::vector<OSType> types) {
  return [wanted = std::move(types)](const std::string& path) {
    CFileSpec file;
    file.Specify(path.c_str());
    OSType type = file.GetFileType();
    return type != 0 && std::find(wanted.begin(), wanted.end(), type) != wanted.end();
  };
}

bool CFileSpec::AskOpen(ConstStringPtr prompt, const OSType* types, int16_t count) {
  if (gNoGUI) {
    ConsoleOutput("[ERROR] Input name unspecified in CLI mode (AskOpen). Cancelling file opening");
    good = 0;
    return false;
  }
  if (types == nullptr) count = 0;
  platform::PanelSpec panel;
  panel.kind = platform::PanelKind::Open;
  panel.message = PanelText(prompt);
  panel.allowsOtherTypes = true;
  panel.allowsMultiple = true;
  for (int16_t i = 0; i < count; ++i) {
    AddOnce(panel.allowedExtensions, FindTypeExtension(types[i]));
    const char* shortExtension = nullptr;
    if (FindTypeFilter(types[i], nullptr, nullptr, &shortExtension) >= 0 && shortExtension != nullptr)
      AddOnce(panel.allowedExtensions, shortExtension);
    if ((FindTypeFlags(types[i]) & kFileKindMultiple) == 0) panel.allowsMultiple = false;
  }
  panel.restrictsTypes = count > 0;
  // A file of one of the types under a foreign name (its type kept, or told by its content).
  if (count > 0) panel.alsoOffers = FilesOfTypes(std::vector<OSType>(types, types + count));
  if (InitialDirIsSet()) panel.startFolder = PathNamed(gInitialDir);

  platform::PanelResult result = RunPanel(panel);
  if (!result.confirmed || result.paths.empty()) {
    good = 0;
    return false;
  }
  if (result.paths.size() == 1) {
    good = SpecifyOpened(*this, result.paths.front(), checkOpenedType, types, count);
    return good;
  }
  // Several files are opened later, each on its own; of the kinds that open one at a time
  // only the first is.
  bool openedOne = false;
  for (const std::string& path : result.paths) {
    CFileSpec* chosen = new CFileSpec;
    if (!SpecifyOpened(*chosen, path, checkOpenedType, types, count)) {
      chosen->Dispose();
      continue;
    }
    bool onlyOne = (FindTypeFlags(chosen->GetOstensibleFileType()) & kFileKindOpenOne) != 0;
    if (onlyOne && openedOne) {
      MySysBeep();
      chosen->Dispose();
      continue;
    }
    openedOne |= onlyOne;
    if (gAsyncDocumentOpen != nullptr)
      gAsyncDocumentOpen(chosen);
    else
      chosen->Dispose();
  }
  good = 1;
  return false;
}
