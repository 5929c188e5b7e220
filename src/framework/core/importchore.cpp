// Deciding where an imported file goes, and sending it there.
#include "framework/core/importchore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/files/datafile.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/files/textfile.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/application.h"
#include "model/document/docglobals.h"
#include "schema/schema.h"

// Sorts an imported file onto one of several routes and calls the matching hook. Perform reads the
// head of the file, PlanImport picks the route from that and the surrounding state without
// touching the file, and ImportXML or ImportText carries it out. The chore owns the file
// throughout and closes it at the end of a route, except where the configuration form takes it
// over.
ImportHooks gImportHooks;

namespace {

// The document kinds whose imports are set up by the user first.
constexpr uint8_t kConfiguredImportKinds = 4 | 8;

// Only text is lowered, so word must be given in lower case: "QIF" matches "qif".
bool SameLetters(const std::string& text, const char* word) {
  size_t n = std::strlen(word);
  if (text.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// Kinds outside this list must not reach the runImporter hook; ImportText checks before calling
// it.
bool IsImporterKind(int16_t kind) {
  return kind == kTransactionFile || kind == kNameFile || kind == kPaymentsFile ||
         kind == kProductFile || kind == kJobFile;
}

// Tables whose list window selects what an XML import added.
bool ListSelectsNew(int16_t kind) {
  return kind == kTransactionFile || kind == kNameFile || kind == kProductFile ||
         kind == kJobFile || kind == kJobSheetFile;
}

}  // namespace

ImportPlan PlanImport(int16_t kind, const std::string& extension, const unsigned char* head,
                      size_t headLength, bool optionDown, uint8_t kindFlags) {
  // Done before the statement test, so with Option held a "qif" file counts as payments and not as
  // a bank statement.
  if (kind == kTransactionFile && optionDown) kind = kPaymentsFile;
  bool statement = kind == kTransactionFile &&
                   (SameLetters(extension, "qif") || SameLetters(extension, "ofx") ||
                    SameLetters(extension, "qbo"));
  // The "ofx" extension settles the matter by itself; other files are judged by their head as
  // well.
  if (!SameLetters(extension, "ofx")) {
    // The head is text up to its first zero byte.
    headLength = std::min(headLength, kImportHeadBytes);
    std::string_view text(reinterpret_cast<const char*>(head), headLength);
    text = text.substr(0, text.find('\0'));
    bool sgml = text.find("DATA:OFXSGML") != std::string_view::npos;
    if (text.starts_with("<?xml") || sgml) {
      // A transactions file with the SGML marker or "<?OFX" in its head is a statement whatever
      // its extension. Other XML, or either marker with another kind, takes the XML route.
      if (kind != kTransactionFile || !(sgml || text.find("<?OFX") != std::string_view::npos))
        return {ImportRoute::kXMLImport, kind};
      statement = true;
    }
  }
  if (kind == kAssetCatFile) return {ImportRoute::kAssetScript, kind};
  if (kind == kAccountFile) return {ImportRoute::kAccountsForm, kind};
  // Either flag bit is enough: kindFlags 5 gives 5 & 12 = 4 and asks for the form, while 3 gives 0
  // and does not. Statements skip this form, and the asset and accounts kinds have already
  // returned above.
  if (!statement && ((kindFlags & kConfiguredImportKinds) || optionDown))
    return {ImportRoute::kConfigurationForm, kind};
  if (statement) return {ImportRoute::kStatementForm, kind};
  return {ImportRoute::kImporter, kind};
}

void CImportChore::IImportChore(int16_t newKind, CTextFile* newFile) {
  kind = newKind;
  file = newFile;
}

void CImportChore::Dispose() {
  CloseFile();
  CChore::Dispose();
}

void CImportChore::CloseFile() {
  if (!file) return;
  CTextFile* going = file;
  // Cleared before the disposal, so a later CloseFile, such as the one in Dispose, finds nothing
  // to release.
  file = nullptr;
  going->Dispose();  // closes it first
}

void CImportChore::Perform(int32_t&) {
  bool optionDown = ModifierKeyIsDown(optionKey);
  // Repeats PlanImport's substitution because ImportXML and ImportText read this member, not the
  // plan's kind. PlanImport then finds payments already and changes nothing.
  if (kind == kTransactionFile && optionDown) kind = kPaymentsFile;
  if (!file) {
    mustDefer = 0;
    return;
  }
  std::string extension = file->GetFileExtension();
  unsigned char head[kImportHeadBytes] = {};
  size_t headLength = 0;
  if (!SameLetters(extension, "ofx")) {
    // A shorter file is judged by the bytes it has.
    int64_t length = 0;
    if (file->GetLength(&length) == noErr && length > 0) {
      // A file of 20 bytes is read whole; one of 4000 gives its first 59. If a call fails,
      // headLength stays 0 and the extension alone decides.
      size_t wanted = size_t(std::min<int64_t>(length, int64_t(kImportHeadBytes)));
      if (file->SetMark(0, fsFromStart) == noErr && file->ReadSome(head, uint32_t(wanted)) == noErr)
        headLength = wanted;
    }
    // Rewinds so that whatever imports the file starts at its first byte and not after the head.
    file->SetMark(0, fsFromStart);
  }
  uint8_t kindFlags = gDocGlobals ? gDocGlobals->kindFlags : 0;
  ImportPlan plan = PlanImport(kind, extension, head, headLength, optionDown, kindFlags);
  if (plan.route == ImportRoute::kXMLImport)
    ImportXML();
  else
    ImportText(plan.route);
}

void CImportChore::ImportXML() {
  if (!gImportHooks.xmlImport || !gIFS) {
    ConsoleOutput("[ERROR] the XML file cannot be imported here: %s",
                  gIFS ? "there is no XML import" : "no document is open");
    CloseFile();
    return;
  }
  CSelection* selection = CSelection::New(kind, "");
  // Taken before the import, as the mark between old and new records. If it was 41 and is 44
  // afterwards, the list selects from 41 on; if it has not grown, nothing is selected.
  uint32_t formerNext = selection->NextSequenceNumber();
  bool reportedLog = gImportHooks.xmlImport(file, kind);
  if (!reportedLog && selection->NextSequenceNumber() > formerNext && ListSelectsNew(kind) &&
      gImportHooks.selectNew)
    gImportHooks.selectNew(kind, formerNext);
  selection->Dispose();
  CloseFile();
}

void CImportChore::ImportText(ImportRoute route) {
  // Runs once unless the importer asks for another run; each pass sets the alert parameters anew.
  for (;;) {
    Str255 fileName;
    Str255 documentName;
    file->GetRealName(fileName);
    if (gIFS)
      gDocLocation.GetName(documentName);
    else
      StdToP("<no document is open>", documentName);
    SetAlertParams(PToStd(fileName), PToStd(documentName));

    const char* missing = nullptr;
    switch (route) {
      case ImportRoute::kAssetScript: {
        std::string text;
        if (!gImportHooks.assetImport) {
          missing = "asset import";
        } else if (file->ReadAll(text) != noErr) {
          ConsoleOutput("[ERROR] the file to import could not be read");
        } else {
          gImportHooks.assetImport(text);
        }
        break;
      }
      case ImportRoute::kAccountsForm:
        if (gImportHooks.accountsImport)
          gImportHooks.accountsImport(file);
        else
          missing = "accounts import";
        break;
      case ImportRoute::kConfigurationForm:
        if (!gImportHooks.importConfiguration) {
          missing = "import configuration";
          break;
        }
        // The exchange empties the member as the form takes the file over, so disposing of the
        // chore cannot release it a second time.
        gImportHooks.importConfiguration(std::exchange(file, nullptr), kind);
        return;
      case ImportRoute::kStatementForm: {
        gAccepted = true;
        if (!gImportHooks.statementImport) {
          missing = "bank statement import";
          break;
        }
        // Closed before the form runs, since the form works from a specification and not from this
        // open file. The file object itself is released by CloseFile below.
        file->Close();
        CFileSpec* copy = file->GetFileSpec();
        gImportHooks.statementImport(copy);
        copy->Dispose();
        break;
      }
      case ImportRoute::kImporter:
        gAccepted = true;
        if (!IsImporterKind(kind)) QS_FAIL("bad filenum");
        if (!gImportHooks.runImporter) {
          missing = "importer";
          break;
        }
        // This continue belongs to the outer loop, so it skips CloseFile and the same file object
        // is used again.
        if (!gImportHooks.runImporter(kind, file)) continue;  // the user asked to run it again
        mustDefer = 0;
        break;
      case ImportRoute::kXMLImport:
        break;
    }
    if (missing) ConsoleOutput("[ERROR] the file cannot be imported here: there is no %s", missing);
    CloseFile();
    return;
  }
}
