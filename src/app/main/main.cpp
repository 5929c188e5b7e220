// The quillstack program: the application shell run by the GTK backend, or without
// windows on the GLib loop.
#include "app/shell/launch.h"
#include "app/resources/builtinresources.h"
#include "banking/banking.h"
#include "lists/complete/autocomplete.h"
#include "lists/listpane.h"
#include "lists/checks/codechecks.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/filters.h"
#include "lists/listwindows.h"
#include "lists/panes/xiconpane.h"
#include "lists/reports/device/fontnumbers.h"
#include "lists/reports/device/listdevice.h"
#include "lists/reports/device/report.h"
#include "lists/reports/repindex.h"
#include "lists/search/dosearch.h"
#include "lists/search/replace.h"
#include "lists/toolbar/toolbar.h"
#include "lists/notes/stickynote.h"
#include "lists/validation/validation.h"
#include "lists/windows/filelist.h"
#include "platform/espeak/espeakspeech.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/secret/secretkeychain.h"
#include "posting/checks/diagnosticwindow.h"
#include "posting/reminders/messagewindows.h"
#include "posting/engine/posting.h"
#include "receivables/receivables.h"
#include "render/email.h"
#include "render/renderhooks.h"
#include "scripthost/helperscript.h"
#include "setup/setup.h"
#include "transactions/transactions.h"

// GCC says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang 14 only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QS_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QS_ADDRESS_SANITIZER)
// GTK, GLib, fontconfig and WebKit keep type data, caches and settings for the life of the
// process: a sanitized build does not report them as leaks when the program ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\nleak:libgobject-2.0\n"
         "leak:libgio-2.0\nleak:libfontconfig\nleak:libjavascriptcoregtk\nleak:libwebkit2gtk\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
  InstallBuiltInResources();
  InstallRenderHooks();
  platform::SetSpeechEngine(&platform::EspeakSpeechEngine());
  InstallListWindows();
  InstallFileLists();
  InstallToolbar();
  InstallSearchEngine();
  InstallFindAndReplace();
  InstallPostingHooks();
  InstallMessageWindows();
  InstallListPaneHooks();
  InstallIconPaneHooks();
  InstallReportsIndex();
  InstallListPrintHooks();
  InstallFontNumberHooks();
  InstallReportDeviceHooks();
  InstallSavedFilters();
  InstallAutoCompletion();
  InstallValidationLists();
  InstallStickyNotes();
  InstallDiagnosticsCommand();
  InstallChoiceLists();
  InstallCodeChecks();
  InstallTransactions();
  InstallReceivablesHooks();
  InstallSetupHooks();
  InstallBankingHooks();
  // Its hooks stand ready before the shell makes the parser and loads any script.
  InstallScriptHost();
  AppRunners runners;
  runners.takeToolkitArguments = platform::gtk::TakeToolkitArguments;
  // With windows, passwords are remembered in the desktop's keyring.
  runners.openDisplay = [] {
    if (!platform::gtk::Install()) return false;
    platform::SetKeychain(&platform::SecretServiceKeychain());
    return true;
  };
  runners.runWithWindows = platform::gtk::RunApplication;
  runners.runWithoutWindows = platform::gtk::RunWithoutDisplay;
  RemoveLeftoverEmailAttachments();
  int status = QuillMain(argc, argv, runners);
  // The scripts go without their handlers running or their properties saved.
  DeleteHelperScript();
  // The mail program has had the files for the whole run.
  CleanUpTempEmailAttachments();
  return status;
}
