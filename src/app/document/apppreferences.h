// The application's Preferences window (form 12008): the user's settings that belong to no
// document, on six panels. It edits a copy of the application data block; only an
// accepted window puts the copy back, applies the fonts and writes the preference store.
#pragma once

#include <cstdint>
#include <string>

#include "app/document/appdata.h"
#include "framework/forms/form.h"

// Services beyond the shell; with none, nothing is sent and no list is told.
struct AppPrefsHooks {
  // The user's own reply-to address, empty when none.
  std::string (*getReplyTo)() = nullptr;
  // Sends the test message to the recipient with the globals' mail settings; may throw.
  void (*sendTestMessage)(const std::string& recipient, const std::string& subject,
                          const std::string& attachmentName, const std::string& text) = nullptr;
  // The preferences were read at start: the lists take the user's fonts.
  void (*preferencesRead)() = nullptr;
  // Every open record list takes the standard list font.
  void (*listFontChanged)(const std::string& name, int16_t size) = nullptr;
  void (*reportFontChanged)(const std::string& name, int16_t size) = nullptr;
  // The font chooser; null: the font dialog.
  bool (*chooseFont)(std::string& name, int16_t& size) = nullptr;
  // Plays a sound of the program (128 tick, 129 untick).
  void (*playSound)(int16_t number) = nullptr;
  // Whether to show the recent documents in the welcome window changed: an open welcome
  // window is made again.
  void (*recentsShownChanged)() = nullptr;
};
extern AppPrefsHooks gAppPrefsHooks;

// The key menus' items and the key codes they stand for: items 3 to 6 are 48, 53, 36, 76.
int16_t KeyMenuItem(int16_t keyCode);
int16_t KeyCodeOfMenuItem(int16_t item);
// The backup menu: 1, 7, 30 days.
int16_t BackupMenuItem(int16_t days);
int16_t BackupDaysOfMenuItem(int16_t item);

// The one panel a window was opened for.
struct PrefsPanelRecord : CObject {
  int16_t panel = 1;
};

class CAppPreferences : public CForm {
 public:
  static constexpr int16_t kForm = 12008;
  void Setup(CObject* panel) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  bool ExitTextField(int16_t) override { return true; }
  void GetHelpKeywords(StringPtr out) override;

  int16_t CurrentPanel() const { return panel_; }
  const tAppData& WorkingCopy() const { return copy_; }
  void SendTestMessage();

 private:
  void ShowPanel(int16_t panel);
  void MailEnabling();
  void AuthEnabling();
  void SetFontSamples(bool list, bool report);
  void CommitFontChanges();
  tAppData copy_;
  std::string listFont_, reportFont_;
  int16_t listSize_ = 0, reportSize_ = 0;
  int16_t panel_ = 1;
  bool fixedPanel_ = false;
};

// Runs the window modally, on the given panel only when one is given; true when accepted.
bool OpenApplicationPreferences(const int16_t* panel);
