// A report's scripts for the length of a print, preview or set-up.
//
// A report document may come from anywhere, and its scripts would run as soon as it is
// printed: they load only from the standard plug-ins folder or once the user agreed to
// them (kept in the scripts' trust file under a key made from the report's path, with a
// digest of its scripts, so a changed report is asked about again), and always compile
// sandboxed.
#include <glib.h>

#include <filesystem>

#include "app/document/scripts.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/nametable.h"
#include "scripthost/hostinternal.h"

namespace {

std::string Sha256(const std::string& text) {
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                           text.size());
  std::string out = sum != nullptr ? sum : "";
  g_free(sum);
  return out;
}

// The report's key in the trust file: its path's digest, in the hexadecimal form that the
// trust file's groups take.
std::string ReportKey(const std::string& reportPath) {
  std::string sum = Sha256("report:" + reportPath);
  return sum.substr(0, 8) + "-" + sum.substr(8, 4) + "-" + sum.substr(12, 4) + "-" + sum.substr(16, 4) + "-" +
         sum.substr(20, 12);
}

std::string ScriptsDigest(const std::vector<std::pair<std::string, std::string>>& scripts) {
  std::string all;
  for (const auto& [name, source] : scripts) {
    all += std::to_string(name.size()) + ":" + name + std::to_string(source.size()) + ":" + source;
  }
  return Sha256(all);
}

bool InsideStandardPlugIns(const std::string& reportPath) {
  std::string folder = gStandardPlugInsFolderSpec.GetNativePathString();
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  std::filesystem::path report = std::filesystem::weakly_canonical(reportPath, error);
  if (error) return false;
  auto [end, ignored] = std::mismatch(base.begin(), base.end(), report.begin(), report.end());
  return end == base.end();
}

}  // namespace

bool ReportScriptsTrusted(const std::string& reportPath,
                          const std::vector<std::pair<std::string, std::string>>& scripts) {
  if (InsideStandardPlugIns(reportPath)) return true;
  return ScriptsTrusted(ReportKey(reportPath), ScriptsDigest(scripts));
}

LoadedScriptsAutoUnloader::LoadedScriptsAutoUnloader() {
  NativeHelperScript* host = HelperScript();
  remembered = host->AutoUnloadAllowed() ? host->Count() : INT32_MAX;
  if (gNameTable == nullptr) MakeParser();
  previous = gNameTable;
  scope = new CNameTable;
  scope->INameTable(gNameTable);
  gNameTable = scope;
  if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
}

LoadedScriptsAutoUnloader::~LoadedScriptsAutoUnloader() {
  if (gHelperScript != nullptr) {
    while (gHelperScript->Count() > remembered) {
      CNativeScript* last = gHelperScript->ScriptAt(gHelperScript->Count());
      gHelperScript->Remove(last);
    }
  }
  gNameTable = previous;
  if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
  scripthost::DisposeIdentifiers(scope);
  scope->Dispose();
}

int LoadedScriptsAutoUnloader::LoadReportScripts(const std::string& reportPath,
                                                 const std::vector<std::pair<std::string, std::string>>& scripts) {
  if (scripts.empty()) return 0;
  if (!ReportScriptsTrusted(reportPath, scripts)) {
    if (gNoGUI) {
      ConsoleOutput("[ERROR] the scripts of the report %s were not loaded: nobody agreed to them", reportPath.c_str());
      return 0;
    }
    int16_t answer = _SimpleAlert(
        "This report contains scripts",
        "Scripts can change your accounts and files on this computer. Run them only when you trust where the "
        "report came from; otherwise the report prints without them.",
        2, nullptr, "Print Without Scripts", "Run Scripts", nullptr, 0);
    if (answer != 2) {
      ConsoleOutput("the scripts of the report %s were not loaded: the user declined them", reportPath.c_str());
      return 0;
    }
    TrustScripts(ReportKey(reportPath), ScriptsDigest(scripts));
  }
  NativeHelperScript* host = HelperScript();
  int loaded = 0;
  for (const auto& [name, source] : scripts) {
    Str255 pname;
    StdToP(name, pname);
    if (host->LoadHelperScript(pname, ConvertNewlines(source), true, false, true, false) != nullptr) ++loaded;
  }
  return loaded;
}
