// URLEncode, MakeGUID, GetLastErrorMessage and GetPlugins: each checks its arguments as
// every built-in does, then hands the work to the shared encoder, UUID maker, log and folder
// walk.
#include "scripthost/functions/textfunctions.h"

#include <cstring>
#include <string>
#include <string_view>

#include "app/document/globals.h"
#include "foundation/core/log.h"
#include "foundation/files/filekinds.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/encoders.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "parser/values.h"

namespace {

constexpr OSType kCustomReportType = MakeFourCC("CREP");

// What one GetPlugins walk collects: the names, and for forms the type a file must have
// (0: any file).
struct PluginWalk {
  std::string names;
  OSType formType = 0;
  bool reports = false;
};

// Items whose names begin with "~" are the user's way of setting a plug-in aside.
bool SetAside(const CFileSpec* item) {
  return item->name[0] > 0 && item->name[1] == '~';
}

// A folder answered 0 is walked in its turn, one level below the plug-in folder only (the
// walk's depth limit); a "~" folder is kept out.
uint8_t AddPluginName(void* context, CFileSpec* item, int16_t, tNodeKind kind) {
  if (kind == kNodeFolder) return SetAside(item) ? 1 : 0;
  auto* walk = static_cast<PluginWalk*>(context);
  if (SetAside(item)) return 0;
  OSType type = walk->reports ? kCustomReportType : walk->formType;
  if (type != 0 && item->GetFileType() != type) return 0;
  Str255 name;
  item->GetRealName(name);
  walk->names.append(reinterpret_cast<const char*>(name + 1), name[0]);
  walk->names.push_back('\n');
  return 0;
}

void WalkPluginFolder(PluginWalk& walk, CFileSpec& folder) {
  if (folder.GetNativePathString().empty()) return;
  CFileSpec walked;
  walked.Specify(&folder);
  TraverseFolder(&walk, &walked, 0, 1, AddPluginName);
}

}  // namespace

void Fn_URLEncode(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!TextArgument(parser, (*arguments)[0])) return;
  char escape = '%';
  if (arguments->Count() >= 2) {
    if (!TextArgument(parser, (*arguments)[1])) return;
    std::string_view given = TextOf((*arguments)[1]);
    if (!given.empty() && uint8_t(given[0]) < 0x80) escape = given[0];
  }
  StringToValue(URLEncode(std::string(TextOf((*arguments)[0])), escape), result);
}

void Fn_GUID(CParser*, tParamList*, tValue* result) {
  Str63 uuid = {0};
  MakeUUID36(uuid);
  PStringToValue(uuid, result);
}

void FnGetLastErrorMessage(CParser*, tParamList*, tValue* result) {
  StringToValue(GetLastErrorFromLog(), result);
}

void FnGetPlugins(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  if (!TextArgument(parser, (*arguments)[0]) || !TextArgument(parser, (*arguments)[1])) return;
  std::string_view kind = TextOf((*arguments)[0]);
  std::string_view which = TextOf((*arguments)[1]);
  bool user = which == "user" || which == "all";
  bool standard = which == "standard" || which == "all";
  PluginWalk walk;
  if (kind == "reports") {
    walk.reports = true;
    if (user) WalkPluginFolder(walk, gUserRepFolderSpec);
    if (standard) WalkPluginFolder(walk, gStandardRepFolderSpec);
  } else if (kind == "forms") {
    if (arguments->Count() >= 3) {
      if (!TextArgument(parser, (*arguments)[2])) return;
      walk.formType = FindOSType(std::string(TextOf((*arguments)[2])).c_str());
    }
    if (user) WalkPluginFolder(walk, gUserFormsFolderSpec);
    if (standard) WalkPluginFolder(walk, gStandardFormsFolderSpec);
  }
  StringToValue(walk.names, result);
}
