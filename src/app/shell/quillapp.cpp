// The application object: start-up, make steps, bulk closing and the exit.
#include "app/shell/quillapp.h"

#include <cfenv>
#include <cstdlib>
#include <ctime>
#include <sys/random.h>

#include "app/shell/alertchore.h"
#include "app/shell/appcommands.h"
#include "app/document/apprecords.h"
#include "app/shell/cmdlineactions.h"
#include "app/document/copies.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/shell/idle.h"
#include "app/shell/launch.h"
#include "app/document/login.h"
#include "app/document/newdocument.h"
#include "app/windows/menubarwindow.h"
#include "app/windows/navigator.h"
#include "app/shell/menuenabling.h"
#include "app/document/plugins.h"
#include "app/shell/preload.h"
#include "app/shell/recentmenu.h"
#include "app/document/restorequestion.h"
#include "app/document/scripts.h"
#include "app/network/services.h"
#include "app/document/sessionstate.h"
#include "app/windows/settingswindows.h"
#include "app/shell/speech.h"
#include "app/shell/shellhelpers.h"
#include "app/network/updatecheck.h"
#include "app/windows/updatewindows.h"
#include "foundation/core/alerts.h"
#include "foundation/files/contenttype.h"
#include "foundation/core/country.h"
#include "foundation/files/filespec.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formscript.h"
#include "framework/views/hierlist.h"
#include "framework/forms/progress.h"
#include "framework/forms/rform.h"
#include "framework/forms/smalldialogs.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/views/windowpos.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "database/journalwindows.h"
#include "database/session.h"
#include "framework/bridges/qsview.h"
#include "framework/bridges/qswindow.h"
#include "framework/views/view.h"
#include "framework/views/window.h"
#include "platform/menu.h"
#include "parser/compiler/compiler.h"
#include "parser/parser.h"
#include "schema/schema.h"

CDirector* gNavigator = nullptr;
bool gCloseAllHACK = false;
bool gJobsGibbly = false;
OSType gPrevVerFileType = MakeFourCC("QSD6");
const char* docIconRefs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// Windows that stay while only windows close: the navigator and the welcome window
// (and a window without a number); document windows close with the document.
constexpr int16_t kNavigatorWindow = 22365;
constexpr int16_t kWelcomeWindow = 22366;
constexpr int16_t kDocumentWindows[] = {3113, 7390, 19252, 25799};

constexpr int32_t kQuitCommand = 1;
constexpr int32_t kAboutCommand = 256;
constexpr int32_t kSetAccessPasswordCommand = 1005;
constexpr int32_t kSaveACopyCommand = 6;

void SeedRandomGenerator() {
  unsigned int seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != ssize_t(sizeof seed))
    seed = unsigned(reinterpret_cast<uintptr_t>(&seed)) ^ unsigned(std::time(nullptr));
  srandom(seed);
}

CDirector* DirectorOf(CWindow* window) {
  return window ? static_cast<CDirector*>(window->GetSupervisor()) : nullptr;
}

// Lower layers ask the shell about the session and show their alerts later through it.
void InstallShellHooks() {
  InstallSessionHooks();
  // A document or backup copied without its type attribute is known by its first bytes.
  gContentTypeHooks.typeOfHead = TypeOfFileHead;
  // Forms get their real controls, the progress window, tips and scripts' button presses.
  InstallFormItemMakers();
  InstallProgressHooks();
  InstallToolTipHooks();
  InstallFormScriptHooks();
  InstallScriptHooks();
  // The model asks record windows whether a code is in use; custom validations are the user's.
  InstallRecordFormHooks();
  gRecordFormHooks.userSettings = UserSettingsBlobStorage;
  // Window positions are kept in the document, else in the preferences; tips follow the
  // preference store.
  gWindowPositionHooks.storage = WindowPositionBlobStorage;
  gTipHooks.showToolTips = [] { return gGlobals.app.showToolTips; };
  gTipHooks.silent = [] { return gGlobals.app.silent; };
  gEditTextHooks.singleClickSelect = [] { return gGlobals.app.singleClickSelect; };
  // Plain Return breaks lines in multi-line fields only when the preference lets it.
  gEditTextHooks.returnKeySetting = [] { return int16_t(gGlobals.app.needOptionKeyforNewline ? 1 : 0); };
  // A document's password is asked for in its dialog; without windows nobody can answer.
  gLoginHooks.askPassword = [](std::string& typed, bool& remember) {
    return !gNoGUI && AskDocumentPassword(typed, remember);
  };
  gLoginHooks.keychainFind = FindRememberedPassword;
  gLoginHooks.keychainStore = RememberPassword;
  // The navigator while a document is open, the welcome window while none is.
  InstallNavigatorHooks();
  // Until there is a welcome window, the menu bar needs a window of its own.
  if (!gAppDelegateHooks.welcomePage) gAppDelegateHooks.welcomePage = ShowMenuBarWindow;
  gBridgeHooks.asynchronousAlertWithCommand = AsynchronousAlertWithCommand;
  gAlertHooks.dimMenusModal = DimMenusModal;
  // Clearing the globals puts the sidebars back to their standard blue.
  gNewDocumentHooks.setSidebarColour = [] { SetSidebarColour(nullptr); };
  // Trees that hold the keys title the record commands for their items.
  gListHooks.titleRecordCommands = AdjustEditMenu;
  gSessionShell.asynchronousAlert = [](const char* title, const char* text) {
    AsynchronousAlert(title, text);
  };
  // With windows the journal of an unfinished session is restored only when the user says.
  SetJournalWindowBackend(&RestoreQuestionWindows());
  InstallRecentMenuHooks();
  // Open Recent's entries and Clear Menu; Manual, and Help with the front window's keywords.
  for (int32_t command = 71; command <= 88; ++command)
    RegisterCommandMaker(command, {nullptr, [](int32_t chosen) { return InvokeRecentMenu(int(chosen - 70)); }});
  RegisterCommandMaker(89, {nullptr, [](int32_t) {
                              ClearRecentDocumentsList();
                              return true;
                            }});
  RegisterCommandMaker(1012, {nullptr, [](int32_t) { return ShowManual() != nullptr; }});
  InstallUpdateCheckHooks();
  RegisterCommandMaker(1013, {nullptr, [](int32_t) {
                                Str255 keywords;
                                keywords[0] = 0;
                                GetFrontWindowHelpKeyWords(keywords);
                                return ShowManual(PToStd(keywords)) != nullptr;
                              }});
  // The About window, the preferences windows and speech.
  InstallSettingsWindows();
  // Check for Updates, its windows, and the news the update documents carry.
  InstallUpdateWindows();
}

}  // namespace

void CQuillApp::IQuillApp() {
  InitToolbox();
  SeedRandomGenerator();
  ischema(gSchema8);
  InitMemory(13, 150000, 65536);
  // Apple events arrive through the application's D-Bus interface, not a handler table.
  IApplication();
  gSignature = MakeFourCC("QS2M");
  gSleepTime = 0;
  std::fesetround(FE_TONEAREST);
  MakeDesktop();
  MakeDecorator();
  MakeClipboard();
  SetUpFileParameters();
  SetUpMenus();
  SetGopher(this);
  CView::gLastViewHit = nullptr;
  gClicks = 0;
  InstallShellHooks();
  MakeParser();
  gModal = false;
  Localise();
}

void CQuillApp::InitToolbox() {
  CApplication::InitToolbox();
  OpenApplicationRecords();
}

void CQuillApp::SetUpFileParameters() {
  gSignature = MakeFourCC("QS2M");
  gPrevVerFileType = MakeFourCC("QSD6");
}

void CQuillApp::SetUpMenus() {
  CApplication::SetUpMenus();
  // The reports menu fills itself once a document is open.
  gBartender->SetDimOption(126, kDimNone);
  gBartender->DisableMenu(126);
  gBartender->DisableCmd(12999);
  gBartender->SetDimOption(134, kDimNone);
  gBartender->RemoveMenuCmd(3030);
  gBartender->RemoveMenuCmd(3035);
  gBartender->SetDimOption(136, kDimNone);
  InitOpenRecentMenu();
  InitWindowMenu();
  InstallMenuTooltips(platform::MainMenu());
  // Items 1, 3 and 4 of menu 86 would show the document types' icons; the icon theme
  // has none for our types, so they stay plain.
}

void CQuillApp::MakeDesktop() {
  if (!gWatch) {
    gWatch = new CWaitCursor;
    gWatch->IWaitCursor(128);
  }
  CApplication::MakeDesktop();
  Str255 version;
  GetVersionNumberStr(version);
  SetAlertParams(PToStd(version));
}

void CQuillApp::Resume() {
  CApplication::Resume();
  if (directors) {
    gWasSuspended = true;
    gJobsGibbly = true;
  }
}

void CQuillApp::Preload() {
  DetermineReportsFolderLocation();
  LoadPreloadScripts();
  QueueStartUpDocument();
  // The documents named on the command line, in order, then the actions asked for.
  QueueCommandLineActions();
  if (gBringToFrontOnLaunch && !gNoGUI) {
    gBringToFrontOnLaunch = false;
    if (gPreloadHooks.bringToFront) gPreloadHooks.bringToFront();
    if (gBartender) gBartender->UpdateAllMenus();
  }
  StartUpChecks();
  DetermineReportsFolderLocation();
  StartUpAction();
}

void CQuillApp::Exit() {
  StopSpeaking();
  // The document closes as the Close command closes it; when it cannot, its files stay as a
  // crash would leave them, the journal holding every change.
  if (DocumentIsOpenHere()) CloseOpenDocument();
  CloseDocumentFiles();
  if (gNavigator) {
    CDirector* navigator = gNavigator;
    gNavigator = nullptr;
    navigator->Dispose();
  }
  CloseApplicationRecords();
  CApplication::Exit();
}

void CQuillApp::DoCommand(int32_t command) {
  switch (command) {
    case kAboutCommand:
      DoAbout();
      break;
    case kSetAccessPasswordCommand:
      if (DocumentIsOpen() && !DocIsReadOnly()) DoSetAccessPassword();
      break;
    case kSaveACopyCommand:
      DoSaveACopy();
      break;
    default:
      if (!DoApplicationCommand(command)) CApplication::DoCommand(command);
  }
}

void CQuillApp::OpenDocument(CFileSpec* spec) {
  if (!spec) return;
  const std::string path = spec->GetNativePathString();
  // The document already open only comes forward.
  if (IsTheOpenDocument(path)) {
    DoApplicationCommand(kNavigatorCommand);
    return;
  }
  OpenNamedDocument(path);
}

void CQuillApp::Dawdle(int32_t&) {
  DoIdleTasks();
}

void CQuillApp::UpdateMenus() {
  CApplication::UpdateMenus();
  if (!gBartender) return;
  UpdateApplicationMenus(CurrentMenuState());
  gBartender->EnableCmd(kQuitCommand);
  if (gShellHelperHooks.openAbout) gBartender->EnableCmd(kAboutCommand);
  if (DocumentIsOpen() && !DocIsReadOnly()) gBartender->EnableCmd(kSetAccessPasswordCommand);
  if (DocumentIsOpenHere()) gBartender->EnableCmd(kSaveACopyCommand);
}

// ---- Closing in bulk ----------------------------------------------------------------------

void Add_To_Close_List(CWindow* window, tClosePB* record) {
  CDirector* director = DirectorOf(window);
  if (!director) return;
  int16_t id = director->GetID();
  if (id == 0 || id == kNavigatorWindow || id == kWelcomeWindow) return;
  for (int16_t documentWindow : kDocumentWindows)
    if (id == documentWindow && !record->closingDocument && !gCloseAllHACK) return;
  if (window->IsFloating() && id >= 0) return;
  record->list->Append(director);
}

void Add_Floater_To_Close_List(CWindow* window, tClosePB* record) {
  CDirector* director = DirectorOf(window);
  if (window->IsFloating() && director && director->GetID() < 0) record->list->Append(director);
}

void Close_It(CDirector* director, tClosePB* record) {
  if (record->cancelled) return;
  if (!director->Close(record->closingDocument)) record->cancelled = true;
}

bool CQuillApp::CloseAll(bool closingDocument) {
  tClosePB record;
  record.list = new CList;
  record.list->IList();
  record.closingDocument = closingDocument;
  if (gDesktop) {
    for (int32_t i = 1; i <= gDesktop->windows->GetNumItems(); ++i)
      Add_To_Close_List(static_cast<CWindow*>(gDesktop->windows->NthItem(i)), &record);
    for (int32_t i = 1; i <= gDesktop->floatingWindows->GetNumItems(); ++i)
      Add_Floater_To_Close_List(static_cast<CWindow*>(gDesktop->floatingWindows->NthItem(i)),
                                &record);
  }
  // A director may close others with itself: each is asked only while it is still open.
  while (record.list->GetNumItems() > 0 && !record.cancelled) {
    auto* director = static_cast<CDirector*>(record.list->FirstItem());
    record.list->Remove(director);
    if (directors && !directors->Includes(director)) continue;
    Close_It(director, &record);
  }
  record.list->Dispose();
  if (closingDocument && !record.cancelled && gNavigator) {
    CDirector* navigator = gNavigator;
    gNavigator = nullptr;
    if (!navigator->Close(closingDocument)) {
      gNavigator = navigator;
      record.cancelled = true;
    }
  }
  return !record.cancelled;
}
