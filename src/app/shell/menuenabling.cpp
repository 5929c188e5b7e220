// The application's menu enabling and the menu bar's dimming around modal states.
#include "app/shell/menuenabling.h"

#include <initializer_list>

#include "app/shell/appcommands.h"
#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/scripts.h"
#include "app/document/sessionstate.h"
#include "app/shell/speech.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "model/document/docsettings.h"
#include "platform/events.h"

namespace {

constexpr int16_t kReportsMenu = 126, kWindowMenu = 136, kAppMenu = 1;
// A mask, not a count: flags of 12 contain it, flags of 7 do not.
constexpr uint8_t kPostShipReceiveKind = 8;

// A command is offered only when something will carry it out.
void On(int32_t command) {
  // This can only enable. A command that must become unavailable needs an explicit DisableCmd, as
  // command 2 gets below. The menu object is not tested here; UpdateApplicationMenus does that
  // before anything else.
  if (ApplicationCommandAvailable(command)) gBartender->EnableCmd(command);
}

void On(std::initializer_list<int32_t> commands) {
  for (int32_t command : commands) On(command);
}

void SetCommandText(int32_t command, const std::string& text) {
  gBartender->SetCmdString(command, text.c_str());
}

// Two separate restrictions apply: a read-only document withholds the commands under writable, a
// read-only user those under userWrites. Commands 2013, 2010 and 2018 need both permissions.
// Called only for an open document.
void DocumentCommands(const MenuState& s) {
  bool writable = !s.docReadOnly;
  bool userWrites = !s.userReadOnly;
  On({2001, 2002});
  // New closes the open document first.
  if (s.canSetUpNew)
    On(2);
  else
    gBartender->DisableCmd(2);
  if (writable) On(1005);
  if (s.documentSaved) {
    // For a document named Acme that can be rolled back, the three texts become Save "Acme",
    // Rollback "Acme" and Close "Acme".
    std::string quoted = "\"" + s.documentName + "\"";
    SetCommandText(5, "Save " + quoted);
    SetCommandText(7, (s.rollbackPossible ? "Rollback " : "Revert ") + quoted);
    SetCommandText(1003, "Close " + quoted);
    // Holding the Option key offers Save even with nothing unsaved, but not for a read-only
    // document. Command 7 gets no such exception and also needs a user who may write.
    if ((s.unsaved || s.optionKey) && writable) On(5);
    if (s.unsaved && writable && userWrites) On(7);
  } else {
    SetCommandText(5, "Save Document");
    SetCommandText(7, "Revert Document...");
    SetCommandText(1003, "Close Document");
  }
  On(2007);
  if (s.kindFlags & kPostShipReceiveKind) SetCommandText(2009, "Post/Ship/Receive");
  On(1007);
  if (userWrites) {
    On(6403);
    if (writable) On({2013, 2010, 2018});
    On({6412, 2017, 1000, 6404, 6405, 6409, 6414, 6415, 6410, 6413});
    if (s.jobCosting) On(6408);
    On({2030, 6411, 12501, 2014, 2024, 2019, 2015, 2059});
    // The File menu's Import submenu holds the import commands just enabled.
    On(-134);
  }
  On({12577, 12608, 12504, 12505, 12507, 12606, 12516});
  if (writable) On({13301, 13302, 13303, 13304});
  if (s.jobCosting) {
    On(2031);
    if (userWrites) On({2032, 2066});
  }
  On(12532);
  if (userWrites) On({6401, 6406});
  On({12520, 12514, 12521, 12530, 12531, 1017, 12503, 12506, 12590, 12600, 12508, 12509, 12512,
      12510});
  if (!s.taxSuppressed) On(12511);
  On({12500, 1004});
  if (userWrites) On({38, 2020});
  // One command for each script, numbered from 3200: three scripts give 3200 to 3202, and none
  // gives an empty loop.
  for (int32_t c = 3200; c < 3200 + gNumScripts; ++c) On(c);
}

}  // namespace

// The hook may be unset, so it is tested before the call, and it is asked only while a session is
// active.
bool RollbackPossible() {
  return gSession && gSession->Active() && gSessionShell.recoveryOption &&
         gSessionShell.recoveryOption();
}

MenuState CurrentMenuState() {
  MenuState s;
  s.launched = gOAPP_Or_ODOC_Received;
  s.documentOpen = DocumentIsOpenHere();
  s.canSetUpNew = CanCreateDocumentInteractively();
  // Without an open document these fields keep their defaults, false or empty, and the document is
  // not queried.
  if (s.documentOpen) {
    Str255 name;
    GetCurrentDocumentName(name, true);
    s.documentName = PToStd(name);
    // A document opened or made here always has its file; the working copy is never shown.
    s.documentSaved = true;
    s.docReadOnly = DocIsReadOnly();
    s.userReadOnly = UserIsReadOnly();
    s.unsaved = DocumentIsDirty();
    s.rollbackPossible = RollbackPossible();
    s.jobCosting = DocSettings().extendedJobCosting;
    s.taxSuppressed = gGlobals.Model().gstProcessingSuppressed;
    s.kindFlags = gGlobals.Model().kindFlags;
  }
  s.modal = gModal;
  // The flag is a count here, so any positive number means an alert is up.
  s.alertUp = gAlertIsUp > 0;
  s.tracking = gMouseIsDown;
  s.background = gInBackground;
  s.optionKey = (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
  s.speaking = Speaking();
  s.speechChannel = SpeechChannelOpen();
  return s;
}

// Goes from the commands offered in every launched state to those that need more, and stops early
// when the state is restrictive. Before launching has been reported it changes nothing.
void UpdateApplicationMenus(const MenuState& s) {
  if (!gBartender || !s.launched) return;
  On({1012, 1013, 1014, 1019, 1025, 3015});
  if (!s.modal && !s.alertUp) On(1018);
  SetCommandText(20, "Paste");
  for (int32_t command : {1033, 13600}) {
    if (s.modal) {
      gBartender->DisableCmd(command);
    } else {
      On(command);
    }
  }
  // Nothing after this return runs while the mouse is tracked or a modal form is up, so document
  // commands and their texts stay as the last full pass left them.
  if (s.tracking || s.modal) {
    for (int32_t command : {256, 1033, 1031, 1029}) gBartender->DisableCmd(command);
    return;
  }
  On({1033, 1031, 1029, 3101, 3102, 1});
  // Both ends of the range are included.
  for (int32_t c = gFirstStandardScriptCmd; c <= gLastStandardScriptCmd; ++c) On(c);
  On(101);
  if (s.speaking) On(3018);
  if (s.speechChannel) On(3019);
  if (s.documentOpen) {
    On({1011, 1021, 1003, 6});
    SetCommandText(6, "Save a Copy As...");
    On({66, 1006});
  }
  On({256, -86, 12609});
  if (s.background) {
    On({4, 16, 18, 19, 20, 21});
  } else {
    On(22);
  }
  On({3, 44, 71, -138});
  if (s.documentOpen) {
    DocumentCommands(s);
  } else {
    On(10);
    // New without its set-up window would do nothing at all.
    if (s.canSetUpNew) On(2);
    // DocumentCommands enables 12608, so it has to be withdrawn explicitly once no document is
    // open.
    gBartender->DisableCmd(12608);
    // These replace texts that may still carry the name of the document that was open before.
    SetCommandText(5, "Save Document");
    SetCommandText(7, "Revert Document");
    SetCommandText(1003, "Close Document");
  }
  SetCommandText(16, "Undo ");
}

// Entering disables whole menus; leaving enables them again and then has the menus updated, so
// that single commands follow the present state.
void DimMenusModal(bool entering) {
  if (!gBartender) return;
  if (entering) {
    for (int16_t menu : {kReportsMenu, kWindowMenu, kAppMenu}) gBartender->DisableMenu(menu);
    // The panel's name field cuts, copies and pastes through the Edit menu.
    if (gInSavePanel)
      for (int32_t command : {18, 19, 20, 3006, 16, 17}) gBartender->EnableCmd(command);
    return;
  }
  // The reports menu comes back only with an open document, while the other two return
  // unconditionally.
  if (DocumentIsOpenHere()) gBartender->EnableMenu(kReportsMenu);
  gBartender->EnableMenu(kWindowMenu);
  gBartender->EnableMenu(kAppMenu);
  gBartender->UpdateAllMenus();
}

// The result holds 14 types without an open document and 15 with one, the extra type standing
// last.
std::vector<OSType> OpenPanelTypes(bool documentOpen) {
  std::vector<OSType> types = {
      MakeFourCC("QSD8"), MakeFourCC("QSD7"), MakeFourCC("QSD6"), MakeFourCC("QPA5"),
      MakeFourCC("QPB3"), MakeFourCC("QPC3"), MakeFourCC("QPC5"), MakeFourCC("INVC"),
      MakeFourCC("STMT"), MakeFourCC("REMT"), MakeFourCC("PROD"), MakeFourCC("JOB_"),
      MakeFourCC("QSgz"), MakeFourCC("REPT")};
  if (documentOpen) types.push_back(MakeFourCC("ADF_"));
  return types;
}
