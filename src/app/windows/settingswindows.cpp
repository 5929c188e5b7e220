// The shell's makers for the About window, the preferences windows and the speech
// commands, and the key assignments the preferences keep.
#include "app/windows/settingswindows.h"

#include "app/windows/about.h"
#include "app/windows/navigator.h"
#include "app/windows/welcome.h"
#include "app/shell/appcommands.h"
#include "app/document/apppreferences.h"
#include "app/document/docpreferences.h"
#include "app/document/globals.h"
#include "app/shell/idle.h"
#include "app/shell/shellhelpers.h"
#include "app/shell/speech.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"

namespace {

constexpr int32_t kStopSpeaking = 3018;
constexpr int32_t kPauseSpeech = 3019;

void SetPauseText(const char* text) {
  if (gBartender) gBartender->SetCmdString(kPauseSpeech, text);
}

}  // namespace

void InstallSettingsWindows() {
  gAppPrefsHooks.recentsShownChanged = [] {
    if (Welcome()) RestartNavigator();
  };
  // Windows swap keys by the assignments the application preferences keep.
  gKeyPrefHooks.assignments = [] {
    const tAppData& app = gGlobals.app;
    std::array<int16_t, 4> keys{app.nextFieldKey, app.acceptFormKey, app.cancelFormKey,
                                app.newlineKey};
    // Before the settings are read every key keeps its own role.
    if (keys == std::array<int16_t, 4>{}) keys = {48, 76, 53, 36};
    return keys;
  };
  gShellHelperHooks.openAbout = [] { OpenAboutWindow(); };
  gIdleServices.speechIdle = SpeechIdle;
  RegisterCommandMaker(kStopSpeaking, {nullptr, [](int32_t) {
                                         StopSpeaking();
                                         SetPauseText("Pause Speech");
                                         return true;
                                       }});
  RegisterCommandMaker(kPauseSpeech, {nullptr, [](int32_t) {
                                        if (!SpeechChannelOpen()) return false;
                                        SetPauseText(Speaking() ? "Resume Speech" : "Pause Speech");
                                        PauseResumeSpeaking();
                                        return true;
                                      }});
  RegisterCommandMaker(1004, {nullptr, [](int32_t) { return OpenDocumentPreferences(nullptr); }});
  for (int32_t command : {3101, 3102})
    RegisterCommandMaker(command, {nullptr, [](int32_t) { return OpenApplicationPreferences(nullptr); }});
}
