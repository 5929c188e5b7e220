// Command strings and their verbs: the tables of verbs that run one application command,
// open a list on a tab or start a new record, the verbs with actions of their own, and
// drill-down to a record form.
#include "app/shell/commandstrings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <glib.h>

#include "app/shell/appcommands.h"
#include "app/shell/cmdlineactions.h"
#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/plugins.h"
#include "app/document/scripts.h"
#include "app/document/sessionstate.h"
#include "app/network/services.h"
#include "app/shell/shellhelpers.h"
#include "app/shell/smallhelpers.h"
#include "app/shell/idle.h"
#include "app/document/startup.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/associativelist.h"
#include "foundation/core/country.h"
#include "foundation/files/filekinds.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/views/window.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/urltext.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/compiler/compiler.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/urlopen.h"
#include "schema/schema.h"

// Turns a four-character verb, with an optional argument and tip, into an action of the program.
// DispatchCommandString has ParseCommandString split the text, and NavDispatch then looks the verb
// up in the command table, the list table and the new-record table, in that order, before leaving
// it to OwnAction. Work on lists and panels goes through gNavHooks; every hook is tested before
// its call, so with a hook unset that step is left out. Drill-down starts at DoDrillDownSel or
// DoDrillDown, and both take over the selection passed in: it ends up with a form or is disposed.
NavHooks gNavHooks;

namespace {

// Document kinds that refuse a verb: C verbs need receivables and payables (kind bit 2),
// F verbs are refused by bit 2 or 4, so in every document of this application.
enum tRefusal : uint8_t { kNone = 0, kC = 2, kF = 2 | 4 };
// Selects the branch of RunCommandVerb: kPlain runs the command if enabled, kRedisplay also
// rebuilds the panel, kWithoutDocument needs that no data file is open, kUnchecked skips the
// enabled test, and kFront hands the command to the frontCommand hook.
enum tAfter : uint8_t { kPlain, kRedisplay, kWithoutDocument, kUnchecked, kFront };

// These offsets only mean something together with the section in the trailing comment and the
// right width: 62 and 30 are accessed as shorts, 81 and 13 as bytes.
constexpr uint32_t kDocumentKindOffset = 62;     // section 2
constexpr uint32_t kPrefsPanelOffset = 30;       // section 2
constexpr uint32_t kJobCostingOffset = 81;       // section 4
constexpr uint32_t kNextJournalKindOffset = 13;  // section 5

constexpr int16_t kReportNotFoundMessage = 167;
constexpr int32_t kSaveCommand = 5;
constexpr uint32_t kCommandLastBackupOffset = 36;  // section 1
constexpr char kManualVersion[] = "9.0";
constexpr char kManualInfoPath[] = "/services/manual_info.php";
constexpr int32_t kNewCommand = 3008;
constexpr int32_t kCloseCommand = 4;
// A list's number is also the command that opens it, so the same value goes to RunCommand and then
// to ListExists, SelectTab and ListCommand.
constexpr int32_t kNamesList = 12514;
constexpr int32_t kTransactionsListCommand = 2007;
constexpr int32_t kJobsListCommand = 12521;
constexpr int32_t kContactsTab = 125206;
constexpr int32_t kPayableTab = 5922;
constexpr int32_t kReceivableTab = 5923;
constexpr int32_t kDebtorInvoicesTab = 5903;
constexpr int32_t kShowSelectionCommand = 108739;
constexpr int32_t kHighlightAllCommand = 3006;
constexpr int32_t kPrintInvoicesCommand = 2016;
constexpr int32_t kShowHighlightedCommand = 3028;
constexpr int32_t kNameEnquiryCommand = 12531;
constexpr int32_t kProductEnquiryCommand = 12530;
constexpr int16_t kCommandSequenceField = 1;
constexpr tPrivilege kProductSalesPrivilege = 98;
constexpr tPrivilege kProductPurchasesPrivilege = 99;

struct CommandVerb {
  // Four characters and the closing zero. Case counts, as in "STak".
  char verb[5];
  int32_t command;
  tRefusal refusal;
  tAfter after;
};

// Searched before the other tables, so a verb entered here hides the same verb in them and in
// OwnAction.
constexpr CommandVerb kCommandVerbs[] = {
    {"abou", 256, kNone, kPlain},       {"aged", 2018, kC, kRedisplay},      {"aprf", 3101, kNone, kRedisplay},
    {"back", 66, kNone, kRedisplay},    {"bals", 12512, kNone, kPlain},      {"bank", 2019, kNone, kPlain},
    {"bdrc", 2010, kC, kRedisplay},     {"bkrc", 2014, kNone, kPlain},       {"bnkg", 2024, kNone, kPlain},
    {"budg", 12509, kNone, kPlain},     {"buil", 2030, kF, kPlain},          {"canc", 2015, kNone, kPlain},
    {"chpw", 1005, kNone, kRedisplay},  {"code", 12510, kNone, kRedisplay},  {"conn", 10, kNone, kWithoutDocument},
    {"cpay", 2013, kC, kRedisplay},     {"ctra", 13303, kC, kPlain},         {"diag", 1006, kNone, kPlain},
    {"enac", 12500, kNone, kPlain},     {"stat", 2017, kC, kPlain},          {"taxr", 12511, kNone, kRedisplay},
    {"uman", 1014, kNone, kUnchecked},  {"pgst", 8, kNone, kFront},          {"exac", 1007, kNone, kPlain},
    {"hist", 12516, kC, kPlain},        {"lasc", 12523, kNone, kPlain},      {"lica", 12506, kNone, kPlain},
    {"logf", 1017, kNone, kPlain},      {"mess", 2001, kNone, kPlain},       {"motd", 2002, kNone, kPlain},
    {"nanl", 12608, kNone, kPlain},     {"nfrm", 12609, kNone, kPlain},      {"odoc", 3, kNone, kPlain},
    {"open", 12501, kNone, kRedisplay}, {"pnam", 12508, kNone, kRedisplay},  {"pref", 1004, kNone, kRedisplay},
    {"qifi", 6411, kNone, kPlain},      {"rccq", 13302, kC, kPlain},         {"rchq", 13301, kC, kPlain},
    {"repi", 12600, kNone, kPlain},     {"soft", 1018, kNone, kRedisplay},   {"spli", 12577, kNone, kPlain},
    {"sten", 12532, kF, kPlain},        {"writ", 13304, kC, kPlain},         {"xfer", 1002, kNone, kPlain},
    {"prin", 9, kNone, kFront},
};

struct ListVerb {
  char verb[5];
  // Both the command that opens the list and the key by which the hooks find it.
  int32_t list;
  int32_t tab;  // 0: none
  tRefusal refusal;
};

// The verb "lij5" is not in this table because its tab depends on a document setting; NavDispatch
// builds its entry by itself.
constexpr ListVerb kTabVerbs[] = {
    {"licu", kNamesList, 125202, kNone},       {"lisu", kNamesList, 125201, kNone},
    {"licd", kNamesList, 125203, kC},          {"lidr", kNamesList, 125204, kC},
    {"lina", kNamesList, 125206, kNone},       {"licp", kTransactionsListCommand, 5900, kNone},
    {"licr", kTransactionsListCommand, 5901, kNone},  {"lici", kTransactionsListCommand, 5902, kC},
    {"lidi", kTransactionsListCommand, 5903, kC},     {"lijn", kTransactionsListCommand, 5904, kNone},
    {"payb", kTransactionsListCommand, 5922, kC},     {"rcvb", kTransactionsListCommand, 5923, kC},
    {"lipr", 12520, 314421, kNone},            {"lifr", 12520, 314422, kF},
    {"lire", 12520, 314423, kF},               {"liti", 12520, 314424, kF},
    {"lip?", 12520, 314425, kNone},            {"STak", 12520, 314426, kNone},
    {"lij1", kJobsListCommand, 314431, kF},           {"lij2", kJobsListCommand, 314432, kF},
    {"lij3", kJobsListCommand, 314433, kF},           {"ljpe", 12515, 87695, kF},
    {"ljpr", 12515, 87696, kF},                {"libu", 12515, 87697, kF},
};

// "nejs" and "nejn" name the same list and tab; they differ only in the refusal and in the journal
// byte that NewRecord sets.
constexpr ListVerb kNewRecordVerbs[] = {
    {"neme", 2001, 0, kNone},                 {"neca", 12506, 0, kNone},
    {"nesp", 12577, 0, kNone},                {"neac", 12503, 0, kNone},
    {"neas", 12522, 0, kNone},                {"nasc", 12523, 0, kNone},
    {"nesu", kNamesList, 125201, kNone},      {"necu", kNamesList, 125202, kNone},
    {"necd", kNamesList, 125203, kC},         {"nedr", kNamesList, 125204, kC},
    {"necp", kTransactionsListCommand, 5900, kNone}, {"necr", kTransactionsListCommand, 5901, kNone},
    {"neci", kTransactionsListCommand, 5902, kC},    {"nedi", kTransactionsListCommand, 5903, kC},
    {"nejn", kTransactionsListCommand, 5904, kNone}, {"nejs", kTransactionsListCommand, 5904, kF},
    {"nepr", 12520, 314421, kNone},           {"nere", 12520, 314423, kF},
    {"nejo", kJobsListCommand, 314432, kC},          {"njse", 12515, 87695, kF},
    {"nebu", 12515, 87697, kF},
};

template <typename Entry, size_t N>
const Entry* Find(const Entry (&table)[N], OSType verb) {
  // The first match wins, and the array's size is deduced, so rows can be added without keeping a
  // count.
  for (const Entry& entry : table)
    if (MakeFourCC(entry.verb) == verb) return &entry;
  return nullptr;
}

bool Refused(tRefusal refusal) {
  // A bit test, not a comparison: with document kind 4, a kC verb runs (4 & 2 is 0) while a kF
  // verb is refused (4 & 6 is 4). kNone can never refuse.
  return (uint16_t(gGlobals.Short(2, kDocumentKindOffset)) & refusal) != 0;
}

bool AnyDocumentOpen() {
  return gDataFile != nullptr;
}

bool Enabled(int32_t command) {
  // The hook, when set, replaces the menu's own answer altogether. With neither a hook nor a
  // bartender every command counts as disabled, and RunIfEnabled does nothing.
  if (gNavHooks.commandEnabled) return gNavHooks.commandEnabled(command);
  return gBartender != nullptr && gBartender->UpdateAndTestEnabled(command);
}

void RunCommand(int32_t command) {
  // No enabled test here; callers that need one go through RunIfEnabled.
  if (gApplication != nullptr) gApplication->DoCommand(command);
}

void RunIfEnabled(int32_t command) {
  if (Enabled(command)) RunCommand(command);
}

void Redisplay() {
  if (gNavHooks.changePanel) gNavHooks.changePanel("");
}

bool ListExists(int32_t list) {
  // Without the hook no list ever exists, so the functions that check this first stop before they
  // touch tabs or selections.
  return gNavHooks.listExists && gNavHooks.listExists(list);
}

void ListCommand(int32_t list, int32_t command) {
  if (gNavHooks.listCommand) gNavHooks.listCommand(list, command);
}

void SelectTab(int32_t list, int32_t tab) {
  if (tab != 0 && gNavHooks.selectTab) gNavHooks.selectTab(list, tab);
}

void RunCommandVerb(const CommandVerb& entry) {
  switch (entry.after) {
    case kWithoutDocument:
      // With a data file open the verb does nothing at all, whether or not the command is enabled.
      if (!AnyDocumentOpen()) RunIfEnabled(entry.command);
      return;
    case kUnchecked:
      RunCommand(entry.command);
      return;
    case kFront:
      if (gNavHooks.frontCommand) gNavHooks.frontCommand(entry.command);
      return;
    case kPlain:
      RunIfEnabled(entry.command);
      return;
    case kRedisplay:
      RunIfEnabled(entry.command);
      // Done even when the command was disabled and did not run.
      Redisplay();
      return;
  }
}

void OpenListOnTab(OSType verb, const ListVerb& entry) {
  int32_t tab = entry.tab;
  // Only the names list is tested for being enabled; the other lists' commands go straight to the
  // application.
  if (entry.list == kNamesList)
    RunIfEnabled(entry.list);
  else
    RunCommand(entry.list);
  // "lij5" arrives with tab 314434. When the job costing byte is 0 it falls back to 314431, the
  // tab that "lij1" opens.
  if (verb == MakeFourCC("lij5") && gGlobals.Byte(4, kJobCostingOffset) == 0) tab = 314431;
  // The command may have opened nothing, so the tab is chosen only in a list that is there.
  if (ListExists(entry.list)) SelectTab(entry.list, tab);
}

// Only the new record's window remains when the list was not open before.
void NewRecord(OSType verb, const ListVerb& entry, const std::string& argument) {
  // At most the first two characters are passed on; a shorter or empty argument goes through as it
  // is. The hint has to be set before the new record is asked for below.
  if (verb == MakeFourCC("neac") && gNavHooks.setAccountTypeHint) gNavHooks.setAccountTypeHint(argument.substr(0, 2));
  // Written before the New command is sent, since the list and tab are the same for both verbs and
  // this byte alone tells them apart: 1 for "nejs", 0 for "nejn".
  if (verb == MakeFourCC("nejs") || verb == MakeFourCC("nejn"))
    gGlobals.SetByte(5, kNextJournalKindOffset, verb == MakeFourCC("nejs") ? 1 : 0);
  // Must be read before the command runs, because afterwards the list exists in either case.
  bool wasOpen = ListExists(entry.list);
  // Held only while the list opens. It is a global, so a way out added between these lines would
  // have to clear it as well.
  gSuppressNewWindowSelect = true;
  RunCommand(entry.list);
  gSuppressNewWindowSelect = false;
  if (!ListExists(entry.list)) return;
  SelectTab(entry.list, entry.tab);
  ListCommand(entry.list, kNewCommand);
  // The list was opened only to receive the New command, so it is closed again; a list that was
  // open already stays.
  if (!wasOpen) ListCommand(entry.list, kCloseCommand);
}

// A one-digit panel number; anything else leaves the panel as it was.
bool PanelDigit(const std::string& argument, int16_t* panel) {
  // "7" gives 7, while "" and "12" return false without writing to the panel variable.
  if (argument.size() != 1 || argument[0] < '0' || argument[0] > '9') return false;
  *panel = int16_t(argument[0] - '0');
  return true;
}

void MakePlugInsFolders(const std::string& title) {
  // An empty title skips the question and makes the folders at once. Declining still redisplays
  // the panel before returning.
  if (!title.empty() &&
      !YesNoAlert(title.c_str(),
                  "The Custom Plugins folder is where you can keep customised reports and forms that you make.",
                  nullptr, "Create", "Don't Create")) {
    Redisplay();
    return;
  }
  CreateUserPlugInsHierarchy();
  Redisplay();
}

// The names whose memos ask to be called by today, highlighted in the names list.
void CallRecalledNames() {
  RunIfEnabled(kNamesList);
  if (!ListExists(kNamesList)) return;
  SelectTab(kNamesList, kContactsTab);
  // A selection of this function's own, used only to turn sequence numbers into record numbers; it
  // is disposed once the loop is over.
  CSelection* names = CSelection::New(kNameFile, "recall");
  for (uint32_t sequence : RecalledNameSequences(CurrentDate())) {
    // Each search starts afresh instead of narrowing the last one, so every pass looks for exactly
    // one name.
    names->Search(kSearchNew, kCommandSequenceField, kRelEqual, int32_t(sequence));
    names->FirstRecord();
    // FirstRecord has to come before this, as the record number is that of the current record. A
    // sequence that finds no record is passed over.
    if (!names->EndSelection() && gNavHooks.highlightRecord)
      gNavHooks.highlightRecord(kNamesList, names->RecordNumber());
  }
  names->Dispose();
  // Sent after the loop, when all the names found have been highlighted.
  ListCommand(kNamesList, kShowHighlightedCommand);
  DisplayCoachTipAsync(
      "You will need to clear the Recall Date in the contacts list on the Name Record to stop the Name from coming "
      "up again in Today's Messages",
      0);
}

// The transactions list on a tab, its selection narrowed by the search; null when the list
// or its selection is not there.
CSelection* NarrowTransactions(int32_t tab, const std::function<void(CSelection*)>& narrow) {
  RunIfEnabled(kTransactionsListCommand);
  if (!ListExists(kTransactionsListCommand)) return nullptr;
  SelectTab(kTransactionsListCommand, tab);
  // This selection belongs to the list. Callers only test the result for null and must not dispose
  // it.
  CSelection* selection = gNavHooks.listSelection ? gNavHooks.listSelection(kTransactionsListCommand) : nullptr;
  if (selection == nullptr) return nullptr;
  // Narrowing comes before the redraw, so the list is drawn with the reduced selection.
  narrow(selection);
  if (gNavHooks.redrawList) gNavHooks.redrawList(kTransactionsListCommand);
  return selection;
}

void PaneCommand(int32_t list, int32_t command) {
  if (gNavHooks.paneCommand) gNavHooks.paneCommand(list, command);
}

void ShowDueTransactions(int32_t tab) {
  const int32_t today = int32_t(CurrentDate());
  if (NarrowTransactions(tab, [today](CSelection* selection) {
        // Due today counts as due, since the relation is less than or equal.
        selection->Search(kSearchNarrow, kTransDueDate, kRelLessEqual, today);
      }) != nullptr)
    PaneCommand(kTransactionsListCommand, kShowSelectionCommand);
}

void ShowExpiringDiscounts() {
  const tDate today = CurrentDate();
  // Dates count in seconds, 86400 to a day: if ExpiryDays gives 7, the limit lies 604800 seconds
  // before today.
  const int32_t since = int32_t(today - tDate(ExpiryDays(today)) * 86400);
  if (NarrowTransactions(kPayableTab, [since](CSelection* selection) {
        // Transactions with 0 in the date field are dropped by a search of their own, so they do
        // not depend on how 0 compares with the limit.
        selection->Search(kSearchNarrow, kTransPromptPaymentDate, kRelNotEqual, int32_t(0));
        selection->Search(kSearchNarrow, kTransPromptPaymentDate, kRelGreaterEqual, since);
      }) != nullptr)
    PaneCommand(kTransactionsListCommand, kShowSelectionCommand);
}

// Today's unprinted invoices go to printing; a list opened for it closes again.
void PrintTodaysInvoices() {
  // Noted before NarrowTransactions, which opens the list itself.
  bool wasOpen = ListExists(kTransactionsListCommand);
  const int32_t today = int32_t(CurrentDate());
  if (NarrowTransactions(kDebtorInvoicesTab, [today](CSelection* selection) {
        selection->Search(kSearchNarrow, kTransEnterDate, kRelEqual, today);
        // Each search narrows the result of the one before, so only invoices that meet both
        // conditions remain.
        selection->Search(kSearchNarrow, kTransPrinted, kRelEqual, int32_t(0));
      }) == nullptr)
    return;
  // The selection is narrowed first, so highlighting all takes in just today's unprinted invoices
  // before the print command follows.
  PaneCommand(kTransactionsListCommand, kHighlightAllCommand);
  ListCommand(kTransactionsListCommand, kPrintInvoicesCommand);
  if (!wasOpen) ListCommand(kTransactionsListCommand, kCloseCommand);
}

void NameEnquiry(const std::string& argument) {
  // The purchases side is set before the window opens. Any other argument, or none, leaves the
  // setting untouched.
  if (!argument.empty() && argument[0] == 'P' && gNavHooks.setEnquiryPurchases)
    gNavHooks.setEnquiryPurchases(kNameEnquiryCommand, true);
  RunIfEnabled(kNameEnquiryCommand);
  if (ListExists(kNameEnquiryCommand) && gNavHooks.enquiryTakeHint) gNavHooks.enquiryTakeHint(kNameEnquiryCommand, "");
}

void ProductEnquiry(const std::string& argument) {
  bool purchases = !argument.empty() && argument[0] == 'P';
  // The privilege checked depends on the side asked for: purchases when the argument starts with
  // 'P', sales otherwise. Without it nothing is set or opened.
  if (!Allowed(purchases ? kProductPurchasesPrivilege : kProductSalesPrivilege, true)) return;
  // With an argument the side is always set, to sales as well as to purchases; without one the
  // enquiry keeps the side it had.
  if (!argument.empty() && gNavHooks.setEnquiryPurchases) gNavHooks.setEnquiryPurchases(kProductEnquiryCommand, purchases);
  RunIfEnabled(kProductEnquiryCommand);
  if (!ListExists(kProductEnquiryCommand) || argument.empty() || !gNavHooks.enquiryTakeHint) return;
  // A lone "P" only picks the side, so the hint is empty. From two characters on the whole
  // argument is passed, its first letter included.
  gNavHooks.enquiryTakeHint(kProductEnquiryCommand, argument.size() >= 2 ? argument : std::string());
}

void PreviewReport(const std::string& argument) {
  // The prefix makes the argument a complete command line, so that ParseCommand can split it into
  // the named parameters.
  std::string command = "doreport " + argument;
  AssociativeList parameters;
  if (!ParseCommand(command, parameters)) {
    ConsoleOutput("[ERROR] the report's parameters could not be read: %s", argument.c_str());
    return;
  }
  if (gNavHooks.previewReport) gNavHooks.previewReport(parameters);
}

void Execute(const std::string& expression) {
  CParser& parser = ConversionParser();
  tValue result;
  if (!parser.Parse(expression.c_str(), &result, gNameTable))
    ConsoleOutput("[ERROR] the command's expression failed: %s", expression.c_str());
  // The value is thrown away: the expression is run for its effects. The operand is released after
  // a failed parse too.
  KillOperand(&result);
}

// A tutorial or manual: a document file opened by the desktop's viewer, never a program.
void OpenDocumentFile(const std::string& path) {
  std::error_code error;
  // The error_code form does not throw; a missing file, a folder or an unreadable path all come
  // out as false.
  if (!std::filesystem::is_regular_file(path, error)) {
    ConsoleOutput("[ERROR] no document to open at %s", path.c_str());
    MySysBeep();
    return;
  }
  constexpr auto kRunnable =
      std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec;
  // One execute bit for anybody is enough to refuse: mode 0755 is turned away, 0644 passes. The
  // test stands before the hook, so the hook is held to it too.
  if ((std::filesystem::status(path, error).permissions() & kRunnable) != std::filesystem::perms::none) {
    ConsoleOutput("[ERROR] refused to open %s: it is a program", path.c_str());
    return;
  }
  if (gNavHooks.openFile) {
    gNavHooks.openFile(path);
    return;
  }
  // GLib returns null for a path that is not absolute. Otherwise the string is ours and is freed
  // below, after the launch.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  std::string reason;
  if (!platform::LaunchURL(uri, &reason)) ConsoleOutput("[ERROR] could not open %s: %s", path.c_str(), reason.c_str());
  g_free(uri);
}


// A file name of a folder of ours, never a path out of it.
bool PlainFileName(const std::string& name) {
  // Only the whole names "." and ".." are refused, so "a..b" passes; with no slash allowed, the
  // name cannot lead into another folder.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Returns whether a regular file is there, not whether it has content; that is reported through
// the second parameter, which is left unwritten when the result is false.
bool NonEmptyFile(const std::string& path, bool* empty) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  *empty = std::filesystem::file_size(path, error) == 0;
  return true;
}

std::string FileText(const std::string& path) {
  // A file that cannot be opened gives an empty string. OpenManual relies on this: a missing
  // version file then never equals the edition wanted.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A manual kept in the support folder, with a version file beside it saying which edition
// it is; a missing, empty or older one is offered for download first.
void OpenManual(const std::string& name) {
  if (!PlainFileName(name)) return;
  const std::string path = (std::filesystem::path(gAppSupportFolderSpec.GetNativePathString()) / name).string();
  bool empty = false;
  if (NonEmptyFile(path, &empty)) {
    // The text must match to the byte; a version file holding "9.0" and a line end would count as
    // another edition.
    if (!empty && FileText(path + ".vers.txt") == kManualVersion) {
      OpenDocumentFile(path);
      return;
    }
    std::error_code error;
    // Only an empty file is removed. An older edition stays, so that it can still be opened below
    // if the download brings nothing.
    if (empty) std::filesystem::remove(path, error);
  }
  // Declining ends here, without opening an older edition that may be present.
  if (!YesNoAlert("Download manual now?", "The manual will be installed for use even when not connected to the internet."))
    return;
  std::string address = ServiceAddress(ServiceKind::kUpdate);
  if (address.empty()) {
    ConsoleOutput("[ERROR] the manual cannot be downloaded: no update service address is set");
  } else if (!gNavHooks.download) {
    ConsoleOutput("[ERROR] the manual cannot be downloaded: this build has no downloads");
  } else {
    // The hook's result is a description of the update, not the manual itself; an empty one means
    // there is nothing to install.
    std::string description = gNavHooks.download(address + kManualInfoPath + "?vers=" + kVersionNumber);
    // The update installer puts the manual where it belongs.
    if (!description.empty() && gIdleServices.softwareUpdateCheck) gIdleServices.softwareUpdateCheck(description);
  }
  // Looks at the disk again instead of trusting the download, and the call refreshes the empty
  // flag before it is tested.
  if (NonEmptyFile(path, &empty) && !empty) OpenDocumentFile(path);
}

// The sample company's document in the user's Documents folder, made afresh when missing (or
// when the user holds Option and asks for a fresh one), then opened.
void OpenSample(const std::string& argument) {
  std::string name = argument;
  if (name.empty()) name = std::string("Dova Widgets ") + ProdMoniker() + "." + FindTypeExtension(gFileType);
  // The name can come from the command's argument, so it is checked before it is joined to the
  // folder.
  if (!PlainFileName(name)) {
    ConsoleOutput("[ERROR] refused the sample document \"%s\": not a file name", name.c_str());
    return;
  }
  const std::string path = (std::filesystem::path(gUserDocumentsFolderSpec.GetNativePathString()) / name).string();
  std::error_code error;
  bool present = std::filesystem::exists(path, error);
  // The question is put only when the file exists and Option is down. If the removal fails, the
  // file still counts as present and the existing sample is opened.
  if (present && ModifierKeyIsDown(optionKey) &&
      SimpleAlert("Replace Dova Widgets?", "Do you want to replace the existing Dova Widgets sample file with a fresh one?",
                  3, nullptr, "Replace", "Use Existing") == 1)
    present = !std::filesystem::remove(path, error);
  bool made = false;
  if (!present) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    if (OSErr failed = MakeDovaWidgetsFile(&spec)) {
      ConsoleOutput("[ERROR] the sample document could not be made at %s (%d)", path.c_str(), int(failed));
      MySysBeep();
      return;
    }
    made = true;
  }
  // Taken before the document opens and put back further down for a fresh sample, so a change the
  // opening makes to the country does not last.
  tCountryLocalisation country = gCountryCode;
  OpenNamedDocument(path);
  // A sample that existed already keeps its own settings; only one made in this call goes on.
  if (!made || !DocumentIsOpenHere()) return;
  // A fresh sample asks for no backup, and speaks the user's country.
  gGlobals.SetLong(1, kCommandLastBackupOffset, int32_t(MakeDate(31, 12, 2036)));
  gCountryCode = country;
  HackDovaLocalisation();
  Localise();
  // Comes after the changes above, so that the saved sample contains them.
  RunIfEnabled(kSaveCommand);
  RunIfEnabled(kNavigatorCommand);
}

void OwnAction(OSType verb, const std::string& argument, tCommandSource source) {
  // The parameter is a reference to an array of five, so a verb literal that is not four
  // characters long does not compile.
  auto is = [verb](const char (&name)[5]) { return verb == MakeFourCC(name); };
  bool runsCode = is("exec") || is("runs") || is("runu");
  // Tested ahead of all the branches. Only commands that come from the document are held back; the
  // same verbs from another source run without this question. A new verb that runs code has to be
  // added to runsCode.
  if (runsCode && source == tCommandSource::kDocument && !DocumentTrustedForCommands()) {
    ConsoleOutput("[ERROR] refused the command '%c%c%c%c': the document's scripts are not trusted",
                  char(verb >> 24), char(verb >> 16), char(verb >> 8), char(verb));
    return;
  }
  if (is("beep")) {
    MySysBeep();
  } else if (is("oURL")) {
    MyOpenURL(argument, kSchemeHTTPS);
  } else if (is("page")) {
    // The '@' is added here, so the command string gives the argument without it.
    if (gNavHooks.changePanel) gNavHooks.changePanel(argument + "@");
  } else if (is("refr")) {
    if (gNavHooks.refreshPanel) gNavHooks.refreshPanel();
  } else if (is("exec")) {
    Execute(argument);
  } else if (is("runs") || is("runu")) {
    if (gNavHooks.launchScriptApp) gNavHooks.launchScriptApp(argument, is("runu"));
  } else if (is("revl")) {
    if (gNavHooks.revealFile) gNavHooks.revealFile(argument);
  } else if (is("tuto")) {
    std::string name = argument.empty() ? "Quillstack Tutorial.pdf" : argument;
    // A name that starts with '/' is taken as a full path, any other is looked for in the resource
    // folder. The default above ensures there is a first character.
    OpenDocumentFile(name[0] == '/' ? name : (std::filesystem::path(gResLocation.GetNativePathString()) / name).string());
  } else if (is("shel")) {
    OpenManual(argument);
  } else if (is("samp")) {
    OpenSample(argument);
  } else if (is("view")) {
    if (gNavHooks.accountsSetup) gNavHooks.accountsSetup();
    Redisplay();
  } else if (is("prep")) {
    PrintNamedReport(argument);
  } else if (is("oduc") || is("odud")) {
    // "oduc" shows the payable tab and "odud" the receivable one. These verbs are not in the
    // tables, so the refusal is tested here.
    if (!Refused(kC)) ShowDueTransactions(is("oduc") ? kPayableTab : kReceivableTab);
  } else if (is("xdis")) {
    if (!Refused(kC)) ShowExpiringDiscounts();
  } else if (is("prdi")) {
    if (!Refused(kC)) PrintTodaysInvoices();
  } else if (is("call")) {
    CallRecalledNames();
  } else if (is("cuen")) {
    NameEnquiry(argument);
  } else if (is("pren")) {
    ProductEnquiry(argument);
  } else if (is("plug")) {
    MakePlugInsFolders(argument);
  } else if (is("repo")) {
    PreviewReport(argument);
  } else if (is("form")) {
    if (gNavHooks.previewForm) gNavHooks.previewForm(argument);
  } else if (is("liac") || is("lias")) {
    int32_t list = is("liac") ? 12503 : 12522;
    RunIfEnabled(list);
    // An argument that starts with '[' still opens the list but selects no tab.
    if (ListExists(list) && !argument.empty() && argument[0] != '[' && gNavHooks.selectTabNamed)
      gNavHooks.selectTabNamed(list, argument);
  } else if (verb >> 16 == (uint32_t('v') << 8 | 'w') &&
             (is("vwtr") || is("vwna") || is("vwpr") || is("vwjb") || is("vwjs") || is("vwde") || is("vwac") ||
              is("vwas"))) {
    // The outer condition compares the verb's upper two bytes with "vw" before the single names
    // are tried. The hook's selection is handed over for good, and a null one is accepted.
    if (gNavHooks.hotJoin) DoDrillDownSel(gNavHooks.hotJoin(verb, argument));
  }
}

}  // namespace

void PrintNamedReport(const std::string& name) {
  // The hook's true means the report was dealt with. With no hook nothing is shown either, so the
  // alert below appears only when a hook returned false.
  if (!gNavHooks.printNamedReport || gNavHooks.printNamedReport(name)) return;
  // Has to come before StdAlert, whose message takes the name from these parameters.
  SetAlertParams(name);
  StdAlert(3, kReportNotFoundMessage);
}

// Splits a Pascal string of the form verb:first~second: "page:abc~tip" gives the verb 'page',
// "abc" and "tip". Any output pointer may be null; the others are cleared first, so a command that
// is null or too short leaves them empty. The buffers need room for 255 characters and the length
// byte.
void ParseCommandString(ConstStringPtr command, OSType* verb, StringPtr first, StringPtr second) {
  if (verb != nullptr) *verb = 0;
  if (first != nullptr) first[0] = 0;
  if (second != nullptr) second[0] = 0;
  if (command == nullptr) return;
  std::string text(reinterpret_cast<const char*>(command + 1), command[0]);
  // An opening quote takes the last character away with it, whatever that is. A quoted "beep" is
  // six characters long and keeps the middle four; a lone quote leaves nothing.
  if (!text.empty() && text[0] == '"') text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  // The verb stays 0 here, which no table or branch matches.
  if (text.size() < 4) return;
  // The casts to uint8_t keep a character above 127 from spreading its sign over the other bytes.
  if (verb != nullptr) *verb = OSType(uint8_t(text[0])) << 24 | OSType(uint8_t(text[1])) << 16 |
                               OSType(uint8_t(text[2])) << 8 | OSType(uint8_t(text[3]));
  std::string rest = text.substr(4);
  if (!rest.empty() && rest[0] == ':') {
    size_t tilde = rest.find('~', 1);
    // In ":abc~tip" the tilde is at 4, so three characters from position 1 make the argument and
    // "~tip" remains for the second part.
    std::string argument = rest.substr(1, tilde == std::string::npos ? std::string::npos : tilde - 1);
    if (first != nullptr) CopyCtoPstr(argument.c_str(), first, 255);
    rest = tilde == std::string::npos ? std::string() : rest.substr(tilde);
  }
  // Also reached without an argument, as in "beep~tip". Further tildes stay in the tip, and text
  // after the verb that starts with neither ':' nor '~' is ignored.
  if (!rest.empty() && rest[0] == '~' && second != nullptr) CopyCtoPstr(rest.c_str() + 1, second, 255);
}

bool DocumentTrustedForCommands() {
  return DocumentScriptsAgreed();
}

void NavDispatch(OSType verb, const std::string& argument, const std::string& tip, tCommandSource source) {
  // Shown before the verb is looked up, so the tip appears even when the verb is then refused or
  // unknown.
  if (!tip.empty()) DisplayCoachTipAsync(tip, 0);
  if (const CommandVerb* entry = Find(kCommandVerbs, verb)) {
    if (Refused(entry->refusal)) return;
    int16_t panel = 0;
    // The panel is stored before the command runs, and even if the command turns out to be
    // disabled. "aprf" keeps it with the application's settings, "pref" in the document's.
    if (verb == MakeFourCC("aprf") && PanelDigit(argument, &panel)) gGlobals.app.lastPrefsPanel = panel;
    if (verb == MakeFourCC("pref") && PanelDigit(argument, &panel)) gGlobals.SetShort(2, kPrefsPanelOffset, panel);
    RunCommandVerb(*entry);
    return;
  }
  if (verb == MakeFourCC("lij5")) {
    // The entry carries kNone, and Refused is not asked, so this verb runs in every kind of
    // document.
    OpenListOnTab(verb, ListVerb{"lij5", kJobsListCommand, 314434, kNone});
    return;
  }
  if (const ListVerb* entry = Find(kTabVerbs, verb)) {
    // A refused verb ends here too and does not fall through to OwnAction.
    if (!Refused(entry->refusal)) OpenListOnTab(verb, *entry);
    return;
  }
  if (const ListVerb* entry = Find(kNewRecordVerbs, verb)) {
    gSuppressNewWindowSelect = false;
    if (!Refused(entry->refusal)) NewRecord(verb, *entry, argument);
    return;
  }
  OwnAction(verb, argument, source);
}

void DispatchCommandString(const std::string& command, tCommandSource source) {
  Str255 text, first, second;
  // The command passes through a Str255, so what exceeds 255 characters is lost before parsing.
  CopyCtoPstr(command.c_str(), text, 255);
  OSType verb = 0;
  ParseCommandString(text, &verb, first, second);
  NavDispatch(verb, PToStd(first), PToStd(second), source);
}

namespace {

// A new record form of the class; null, logged, when the class has no maker yet or its maker
// makes something that is no record form.
CRForm* NewRecordForm(int16_t classNumber) {
  CObject* made = new_by_enum(classNumber);
  auto* form = dynamic_cast<CRForm*>(made);
  if (made && !form) {
    ConsoleOutput("[ERROR] the window class %d makes no record form", int(classNumber));
    // The caller only gets null and could not release the object, so it is disposed here.
    made->Dispose();
  }
  return form;
}

// The form takes the selection over, with a record object of its table on it.
void GiveSelection(CRForm* form, CSelection* selection) {
  // From here on the form is responsible for the selection, and the caller must not dispose it any
  // more.
  form->selection = selection;
  form->record = MakeNativeRecord(selection->FileNum());
  form->record->IRecord(selection);
}

// Restores the code lock as it was, however the drill-down ends.
class CodesLocked {
 public:
  // Nested drill-downs work out: the inner one saves true and restores true, and only the
  // outermost brings back the original state.
  CodesLocked() : saved_(gLockPrimaryKeyCodes) { gLockPrimaryKeyCodes = true; }
  ~CodesLocked() { gLockPrimaryKeyCodes = saved_; }
  // A copy would restore the saved value a second time, at a moment of its own.
  CodesLocked(const CodesLocked&) = delete;
  CodesLocked& operator=(const CodesLocked&) = delete;

 private:
  bool saved_;
};

void DrillModeless(CObservable* observer, int16_t classNumber, int16_t templateId, CSelection* selection) {
  if (CRForm* open = FindAlreadyOpen(selection)) {
    // The open form works with a selection of its own, so the new one is not needed once the
    // search is done.
    selection->Dispose();
    if (open->window) open->window->Select();
    open->AddObserver(observer);
    return;
  }
  CRForm* form = NewRecordForm(classNumber);
  if (!form) {
    selection->Dispose();
    return;
  }
  GiveSelection(form, selection);
  // A form that fails to open goes, and the selection with it.
  DetectDisposal(form);
  // Disposal detection is set up before IForm so that the form can be tested afterwards; the
  // observer is added only to a form that opened and still exists.
  if (form->IForm(templateId, nullptr, nullptr) && !Disposed(form)) form->AddObserver(observer);
}

void DrillModal(CObservable* observer, int16_t classNumber, int16_t templateId, CSelection* selection,
                const std::string& script) {
  CRForm* form = NewRecordForm(classNumber);
  if (!form) {
    selection->Dispose();
    return;
  }
  // Helper scripts that supply a record's form have no host yet; the class's own form runs.
  if (!script.empty()) ConsoleOutput("drill-down: no helper script \"%s\" is loaded", script.c_str());
  GiveSelection(form, selection);
  // The observer is not attached to the form here but told once, after the modal form has ended
  // with true; a false result notifies nobody.
  if (ModalForm(form, templateId, nullptr, nullptr) && observer) observer->Notify("After");
}

}  // namespace

// Shows the selection's records in a form, modeless where allowed and modal otherwise. The
// selection is taken over on every path, early returns included, so callers must not use it
// afterwards.
void DoDrillDown(CForm* asker, CObservable* observer, int16_t classNumber, int16_t templateId,
                 CSelection* selection, const std::string& script) {
  if (selection == nullptr) return;
  if (!FormClassNumber(classNumber)) {
    // Departments, job sheets, assets and asset categories have no record form here.
    ConsoleOutput("[ERROR] no record form of class %d to show the records", int(classNumber));
    selection->Dispose();
    MySysBeep();
    return;
  }
  // Without the asking form, the front window's; without either there is nothing to show over.
  CDirector* owner = asker;
  if (owner == nullptr && gDesktop != nullptr) {
    CWindow* front = gDesktop->GetTopWindow();
    // The front window's supervisor may be missing or no director at all; the cast then gives null
    // and the drill-down is dropped below.
    owner = front ? dynamic_cast<CDirector*>(front->GetSupervisor()) : nullptr;
  }
  if (owner == nullptr) {
    selection->Dispose();
    return;
  }
  auto* ownerForm = dynamic_cast<CForm*>(owner);
  // An owner that is no form has no modal mark of its own, so the global state decides.
  bool ownerModal = ownerForm ? ownerForm->modalAtCreation != 0 : gModal;
  // Lives to the end of the function: it covers the whole run of a modal form, but only the
  // opening of a modeless one.
  CodesLocked locked;
  // A modal owner always gets a modal form, even if the template would allow a modeless one.
  if (!ownerModal && AllowModeless(templateId)) {
    DrillModeless(observer, classNumber, templateId, selection);
  } else {
    DrillModal(observer, classNumber, templateId, selection, script);
  }
}

void DoDrillDownSel(CSelection* selection) {
  if (selection == nullptr) return;
  // An empty selection opens nothing and is released without a message.
  if (selection->RecordsInSelection() <= 0) {
    selection->Dispose();
    return;
  }
  struct TableForm {
    int16_t table;
    int16_t classNumber;
    int16_t templateId;
    const char* script;
  };
  // A row does not promise that a form appears: DoDrillDown checks the class number again, and
  // logs and beeps when it has no form.
  static constexpr TableForm kForms[] = {
      {kTransactionFile, 3, 20745, ""}, {kNameFile, 4, 19833, ""},     {kProductFile, 9, 19699, ""},
      {kJobFile, 10, 8637, ""},         {kDepartmentFile, 5, 26848, ""}, {kJobSheetFile, 24, 29146, ""},
      {kAssetFile, 44, -1, "F_ASSETFORM"}, {kAssetCatFile, 45, -1, "F_ASSETCATEGORYFORM"},
  };
  for (const TableForm& entry : kForms)
    if (entry.table == selection->FileNum()) {
      // With no asker the front window becomes the owner, and with no observer nobody is told when
      // a modal form closes.
      DoDrillDown(nullptr, nullptr, entry.classNumber, entry.templateId, selection, entry.script);
      return;
    }
  // Reached for a table without a row above; nobody else would release the selection.
  selection->Dispose();
}
