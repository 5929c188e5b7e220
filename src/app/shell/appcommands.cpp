// The application's commands: the rules before the tables, then one table row per fixed
// command saying its privileges, how its window runs and which tables it changes.
#include "app/shell/appcommands.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <cstring>

#include <map>
#include <thread>

#include "app/document/backup.h"
#include "app/shell/changenotify.h"
#include "app/shell/cmdlineactions.h"
#include "app/shell/commandstrings.h"
#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/shell/menuenabling.h"
#include "app/shell/quillapp.h"
#include "app/document/scripts.h"
#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filekinds.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/forms/form.h"
#include "framework/core/importchore.h"
#include "framework/forms/urltext.h"
#include "foundation/core/objects.h"
#include "framework/views/window.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/panels.h"
#include "foundation/files/textfile.h"
#include "model/document/docsettings.h"
#include "model/ledgers/taxtable.h"
#include "schema/schema.h"

extern char** environ;
extern bool gForceReindex;  // the database's: the indexes are rebuilt at the next open


AppCommandHooks gAppCommandHooks;
int32_t gLastReportPrintedCmd = 0;
int32_t gFirstStandardScriptCmd = 0;
int32_t gLastStandardScriptCmd = -1;
const char* const kCalculators[3] = {"gnome-calculator", "kcalc", "galculator"};

namespace {

enum class Run : uint8_t { kAction, kModal, kModeless, kUnique };
enum class Notify : uint8_t { kNever, kAlways, kAccepted };

struct tCommandRow {
  int32_t command;
  int16_t privilege = 0;  // 0: none
  int16_t either = 0;     // a second privilege that will do instead of the first
  int16_t also = 0;       // a second privilege needed as well
  Run run = Run::kAction;
  bool optionMakesNew = false;  // enquiries and history: Alt makes another
  Notify notify = Notify::kNever;
  int16_t changes[2] = {-1, -1};
};

constexpr int16_t kImport = 44;

// The fixed commands whose work is a later part's window or service.
const tCommandRow kCommandRows[] = {
    {22},
    {38},
    {66, 41},
    {1004, 37, 0, 0, Run::kModal},
    {1006, 125, 0, 0, Run::kModal},
    {1007, 45, 0, 0, Run::kModal},
    {1011},
    {1012},
    {1013},
    {1014},
    {1017, 47, 0, 0, Run::kModal},
    {1018},
    {1019},
    {1025},
    {1031},
    {2001, 42, 0, 0, Run::kUnique},
    {2002, 0, 0, 0, Run::kUnique},
    {2007, 0, 0, 0, Run::kUnique},
    {2010, 61, 0, 0, Run::kModal, false, Notify::kAlways, {5, 10}},
    {2013, 54, 0, 0, Run::kModal},
    {2014, 68, 0, 0, Run::kModal},
    {2015, 0, 0, 0, Run::kModal},
    {2017, 63, 0, 0, Run::kModal},
    {2018, 63, 0, 0, Run::kModal},
    {2019, 67, 0, 0, Run::kModal},
    {2024, 67, 0, 0, Run::kModal},
    {3018},
    {3019},
    {3101, 0, 0, 0, Run::kModal},
    {3102, 0, 0, 0, Run::kModal},
    {6401, kImport, 0, 74, Run::kModal},
    {6403, kImport, 0, 0, Run::kModal},
    {6404, kImport, 0, 0, Run::kModal},
    {6405, kImport, 0, 0, Run::kModal},
    {6406, kImport, 0, 78, Run::kModal},
    {6408, kImport, 0, 0, Run::kModal},
    {6409, kImport, 0, 0, Run::kModal},
    {6410, kImport, 0, 0, Run::kModal},
    {6411, kImport, 0, 0, Run::kModal},
    {6412, 0, 0, 0, Run::kModal, false, Notify::kAccepted, {10, -1}},
    {6413, kImport, 0, 0, Run::kModal},
    {6414, kImport, 0, 0, Run::kModal},
    {6415},
    {12500, 81, 0, 0, Run::kUnique, true},
    {12501, 35, 0, 0, Run::kModal},
    {12503, 74, 0, 0, Run::kUnique},
    {12506, 74, 0, 0, Run::kUnique},
    {12508, 35, 0, 0, Run::kModal, false, Notify::kAccepted, {1, -1}},
    {12509, 78, 0, 0, Run::kUnique},
    {12510, 46, 0, 0, Run::kModal},
    {12511, 82, 0, 0, Run::kModal},
    {12512, 78, 0, 0, Run::kUnique},
    {12514, 101, 0, 0, Run::kUnique},
    {12516, 55, 62, 0, Run::kUnique, true},
    {12520, 91, 0, 0, Run::kUnique},
    {12521, 84, 0, 0, Run::kUnique},
    {12530, 98, 99, 0, Run::kUnique, true},
    {12531, 105, 106, 0, Run::kUnique, true},
    {12577, 40, 0, 0, Run::kUnique},
    {12590, 127, 0, 0, Run::kUnique},
    {12600, 0, 0, 0, Run::kUnique},
    {12608, 38, 0, 0, Run::kModal},
    {12609, 38, 0, 0, Run::kModal},
    {12999},
    {13301, 0, 0, 0, Run::kModal},
    {13302, 0, 0, 0, Run::kModal},
    {13303, 0, 0, 0, Run::kModal},
    {13304, 0, 0, 0, Run::kModal},
};

constexpr int32_t kQuit = 1, kNew = 2, kOpen = 3, kSave = 5, kRevert = 7;
constexpr int16_t kRevertPrivilege = 39;
constexpr int32_t kFirstRecent = 71, kClearRecent = 89, kClose = 1003;
constexpr int32_t kCloseAll = 1033, kExitNow = 9001;
constexpr int32_t kCalculator = 3015, kNavigator = kNavigatorCommand;
constexpr int32_t kFirstFileList = 10000, kLastFileList = 10036;
constexpr int32_t kFirstWindowItem = 13601, kLastWindowItem = 13699;
constexpr int32_t kFirstReport = 32000, kLastReport = 32500;
constexpr int32_t kFirstScript = 3200;
constexpr int32_t kCascade = 1031, kBackup = 66, kNewTransaction = 38, kDocumentPrefs = 1004, kDiagnostics = 1006;
constexpr int32_t kTaxRates = 12511, kLastReportAgain = 12999, kImportXML = 6413;
constexpr int32_t kTransactionsList = 2007, kJobsList = 12521, kNewRecordCommand = 3008;
constexpr int32_t kHelp = 1013, kTutorial = 1014, kVideos = 1019;
constexpr int32_t kXMLHeadBytes = 19;
constexpr int16_t kMenuImport = -1;  // an XML import with no list window behind it
constexpr uint32_t kCommandReindexFlagOffset = 68;  // section 4
constexpr uint32_t kAlt = platform::kOptionKeyFlag;

std::map<int32_t, CommandMaker>& Makers() {
  static std::map<int32_t, CommandMaker> makers;
  return makers;
}

std::map<int32_t, CDirector*>& OpenWindows() {
  static std::map<int32_t, CDirector*> windows;
  return windows;
}

const tCommandRow* FindRow(int32_t command) {
  for (const tCommandRow& row : kCommandRows)
    if (row.command == command) return &row;
  return nullptr;
}

bool Permit(int16_t privilege, bool tell) {
  if (privilege == 0) return true;
  if (gAppCommandHooks.allowed) return gAppCommandHooks.allowed(privilege, tell);
  return Allowed(privilege, tell);
}

uint32_t Modifiers() {
  return gAppCommandHooks.modifiers ? gAppCommandHooks.modifiers() : platform::CurrentEventModifierFlags();
}

void Beep() {
  if (gAppCommandHooks.beep) {
    gAppCommandHooks.beep();
  } else {
    platform::Beep();
  }
}

// "Either" privileges are tested quietly; when both are refused the first is asked again
// so that the refusal is shown.
bool RowPermitted(const tCommandRow& row) {
  if (row.either) {
    if (!Permit(row.privilege, false) && !Permit(row.either, false)) {
      Permit(row.privilege, true);
      return false;
    }
  } else if (!Permit(row.privilege, true)) {
    return false;
  }
  return Permit(row.also, true);
}

void Notify(const tCommandRow& row) {
  std::vector<int16_t> changes;
  for (int16_t table : row.changes)
    if (table >= 0) changes.push_back(table);
  if (!changes.empty() && gAppCommandHooks.notifyFilesChanged)
    gAppCommandHooks.notifyFilesChanged(changes);
}

bool IsOpenDirector(CDirector* director) {
  return director && gApplication && gApplication->directors &&
         gApplication->directors->Includes(director);
}

void SelectDirector(CDirector* director) {
  if (director->window) director->window->Select();
}

bool SelectOpenWindow(int32_t command) {
  CDirector* open = CommandWindow(command);
  if (!open) return false;
  SelectDirector(open);
  return true;
}

enum class Outcome : uint8_t { kNotRun, kDeclined, kAccepted };

// Runs the row's maker, its privileges granted; whether its window or form was accepted.
Outcome Make(const tCommandRow& row) {
  auto maker = Makers().find(row.command);
  if (maker == Makers().end()) return Outcome::kNotRun;
  // The maker may register or close windows: work on a copy.
  CommandMaker make = maker->second;
  bool accepted = true;
  if (make.makeWindow) {
    CDirector* made = make.makeWindow(row.command);
    if (made && row.run == Run::kUnique) OpenWindows()[row.command] = made;
    accepted = made != nullptr;
  } else if (make.run) {
    accepted = make.run(row.command);
  }
  if (row.notify == Notify::kAlways || (row.notify == Notify::kAccepted && accepted)) Notify(row);
  return accepted ? Outcome::kAccepted : Outcome::kDeclined;
}

Outcome RunRow(const tCommandRow& row) {
  if (!HasCommandMaker(row.command)) return Outcome::kNotRun;
  if (row.run == Run::kUnique && !(row.optionMakesNew && (Modifiers() & kAlt)) &&
      SelectOpenWindow(row.command))
    return Outcome::kNotRun;
  if (!RowPermitted(row)) return Outcome::kNotRun;
  return Make(row);
}

// A registered action for a command the shell handles only in part; false without one.
bool RunMaker(int32_t command) {
  auto maker = Makers().find(command);
  if (maker == Makers().end()) return false;
  CommandMaker make = maker->second;
  if (make.run) return make.run(command);
  if (make.makeWindow) return make.makeWindow(command) != nullptr;
  return false;
}

void MenuItemText(int32_t command, std::string& text) {
  Str255 title;
  title[0] = 0;
  if (gBartender) gBartender->GetCmdText(command, title);
  text = PToStd(title);
}

// A Window-menu item: the frontmost visible window titled as the item.
void SelectWindowNamed(int32_t command) {
  if (gModal) {
    Beep();
    return;
  }
  std::string wanted;
  MenuItemText(command, wanted);
  if (!gDesktop || wanted.empty()) return;
  CList* windows = gDesktop->windows;
  for (int32_t i = windows->GetNumItems(); i >= 1; --i) {
    auto* window = static_cast<CWindow*>(windows->NthItem(i));
    if (!window->IsVisible()) continue;
    Str255 title;
    window->GetTitle(title);
    if (PToStd(title) == wanted) {
      window->Select();
      return;
    }
  }
}

void Quit() {
  auto* app = static_cast<CQuillApp*>(gApplication);
  if (DocumentIsOpenHere()) {
    // Every window first: one that refuses keeps the document and the application.
    if (!app->CloseAll(true)) return;
    if (CloseOpenDocument() != noErr) return;
  } else if (!app->CloseAll(true)) {
    return;
  }
  if (!DocumentIsOpenHere()) app->Quit();
}

void OpenCommand() {
  platform::PanelSpec panel;
  panel.kind = platform::PanelKind::Open;
  panel.message = "Select a document to open";
  std::vector<OSType> types = OpenPanelTypes(DocumentIsOpenHere());
  panel.alsoOffers = FilesOfTypes(types);
  for (OSType type : types)
    if (const char* extension = FindTypeExtension(type)) {
      if (std::find(panel.allowedExtensions.begin(), panel.allowedExtensions.end(), extension) ==
          panel.allowedExtensions.end())
        panel.allowedExtensions.push_back(extension);
    }
  platform::PanelResult chosen = platform::RunModalPanel(panel);
  if (chosen.confirmed && !chosen.paths.empty()) OpenNamedDocument(chosen.paths.front());
}

void NewCommand() {
  if (!CanCreateDocumentInteractively()) return;
  platform::PanelSpec panel;
  panel.kind = platform::PanelKind::Save;
  panel.message = "Create a new document";
  panel.nameField = "Untitled.quillstack";
  // In the user's Documents folder: left to the platform, the panel opens in the program's
  // working folder.
  std::error_code missing;
  const std::string documents = gUserDocumentsFolderSpec.GetNativePathString();
  if (!documents.empty() && std::filesystem::is_directory(documents, missing)) panel.startFolder = documents;
  platform::PanelResult chosen = platform::RunModalPanel(panel);
  if (chosen.confirmed && !chosen.paths.empty()) CreateDocumentInteractively(chosen.paths.front());
}

// Without a journal to pick a point from, every unsaved change goes at once: the user is
// asked first, after the windows have had their say about their own unsaved entries.
void RevertCommand() {
  if (!DocumentIsOpenHere() || DocumentIsReadOnly()) return;
  if (!Permit(kRevertPrivilege, true) || !TryEnterSingleUserMode(true, true)) return;
  if (RollbackPossible()) {
    RollbackOpenDocument();
    DoneSingleUserOperation(true);
    return;
  }
  if (!static_cast<CQuillApp*>(gApplication)->CloseAll(false)) {
    DoneSingleUserOperation(true);
    return;
  }
  Str255 name;
  GetCurrentDocumentName(name, true);
  SetAlertParams(PToStd(name));
  if (SimpleAlert("", "Are you sure you want to discard all changes made to \"^0\" since the last Save?", 3,
                  nullptr, "Revert", "Cancel") == 1)
    RevertOpenDocument();
  DoneSingleUserOperation(true);
}

// The open document's windows close (any may refuse), then the document, as File > Close.
bool CloseDocumentAndWindows() {
  auto* app = static_cast<CQuillApp*>(gApplication);
  return DocumentIsOpenHere() && app->CloseAll(true) && CloseOpenDocument() == noErr;
}

void CloseDocumentCommand() {
  if (CloseDocumentAndWindows() && gAppDelegateHooks.welcomePage) gAppDelegateHooks.welcomePage();
}

// One document is open at a time: the open one closes first, asking what Close asks; a
// new document not made then leaves the welcome window, as after a close.
void NewDocumentCommand() {
  const bool closing = DocumentIsOpenHere();
  if (closing && !CloseDocumentAndWindows()) return;
  NewCommand();
  if (closing && !DocumentIsOpenHere() && gAppDelegateHooks.welcomePage) gAppDelegateHooks.welcomePage();
}

void CloseAllWindows() {
  gCloseAllHACK = true;
  static_cast<CQuillApp*>(gApplication)->CloseAll(false);
  gCloseAllHACK = false;
}

void Navigator() {
  if (gModal) {
    Beep();
    return;
  }
  if (IsOpenDirector(gNavigator)) {
    SelectDirector(gNavigator);
    return;
  }
  RunMaker(kNavigator);
}

// A backup holds the document as saved: unsaved changes are saved first, or nothing is made.
void Backup(const tCommandRow& row) {
  if (!DocumentIsOpenHere() || !RowPermitted(row)) return;
  if (DocumentIsDirty()) {
    if (!YesNoAlert("There are unsaved changes that need to be saved before a backup can be done. Save now?", "",
                    nullptr, "Save", "Cancel"))
      return;
    DoApplicationCommand(kSave);
    // A save that failed has said so; the archive would not hold what the user sees.
    if (!DocumentIsOpenHere() || DocumentIsDirty()) return;
  }
  MakeZipBackup(nullptr, nullptr, true, true, nullptr, nullptr, true, std::string());
}

void RebuildReportsMenu() {
  if (gAppDelegateHooks.buildReportsMenu) gAppDelegateHooks.buildReportsMenu();
}

void DocumentPreferences(const tCommandRow& row) {
  bool before = DocSettings().extendedJobCosting;
  Outcome outcome = RunRow(row);
  if (outcome == Outcome::kNotRun) return;
  if (outcome == Outcome::kAccepted) RebuildReportsMenu();
  JobsPrefChanged(before, DocSettings().extendedJobCosting);
}

bool ReindexAsked() {
  return gForceReindex || gGlobals.Byte(4, kCommandReindexFlagOffset) != 0;
}

// Diagnostics that found damaged indexes ask for them to be rebuilt: the close records the
// request and the open carries it out.
void Diagnostics(const tCommandRow& row) {
  if (!HasCommandMaker(row.command) || !RowPermitted(row)) return;
  if (!TryEnterSingleUserMode(true, true)) return;
  Make(row);
  DoneSingleUserOperation(true);
  if (!ReindexAsked() || !DocumentIsOpenHere() || DocumentIsRemote()) return;
  const std::string path = gDocLocation.GetNativePathString();
  auto* app = static_cast<CQuillApp*>(gApplication);
  if (!app->CloseAll(true) || CloseOpenDocument() != noErr) return;
  // A document that will not open again leaves the welcome window, as a close does.
  if (!OpenNamedDocument(path) && !DocumentIsOpenHere() && gAppDelegateHooks.welcomePage)
    gAppDelegateHooks.welcomePage();
}

// A new transaction in the transactions list; a list opened for it only for that closes again.
void NewTransaction() {
  CDirector* list = CommandWindow(kTransactionsList);
  bool wasOpen = list != nullptr;
  if (!wasOpen) {
    gSuppressNewWindowSelect = true;
    DoApplicationCommand(kTransactionsList);
    gSuppressNewWindowSelect = false;
    if (!(list = CommandWindow(kTransactionsList))) return;
  }
  list->DoCommand(kNewRecordCommand);
  if (!wasOpen && IsOpenDirector(list)) list->DoCommand(cmdClose);
}

// The tax form edits the rates' records: accepted, the table is read again; cancelled, the
// rates held are written back over whatever it changed.
void TaxRates(const tCommandRow& row) {
  Outcome outcome = RunRow(row);
  if (outcome == Outcome::kNotRun || !gTaxTab) return;
  if (outcome == Outcome::kAccepted) {
    gTaxTab->ReadTaxRates();
  } else if (!DocIsReadOnly()) {
    gTaxTab->MarkChanged();
    gTaxTab->WriteTaxRates();
  }
}

// The report engine names command 12999 after the last report it ran; a reports-menu item
// run last is run again through its own command.
void LastReportAgain() {
  std::string again, last;
  MenuItemText(kLastReportAgain, again);
  if (gLastReportPrintedCmd != 0) MenuItemText(gLastReportPrintedCmd, last);
  if (!again.empty() && again != last) {
    if (!gNavHooks.printNamedReport || !gNavHooks.printNamedReport(again))
      ConsoleOutput("[ERROR] the report \"%s\" cannot be run again", again.c_str());
    return;
  }
  if (gLastReportPrintedCmd != 0) DoApplicationCommand(gLastReportPrintedCmd);
}

void ImportXML(const tCommandRow& row) {
  if (!DocumentIsOpenHere() || !gImportHooks.xmlImport || !RowPermitted(row)) return;
  CTextFile* file = OpenTextFile(2);
  if (!file) return;
  // The header decides, on the first line's first bytes; the import reads from the start.
  char head[kXMLHeadBytes + 1] = {};
  int32_t read = file->ReadLine(head, kXMLHeadBytes, 0);
  file->SetMark(0, fsFromStart);
  if (read >= 5 && std::memcmp(head, "<?xml", 5) == 0) {
    gImportHooks.xmlImport(file, kMenuImport);
    file->Close();
  } else {
    SimpleAlert("Not an XML file", "The XML header is missing", 2);
  }
  file->Dispose();
}

bool CommandStartsWithIgnoringCase(const std::string& text, const char* prefix) {
  size_t length = std::strlen(prefix);
  return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Help for the front window: a script's alert explains itself, a web address opens in the
// browser, anything else is looked up in the manual.
void Help(const tCommandRow& row) {
  Str255 words;
  words[0] = 0;
  GetFrontWindowHelpKeyWords(words);
  const std::string keywords = PToStd(words);
  if (CommandStartsWithIgnoringCase(keywords, "This alert was posted by a script")) {
    SimpleAlert(keywords.c_str(), "", 1, "Alert function");
  } else if (CommandStartsWithIgnoringCase(keywords, "https://") || CommandStartsWithIgnoringCase(keywords, "http://")) {
    MyOpenURL(keywords, kSchemeHTTPS);
  } else {
    RunRow(row);
  }
}

bool RuleBeforeTables(int32_t& command) {
  if (command >= kFirstReport && command <= kLastReport) {
    gLastReportPrintedCmd = command;
    uint32_t keys = Modifiers();
    bool edit = (keys & platform::kShiftKeyFlag) && !(keys & kAlt);
    if (gAppCommandHooks.reportCommand) gAppCommandHooks.reportCommand(command, edit);
    return true;
  }
  if (command < 0 && ((-int64_t(command)) >> 16) == 99) {
    std::string name;
    MenuItemText(command, name);
    Str255 pname;
    StdToP(name, pname);
    int16_t table = name.empty() ? -1 : FindFileNum(pname);
    if (table < 0) return true;
    command = kFirstFileList + table;
    return false;
  }
  if (command >= kFirstWindowItem && command <= kLastWindowItem) {
    SelectWindowNamed(command);
    return true;
  }
  if (command >= kFirstScript && command < kFirstScript + gNumScripts) {
    std::string name;
    MenuItemText(command, name);
    if (gAppCommandHooks.launchScript && !name.empty())
      gAppCommandHooks.launchScript(name, command < gFirstStandardScriptCmd);
    return true;
  }
  return false;
}

}  // namespace

void RegisterCommandMaker(int32_t command, CommandMaker maker) {
  Makers()[command] = std::move(maker);
}

bool HasCommandMaker(int32_t command) {
  return Makers().count(command) != 0;
}

void ClearCommandMakers() {
  Makers().clear();
  OpenWindows().clear();
}

CDirector* CommandWindow(int32_t command) {
  auto open = OpenWindows().find(command);
  if (open == OpenWindows().end()) return nullptr;
  // A window that went without saying so is not brought forward from beyond its end, nor
  // is a director whose window was destroyed from outside the program.
  if (!IsOpenDirector(open->second) || !open->second->window) {
    OpenWindows().erase(open);
    return nullptr;
  }
  return open->second;
}

void ForgetCommandWindow(CDirector* director) {
  std::erase_if(OpenWindows(), [director](const auto& entry) { return entry.second == director; });
}

bool ApplicationCommandAvailable(int32_t command) {
  if (gAppCommandHooks.commandAvailable && !gAppCommandHooks.commandAvailable(command)) return false;
  // Commands carried out here, or by a service rather than a window of their own.
  switch (command) {
    case kBackup:
    case kTutorial:
    case kVideos:
      return true;
    case kNewTransaction: return CommandWindow(kTransactionsList) || HasCommandMaker(kTransactionsList);
    case kLastReportAgain: return gLastReportPrintedCmd != 0 || gNavHooks.printNamedReport != nullptr;
    case kImportXML: return gImportHooks.xmlImport != nullptr;
    case kCascade: return gDecorator != nullptr;
    default: break;
  }
  if (FindRow(command)) return HasCommandMaker(command);
  if (command >= kFirstFileList && command <= kLastFileList)
    return command - kFirstFileList < gSchema8.tableCount && HasCommandMaker(command);
  if (command >= kFirstRecent && command <= kClearRecent) return HasCommandMaker(command);
  if (command == kNavigator) return IsOpenDirector(gNavigator) || HasCommandMaker(command);
  return true;
}

bool DoApplicationCommand(int32_t command) {
  if (RuleBeforeTables(command)) return true;
  if (const tCommandRow* row = FindRow(command)) {
    if ((command == 3101 || command == 3102) && (Modifiers() & platform::kShiftKeyFlag)) {
      if (gAppCommandHooks.openLog) gAppCommandHooks.openLog();
      return true;
    }
    switch (command) {
      case 1018:
        if (gModal) {
          Beep();
        } else {
          RunRow(*row);
        }
        return true;
      case kCascade:
        if (gDecorator) gDecorator->Cascade();
        return true;
      case kBackup: Backup(*row); return true;
      case kNewTransaction: NewTransaction(); return true;
      case kDocumentPrefs: DocumentPreferences(*row); return true;
      case kDiagnostics: Diagnostics(*row); return true;
      case kTaxRates: TaxRates(*row); return true;
      case kLastReportAgain: LastReportAgain(); return true;
      case kImportXML: ImportXML(*row); return true;
      case kHelp: Help(*row); return true;
      case kTutorial: NavDispatch(MakeFourCC("shel"), "Quillstack Manual.pdf", ""); return true;
      case kVideos: NavDispatch(MakeFourCC("tuto"), "", ""); return true;
      default: RunRow(*row); return true;
    }
  }
  if (command >= kFirstFileList && command <= kLastFileList) {
    if (command - kFirstFileList < gSchema8.tableCount) RunMaker(command);
    return true;
  }
  if (command >= kFirstRecent && command <= kClearRecent) {
    // A broken entry of the recent list ends here, as the menu shows it.
    try {
      RunMaker(command);
    } catch (...) {
    }
    return true;
  }
  switch (command) {
    case kQuit:
      Quit();
      return true;
    case kNew:
      NewDocumentCommand();
      return true;
    case kOpen:
      OpenCommand();
      return true;
    case kSave:
      if (DocumentIsOpenHere() && !DocumentIsReadOnly()) SaveOpenDocument();
      return true;
    case kRevert:
      RevertCommand();
      return true;
    case kClose:
      CloseDocumentCommand();
      return true;
    case kCloseAll:
      CloseAllWindows();
      return true;
    case kNavigator:
      Navigator();
      return true;
    case kCalculator:
      LaunchCalculator();
      return true;
    case kExitNow:
      std::_Exit(0);
    default:
      return false;
  }
}

bool LaunchCalculator() {
  for (const char* program : kCalculators) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) continue;
    // Reaped when it ends, so that no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
  }
  std::string looked;
  for (const char* program : kCalculators) looked += std::string(looked.empty() ? "" : ", ") + program;
  ConsoleOutput("[ERROR] no calculator program is installed (looked for %s)", looked.c_str());
  std::string text = "Quillstack looked for these programs: " + looked +
                     ". Install one of them to use the calculator.";
  SimpleAlert("No calculator program is installed", text.c_str(), 2);
  return false;
}

void JobsPrefChanged(bool before, bool after) {
  if (before == after) return;
  // The jobs list shows other tabs with extended job costing: it is made again.
  if (CDirector* jobs = CommandWindow(kJobsList)) {
    if (jobs->Close(false)) DoApplicationCommand(kJobsList);
  }
  if (!after && gChangeNotifyHooks.listWindow) {
    if (CForm* entries = gChangeNotifyHooks.listWindow(tListWindow::kJobEntries)) entries->Close(false);
  }
  if (gNavHooks.changePanel) gNavHooks.changePanel("");
}
