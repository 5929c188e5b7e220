// The shell's makers for the About window, the preferences windows and the speech
// commands.
#include "app/windows/settingswindows.h"

#include "app/windows/about.h"
#include "app/windows/navigator.h"
#include "app/windows/welcome.h"
#include "app/shell/appcommands.h"
#include "app/document/apppreferences.h"
#include "app/document/docpreferences.h"
#include "app/shell/idle.h"
#include "app/shell/shellhelpers.h"
#include "app/shell/speech.h"
#include "framework/core/bartender.h"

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
