// The import progress window: the heading, the bar, the status line and the scrolling log of
// an interactive import, and the buttons that drive the run. The importer makes it, logs
// into it and moves its bar from inside its passes (each drawn move handles the waiting
// events, so that Stop answers), and between passes waits on it with GetModalFormItemHit.
// The state decides which buttons act: Import only after a clean check by a user who may
// change the document, Stop only while a pass runs.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CProgressControl;
class CTextFile;

// What the window reaches beyond the banking layer; none: the service is not offered.
struct ImportProgressHooks {
  // Prints the log through the report engine's output dialog.
  void (*printLog)(const std::string& text) = nullptr;
};
extern ImportProgressHooks gImportProgressHooks;

class CImportProgress : public CForm {
 public:
  static constexpr int16_t kForm = 9321;
  enum : int16_t {
    kImportItem = 1,
    kStopItem = 2,
    kLogItem = 3,
    kCloseItem = 4,
    kPrintItem = 5,
    kBarItem = 6,
    kHeadingItem = 7,
    kStatusItem = 8,
    kBackItem = 9,
    kRejectsItem = 12,
  };
  enum tState : int16_t {
    kChecking = 0,
    kCheckPassed = 1,
    kImporting = 2,
    kStopped = 3,
    kDone = 4,
    kDoneWithRejects = 5,
    kDoneNoBack = 6,
  };
  // The log takes at most this many bytes of a line, so that its line end fits in 255.
  static constexpr size_t kLogLineBytes = 254;
  // Moves of the bar closer together than this are dropped, unless they reach its end.
  static constexpr uint32_t kUpdateTicks = 10;

  // Enters the modal state, keeps the importer and builds the window; false when it could
  // not be built (the form is then gone). Set noBackButton before to hide item 9.
  bool IForm(int16_t formNumber, CObject* importer, CBureaucrat* supervisor) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  void Dispose() override;

  void SetState(int16_t state);
  int16_t State() const { return state_; }
  // Item n of the progress messages (parameters inserted) becomes the heading.
  void ChMessage(int16_t message);
  bool Stopped() const { return stopped != 0; }
  void Reset(int32_t maximum);
  // 0: a bar of unknown length (animated).
  void SetLimit(int32_t maximum);
  void UpdateProgress(int32_t value);
  // Message n of the import messages, "Line %d: " before it for a line other than 0.
  void LogError(int32_t line, int16_t message);
  void Log(ConstStringPtr text);
  void LogText(const std::string& text);
  const std::string& LogContents() const { return log_; }

  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void HitDefault() override;
  void HitCancel() override;
  void DoKeyDown(int key, CMachineEvent* event) override;

  CProgressControl* bar = nullptr;
  uint8_t stopped = 0;
  uint8_t noBackButton = 0;
  // Whether the window is still up: code that let events run asks before touching it.
  static bool Alive(const CImportProgress* window);

  CObject* importer = nullptr;  // not owned
  CTextFile* rejects = nullptr;  // the importer's; shown by Rejects

 private:
  bool Usable(int16_t item);
  void AppendLine(std::string line);
  std::string log_;
  int16_t state_ = kChecking;
  uint8_t session_ = 0;
};

// Runs the form modally until the user hits an item other than an edit field and answers that
// item; 0 when the form went meanwhile or nothing more can happen (a run loop without events).
int16_t GetModalFormItemHit(CForm* form);
