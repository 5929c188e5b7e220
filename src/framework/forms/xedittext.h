// CXEditText, the edit field of every form: codes, names, numbers, amounts, dates and
// free text typed into a native text field (one line) or text view (several lines). The
// field applies its entry rules to every key and every proposed text, tells its form of
// changes (at once, or after a typing pause), reformats and range-checks numbers and
// dates on leaving, turns "=expression" into its value, and keeps its own undo history.
// Exactly one field at a time is current (gEditText) and is then the gopher.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/xstatictext.h"

class CContextMenu;
class QSNSTextBridge;
namespace platform {
class NativeTextControl;
enum class TextVerdict;
}

// Entry flags.
enum : uint32_t {
  kEditPending = 0x1,
  kEditDelayed = 0x2,
  kEditUpperCase = 0x4,
  kEditNoLeadingSpace = 0x8,
  kEditSpaceToUnderscore = 0x10,
  kEditReturns = 0x20,
  kEditModified = 0x40,
  kEditNoAt = 0x80,
  kEditNoMinus = 0x100,
  kEditDisabled = 0x200,
  kEditAutoGrow = 0x400,
  kEditPlainReturn = 0x800,
  kEditNoExpression = 0x1000,
  kEditDrillDown = 0x2000,
  kEditReadOnly = 0x4000,
  kEditSkipTab = 0x8000,
  kEditArrows = 0x10000,
  kEditNoQuotes = 0x20000,
  kEditAtTabs = 0x40000,
};

// Commands sent to the form: entering and leaving a field.
constexpr int32_t kFieldLeaving = 0x50000000;
constexpr int32_t kFieldEntered = 0x60000000;
// Ticks of typing pause after which a delayed field reports its change.
constexpr uint32_t kTypingTimeout = 28;
// The privilege to enter expressions into fields.
constexpr int16_t kExpressionPrivilege = 107;

// What edit fields need from later layers; null entries are the defaults named.
struct EditTextHooks {
  // Whether the user holds the privilege; none: every privilege is held.
  bool (*allowed)(int16_t privilege) = nullptr;
  // The Return key's setting of the document globals: 0 lets plain Return break lines
  // in fields that take returns; none: 0.
  int16_t (*returnKeySetting)() = nullptr;
  // The application preference that selects the whole text on a click into a field.
  bool (*singleClickSelect)() = nullptr;
};
extern EditTextHooks gEditTextHooks;

class CXEditText;
// Makes the field a window's log: read-only, returns kept, never taking the keyboard (so
// that Copy takes the whole log, not a selection).
void UseAsWindowLog(CXEditText* field);

extern bool gLastKeyWasDelete;
extern bool gTabbed;

class CXEditText : public CXStaticText {
 public:
  void IXEditText(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                  int16_t item);
  void Dispose() override;

  void SetMode(uint32_t flags);
  uint32_t GetMode() const { return entryFlags; }
  void SetLengthLimit(int32_t limit, bool unused = false);
  int32_t GetLengthLimit() const { return lengthLimit; }
  void SetNumBounds(double minimum, double maximum);
  void SetChanged(bool on) { changed = on; }
  bool IsChanged() const { return changed != 0; }
  static void SetExitStatus(bool ok) { exitStatus = ok; }
  bool SameWindowAs(CView* other);
  platform::NativeTextControl* NativeText() const;

  // Entering and leaving.
  virtual bool Enter();
  virtual bool Exit();
  void Activate() override;
  void Deactivate() override;
  bool BecomeGopher() override;
  void UnbecomeGopher() override;
  void Dawdle(int32_t& sleep) override;
  void ProcessPendingTimeout();
  using CXStaticText::Notify;  // the bureaucrat's task notice stays callable
  void Notify(const char* message) override;
  // Records a change: the height follows, the form hears at once or after the pause.
  void InitiateTimeout();

  // Hooks for derived fields.
  virtual void Prepare() override {}
  virtual void SaveUndoInfo(int16_t /*reason*/) {}
  // Answers the former state.
  virtual bool Protect(bool /*on*/) { return false; }

  // Keys and entry rules.
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoAutoKey(char key, CMachineEvent* event) override;
  // The check and rewriting of a text the user proposes.
  platform::TextVerdict CheckProposedText(const std::string& proposed, std::string& rewritten);
  // Checks and adjusts a text the program puts into the field; false when a character is
  // refused.
  bool CheckScrap(std::string& text);
  bool RangeCheck();
  void Reformat() override;

  // Text (line feeds in the native view, carriage returns here).
  size_t GetTextLength() override;
  size_t GetRawTextLength();
  bool GetCString(char* buffer, size_t size) override;
  bool GetPString(StringPtr buffer, size_t size) override;
  std::string GetString() override;
  bool ContainsReturns();
  std::string SelectedText();
  bool SetTextPtr(const char* bytes, size_t length) override;
  bool InsertUTF8Ptr(const char* bytes, size_t length, int32_t = 0, int32_t = 0) {
    return SetTextPtr(bytes, length);
  }
  void SetTextHandle(Handle text) override;
  void InsString(ConstStringPtr text, bool unused = false);
  bool AppendText(const char* bytes, size_t length);

  // Selection, in characters.
  void GetSelect(int32_t& start, int32_t& end);
  void SetSelect(int32_t start, int32_t end);
  int32_t CharsSelected();
  void SelectAll();

  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoContextualMenu(const LongPoint& point, CMachineEvent* event) override;
  void AddContextualCommands(CContextMenu* menu) override;
  void ProcessContextualMenuCommand(int32_t command);

  bool IsEnabled() override;
  void Enable() override;
  void Disable() override;
  void Show() override;
  void Hide() override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void ResizeFrame(const LongRect& delta) override;
  void PlaceNativeView() override;
  CPane* PaneToResize() override;
  bool DoScrollEvent(bool byDay, int32_t delta) override;
  void SetPasswordHiding(bool hide);
  bool IsPassword() const { return secure != 0; }
  void SetFontSize(int16_t size);
  // The font of an index of the user interface's font registry at the size and style; an
  // index the registry lacks changes nothing and is logged.
  virtual void SetFontStyle(int32_t index, float size, int16_t style);
  int16_t GetHeight() const { return vScale; }
  void AdjustBounds() override;
  void Draw(const LongRect&) override {}
  void DrawAll(const LongRect&) override {}
  void DoClick(const LongPoint&, CMachineEvent*) override {}
  const char* Description() override;

  // MFormField: the form drives the field through these.
  void EnterField() override;
  bool ExitField() override { return Exit(); }
  void FinishTyping() override { ProcessPendingTimeout(); }
  bool SkippedByTab() override { return (entryFlags & kEditSkipTab) != 0; }
  bool HoldsValidValue() override;
  size_t LengthLimit() override { return size_t(std::max(lengthLimit, 0)); }
  size_t TextLength() override { return GetTextLength(); }
  bool IsSecret() override { return secret != 0; }
  void RefuseExit() override { SetExitStatus(false); }

  // The undo history: text and selection before each recorded change.
  bool CanUndo() const { return undoAt_ > 0; }
  bool CanRedo() const { return undoAt_ + 1 < history_.size(); }

  uint8_t fixedSize = 0;
  double minimum = -99999999999.99;
  double maximum = 99999999999.99;
  uint32_t lastChange = 0;
  int32_t lengthLimit = 255;
  uint32_t entryFlags = 0;
  uint8_t changed = 0;
  uint8_t framed = 0;
  ConstStringPtr passThrough = nullptr;  // not owned
  uint8_t multiLine = 0;
  uint8_t textView = 0;
  uint8_t exiting = 0;
  int16_t validationList = 0;
  std::string coachTip;
  uint8_t freshEntry = 0;
  int16_t refusedKeys = 0;
  uint8_t searchField = 0;
  uint8_t secure = 0;  // the text shows as bullets
  uint8_t secret = 0;  // made with PASS or hidden once: never handed to scripts
  uint8_t scrollBar = 0;  // SBAR: the text view scrolls

  static bool exitStatus;
  static bool insertionPointChanged;
  static int16_t readOnlyBeeps;

 protected:
  platform::NativeView* MakeNativeView(const platform::NRect& frame) override;
  platform::ViewClient* MakeViewBridge() override;

 private:
  friend class QSNSTextBridge;
  void ScanKeywords(std::string& text, uint8_t* sbar);
  void ApplyFieldType(const tTemplate& entry);
  void PassToForm(int key, CMachineEvent* event);
  // Sends the command with this field's item number to the form.
  void SendToForm(int32_t bits);
  // The bytes the selection covers; 0 for a field neither current nor framed.
  size_t SelectedBytes();
  // The frame and focus border of framed and multi-line fields.
  void SetFramedFill();
  void AddFocusBorder();
  void RemoveFocusBorder();
  void Flush();
  bool EvaluateExpression();
  void StepDate(int32_t days, int32_t months);
  bool Editable() const { return !(entryFlags & (kEditDisabled | kEditReadOnly)); }
  void CountRefusedKey();
  // The raw number of the text, beyond the static text's limits; NaN when unreadable.
  double ReadValue();
  void PushHistory();
  void RestoreHistory(size_t at);
  std::string ProgramText(const std::string& native) const;
  // An expression being typed: completion keys do not act.
  bool TypingExpression();
  // In account mode with a highlighted match: the match and '-' become the text.
  bool TakeAccountMatch();
  bool inKey_ = false;          // a key is being handed to the native editor
  bool keyChangedText_ = false;  // and it changed the text
  bool settingText_ = false;
  struct Snapshot {
    std::string text;
    size_t selStart = 0, selEnd = 0;
  };
  std::vector<Snapshot> history_;
  struct Measure {
    std::string text;
    double width = -1, height = 0, line = 0;
    float fontSize = -1;
  } measure_;  // the last layout of the text
  size_t undoAt_ = 0;
};

// The characters first to last (from 1, both included) of a UTF-8 text; empty unless
// 1 <= first <= last.
std::string UTF8AwareSubstring(const char* text, size_t length, int32_t first, int32_t last);
