// The edit field's life: built from its template item (keywords, field type), its native
// view, entering and leaving (expression entry, reformatting and the range check on the
// way out), the typing time-outs through which the form hears of changes, and the entry
// rules for keys, proposed texts and program texts.
#include "framework/forms/xedittext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/core/application.h"
#include "framework/core/chore.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/bridges/textbridges.h"
#include "framework/forms/completion.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "parser/compiler/compiler.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/alert.h"
#include "platform/nativetext.h"

// A typed change passes DoKeyDown's rules, goes to the native control and ends in InitiateTimeout,
// which tells the form at once or leaves a pending mark for Dawdle, Flush or Exit to send.
// gEditText names the single current field; Enter makes the old one in the same window leave
// first, and a failed Exit stops the move. Exit keeps a fixed order: completion, expression,
// pending message, reformatting, range check, leaving message, deactivation. The entry flags and
// the changed mark carry the state between these steps.
EditTextHooks gEditTextHooks;
MCompletionMatcher* gAutoComplete = nullptr;
bool gLastKeyWasDelete = false;
bool gTabbed = false;
// Shared by all edit fields: Exit sets it to true before the leaving message, and a handler that
// sets it to false keeps the field from being left.
bool CXEditText::exitStatus = true;
bool CXEditText::insertionPointChanged = false;
// Static, so refused keys in read-only fields are counted across fields; building any field sets
// it back to 0.
int16_t CXEditText::readOnlyBeeps = 0;

namespace {

// Compared with the number without its sign, in RangeCheck and Reformat.
constexpr double kEditNumberLimit = 9999999999999.0;
// Amounts read in the money format stop here: a larger text reads as this.
constexpr double kClampedAmount = 1407374883553.0;
const char kMaxCharsTip[] = "Maximum number of characters reached for field";
const char kNotModifiableTip[] = "This field is not modifiable";

// The position must not lie past the end of the text, or compare throws; ScanKeywords keeps it at
// least four characters before the '>'.
bool HasPrefix(const std::string& text, size_t at, const char* word) {
  return text.compare(at, std::strlen(word), word) == 0;
}

bool IsQuoteChar(unsigned char c) {
  return c == '\'' || c == '"' || c == '+' || c == '*' || c == ':';
}

// Upper case through the foundation's UTF-8 rule, a P-string's worth at a time, never
// cutting a character.
std::string UpperUTF8(const std::string& text) {
  std::string result;
  size_t at = 0;
  while (at < text.size()) {
    // Takes up to 200 bytes, then backs off while the byte after the piece is a continuation byte.
    // With a three-byte character at offsets 199 to 201, n drops from 200 to 199 and the character
    // opens the next piece.
    size_t n = std::min<size_t>(200, text.size() - at);
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
    Str255 chunk;
    chunk[0] = uint8_t(n);
    std::memcpy(chunk + 1, text.data() + at, n);
    UpperStringUTF8(chunk);
    result.append(reinterpret_cast<const char*>(chunk + 1), chunk[0]);
    at += n;
  }
  return result;
}

// Full-width digits U+FF10 to U+FF19 (EF BC 90 to EF BC 99) become ASCII digits.
std::string NarrowDigits(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // EF BC 95 gives '0' + (0x95 - 0x90), which is '5'. The range test on the third byte leaves
    // other full-width characters alone, and i + 2 keeps the reads inside the text.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
        static_cast<unsigned char>(text[i + 1]) == 0xBC &&
        static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x99) {
      result += char('0' + (static_cast<unsigned char>(text[i + 2]) - 0x90));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

void RemoveChars(std::string& text, bool (*drop)(unsigned char)) {
  // remove_if only moves the kept characters to the front; erase then cuts off the leftover tail.
  // The cast keeps bytes above 127 from reaching the test as negative numbers.
  text.erase(std::remove_if(text.begin(), text.end(),
                            [drop](char c) { return drop(static_cast<unsigned char>(c)); }),
             text.end());
}

// The matcher when it serves this field.
MCompletionMatcher* MatcherOf(const CXEditText* field) {
  // The program has one matcher, so every use must first make sure that it is completing this
  // field and not another.
  return gAutoComplete && gAutoComplete->CompletingField() == field ? gAutoComplete : nullptr;
}

// Bytes to keep, at most the limit. UTF8TruncatePartial may lower the length further, so callers
// must cut at the result and not at the limit itself.
size_t CutLength(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  uint32_t length = uint32_t(limit);
  UTF8TruncatePartial(text.data(), length);
  return length;
}

}  // namespace

void CloseAutoCompletion() {
  if (gWindowHooks.closeAutoCompletion) gWindowHooks.closeAutoCompletion();
}

// ---- construction ----

void CXEditText::ScanKeywords(std::string& text, uint8_t* sbar) {
  if (!text.empty() && text[0] == '*') {
    text.pop_back();  // a starred text is not scanned: it loses its last character
    return;
  }
  if (text.empty() || text[0] != '<') return;
  size_t close = text.find('>');
  if (close == std::string::npos) return;
  // The words follow each other without separators: "<ACAPLEN=40>Name" sets upper case and a limit
  // of 40, and leaves "Name". An unknown word is passed over four characters at a time.
  size_t at = 1;
  while (at + 4 <= close) {
    size_t next = at + 4;
    if (HasPrefix(text, at, "ACAP")) {
      entryFlags |= kEditUpperCase;
    } else if (HasPrefix(text, at, "AHLT")) {
      multiLine = 1;
    } else if (HasPrefix(text, at, "AR!O")) {
      entryFlags |= kEditReturns | kEditPlainReturn;
    } else if (HasPrefix(text, at, "ARRO")) {
      entryFlags |= kEditArrows;
    } else if (HasPrefix(text, at, "ARTN")) {
      entryFlags |= kEditReturns;
    } else if (HasPrefix(text, at, "CODE")) {
      entryFlags |= 0x9C;
    } else if (HasPrefix(text, at, "FLOP")) {
      entryFlags |= kEditAutoGrow;
    } else if (HasPrefix(text, at, "IDEN")) {
      entryFlags |= 0x98;
    } else if (HasPrefix(text, at, "LEN=")) {
      size_t end = next;
      int64_t limit = 0;
      while (end < close && text[end] >= '0' && text[end] <= '9') {
        // Capped at every digit, so a long row of digits cannot overflow the 64-bit product.
        limit = std::min<int64_t>(limit * 10 + (text[end] - '0'), std::numeric_limits<int32_t>::max());
        ++end;
      }
      lengthLimit = int32_t(limit);
      next = end + 4;  // the scan passes over four characters after the digits
    } else if (HasPrefix(text, at, "PASS")) {
      secure = 1;
    } else if (HasPrefix(text, at, "SBAR")) {
      *sbar = 1;
    } else if (HasPrefix(text, at, "TIME")) {
      entryFlags |= kEditDelayed;
    } else if (HasPrefix(text, at, "VALI")) {
      // Reads the four characters after the word and skips what is not a digit: "VALI0012" gives
      // 12. Four digits make 9999 at most, which fits int16_t.
      int16_t number = 0;
      for (size_t i = next; i < next + 4 && i < close; ++i)
        if (text[i] >= '0' && text[i] <= '9') number = int16_t(number * 10 + (text[i] - '0'));
      validationList = number;
      next += 4;
    }
    at = next;
  }
  text.erase(0, close + 1);
}

void CXEditText::IXEditText(CView* encl, CBureaucrat* sup, const tTemplate& entry, int16_t item) {
  multiLine = 0;
  uint8_t sbar = 0;
  lengthLimit = 255;
  std::string text(reinterpret_cast<const char*>(entry.text + 1), entry.text[0]);
  uint32_t keywordFlags = 0;
  // ScanKeywords writes into entryFlags, so an empty set is swapped in to gather the keyword bits
  // alone. The second swap brings the field's own flags back; the two are merged further down.
  std::swap(keywordFlags, entryFlags);
  ScanKeywords(text, &sbar);
  std::swap(keywordFlags, entryFlags);
  scrollBar = sbar;
  textView = (multiLine || sbar) ? 1 : 0;
  itemNumber = item;
  fontSize = float(entry.fontSize);
  const LongRect& r = entry.rect;
  IPanorama(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
            entry.hSizing, entry.vSizing);
  active = 0;  // built inactive: only the current field is active
  alignment = char(entry.alignment);
  // A template size of 0 becomes 11 here, while the native control is handed the 0 itself.
  SetFontSpec(gSystemFontName, entry.style, float(entry.fontSize ? entry.fontSize : 11));
  if (auto* native = NativeText()) {
    native->fontSize = entry.fontSize;
    if (!textView) {
      native->tabularDigits = true;
      int16_t a = entry.alignment;
      // 'R', 'D' and -1 align right, 'C' and 1 centre, and any other value aligns left.
      native->xalign = (a == 'R' || a == 'D' || a == -1) ? 1 : (a == 'C' || a == 1) ? 0.5 : 0;
    }
    native->AppearanceChanged();
  }
  SetScales(1, GetHeight());
  fieldType = entry.fieldType;
  // Numbers and dates get 64 bytes whatever LEN= said; other types keep the keyword's limit, or
  // the 255 set at the start.
  int32_t keywordLimit = lengthLimit;
  switch (fieldType) {
    case 2:
    case 3:
      formatNumber = FormatOfTemplate(entry.formatNumber);
      lengthLimit = 64;
      break;
    case 4:
      formatNumber = 0;
      lengthLimit = 64;
      break;
    default:
      formatNumber = -1;
      lengthLimit = keywordLimit;
      break;
  }
  minimum = -99999999999.99;
  maximum = 99999999999.99;
  if (height < 26) entryFlags |= kEditAutoGrow;
  entryFlags |= keywordFlags;
  // Return is typed plainly when the setting hook is absent or answers 0. Otherwise a field with
  // kEditReturns alone takes a Return only with the Option key, as DoKeyDown tests.
  if ((entryFlags & kEditReturns) &&
      (!gEditTextHooks.returnKeySetting || gEditTextHooks.returnKeySetting() == 0))
    entryFlags |= kEditPlainReturn;
  SetTextPtr(text.data(), text.size());
  // A number field without template text starts at 0 instead of empty.
  if ((fieldType == 2 || fieldType == 3) && text.empty()) SetFloat(0);
  AdjustBounds();
  if (entry.flags & kItemFlagEnabled)
    Enable();
  else
    Disable();
  if (!(entry.flags & kItemFlagVisible)) Hide();
  if (secure) SetPasswordHiding(true);
  readOnlyBeeps = 0;
  wantsFocus = kFocusText;
  // The history starts with the finished starting text as its one entry, so it is filled only
  // after the text has been set.
  history_.assign(1, Snapshot{GetString(), 0, 0});
  undoAt_ = 0;
  if (auto* native = NativeText()) native->editable = Editable();
}

platform::NativeView* CXEditText::MakeNativeView(const platform::NRect& rect) {
  // The native control reaches one unit beyond the field at the top and at the bottom, hence y - 1
  // and height + 2.
  platform::NRect taller{rect.x, rect.y - 1, rect.width, rect.height + 2};
  auto* native = new platform::NativeTextControl(taller, textView != 0);
  native->tag = itemNumber;
  native->verticalScroller = scrollBar != 0;
  native->bordered = !framed;
  return native;
}

platform::ViewClient* CXEditText::MakeViewBridge() {
  auto* native = NativeText();
  auto* bridge = textView ? static_cast<QSNSTextBridge*>(new QSNSTextView(this))
                          : static_cast<QSNSTextBridge*>(new QSNSTextField(this));
  if (native) native->delegate = bridge;
  return bridge;
}

platform::NativeTextControl* CXEditText::NativeText() const {
  return dynamic_cast<platform::NativeTextControl*>(nativeView);
}

void CXEditText::Dispose() {
  CloseAutoCompletion();
  entryFlags &= ~kEditAutoGrow;
  // Deactivate is called directly and not through Exit: a field being disposed of sends no leaving
  // message and is not range checked.
  if (gEditText == this) Deactivate();
  if (gEditText == this) gEditText = nullptr;
  coachTip.clear();
  // The bridge from MakeViewBridge is detached before the base Dispose, so the native control no
  // longer holds it as delegate while the field is taken down.
  if (auto* native = NativeText()) native->delegate = nullptr;
  CPanorama::Dispose();
}

void UseAsWindowLog(CXEditText* field) {
  if (!field) return;
  field->SetMode(0x4220);  // read-only, disabled, returns kept
  field->wantsFocus = kFocusNone;
  if (gEditText == field) field->Deactivate();
  if (gEditText == field) gEditText = nullptr;
}

void CXEditText::SetMode(uint32_t flags) {
  // These three bits are the field's state and not part of a mode: they carry over from before,
  // and the same bits in the argument do not reach entryFlags.
  uint32_t kept = entryFlags & (kEditPending | kEditModified | kEditAutoGrow);
  entryFlags = (flags & ~(kEditPending | kEditModified | kEditAutoGrow)) | kept;
  if ((flags & kEditReturns) &&
      (!gEditTextHooks.returnKeySetting || gEditTextHooks.returnKeySetting() == 0))
    entryFlags |= kEditPlainReturn;
  changed = (flags & kEditModified) != 0;
  // A read-only form wins over the requested mode.
  if (auto* form = dynamic_cast<CForm*>(supervisor); form && form->readOnly)
    entryFlags |= kEditReadOnly;
  if ((flags & kEditAutoGrow) && framed) SetFramedFill();
  if (auto* native = NativeText()) {
    native->editable = Editable();
    native->drillDown = (entryFlags & kEditDrillDown) != 0;
    native->AppearanceChanged();
  }
}

void CXEditText::SetLengthLimit(int32_t limit, bool) { lengthLimit = limit; }

void CXEditText::SetNumBounds(double low, double high) {
  minimum = low;
  maximum = high;
  // The present number is checked at once, so narrower bounds can raise the alert and replace the
  // value right here.
  RangeCheck();
}

bool CXEditText::SameWindowAs(CView* other) {
  return other && other->GetEnclosingWindow() == GetEnclosingWindow();
}

bool CXEditText::HoldsValidValue() {
  // Only type 4 can hold an invalid text: it must be empty or give a date other than 0.
  if (fieldType != 4) return true;
  return GetString().empty() || GetDate() != 0;
}

const char* CXEditText::Description() {
  // The result lives in one static buffer, so it must be used or copied before the next call; a
  // long text is cut to fit.
  static char buffer[300];
  std::snprintf(buffer, sizeof buffer, "CXEditText %x = '%s'",
                unsigned(reinterpret_cast<uintptr_t>(this)), GetString().c_str());
  return buffer;
}

// ---- entering and leaving ----

void CXEditText::SendToForm(int32_t bits) {
  // The item number fills the low 16 bits. Without the uint16_t cast a negative number would
  // spread its sign: -1 would set all 32 bits and swamp the message, where now it gives 0xFFFF.
  if (supervisor) supervisor->DoCommand(bits | int32_t(uint16_t(itemNumber)));
}

bool CXEditText::Enter() {
  refusedKeys = 0;
  CBureaucrat* gopher = GetGopher();
  auto* current = dynamic_cast<CXEditText*>(gEditText);
  // With no current edit field, the gopher is asked to step down. Otherwise a current field in the
  // same window has to leave, and its refusal stops the entry; one in another window is not asked
  // here.
  if (gopher && gopher != this && !gEditText) {
    gopher->UnbecomeGopher();
  } else if (current && current != this && SameWindowAs(current)) {
    if (!current->Exit()) return false;
  }
  // Tested only after the old field has left, so the supervisor takes the keyboard and no edit
  // field is left with it.
  if (!IsEnabled()) {
    if (supervisor) supervisor->BecomeGopher();
    return false;
  }
  Prepare();
  Activate();
  BecomeGopher();
  // Entered by a click as by navigation: the form's keyboard target is this field.
  if (auto* form = dynamic_cast<CForm*>(supervisor); form && form->FindItemID(this))
    form->target = this;
  SendToForm(kFieldEntered);
  insertionPointChanged = true;
  // Handlers of the entered message may have moved to another field, so the answer is taken from
  // gEditText.
  return gEditText == this;
}

void CXEditText::EnterField() {
  if (gEditText != this) Enter();
}

bool CXEditText::Exit() {
  // The messages sent below can lead back here; the nested call reports success and does nothing.
  // The Clear guard resets the flag on every way out.
  if (exiting) return true;
  exiting = 1;
  struct Clear {
    uint8_t* flag;
    ~Clear() {
      if (flag) *flag = 0;
    }
  } clear{&exiting};
  std::string text = GetString();
  // A selected match completes the text unless it is empty or ends in '@'. The match is fetched
  // before the completion closes, and the text is read again because the steps below work on the
  // local copy.
  if (MCompletionMatcher* matcher = MatcherOf(this); matcher && !text.empty() && text.back() != '@') {
    std::string match = matcher->GetSelectedMatch();
    CloseAutoCompletion();
    if (!match.empty()) {
      SetTextPtr(match.data(), match.size());
      InitiateTimeout();
      text = GetString();
    }
  }
  // Without a privilege hook formulas are allowed. A '=' text that does not qualify is treated as
  // ordinary text and cut to the length limit.
  bool expression = !text.empty() && text[0] == '=' && !(entryFlags & kEditNoExpression) &&
                    (!gEditTextHooks.allowed || gEditTextHooks.allowed(kExpressionPrivilege));
  if (expression) {
    // A formula that fails keeps the user in the field with its text selected. A successful one is
    // marked pending, so that the block below sends its result to the form.
    if (!EvaluateExpression()) {
      SelectAll();
      return false;
    }
    entryFlags |= kEditPending | kEditModified;
    changed = 1;
  } else if (lengthLimit >= 0 && text.size() > size_t(lengthLimit)) {
    size_t cut = CutLength(text, size_t(lengthLimit));
    SetTextPtr(text.data(), cut);
  }
  if (entryFlags & kEditPending) {
    // Cleared before sending, so a Flush or Dawdle during the message does not send the same
    // change again.
    entryFlags &= ~kEditPending;
    SendToForm(kItemMessage);
  }
  Prepare();
  Reformat();
  if (!RangeCheck()) {
    ConsoleOutput("[ERROR] failed range check");
    // The form may have heard of the refused number already: it hears of the one put back.
    SendToForm(kItemMessage);
    if (textView || gEditText == this) SelectAll();
    return false;
  }
  exitStatus = true;
  {
    // The leaving command's handlers may still use the field: nothing is released meanwhile.
    // A helper script may close the window from them, the field with it.
    CWindow* window = GetEnclosingWindow();
    auto* form = window ? dynamic_cast<CForm*>(window->GetSupervisor()) : nullptr;
    if (form) DetectDisposal(form);
    // The former setting is saved and put back, so an outer deferral outlives this one.
    bool deferred = CAutoReleaseChore::deferAutorelease;
    CAutoReleaseChore::deferAutorelease = true;
    SendToForm(kFieldLeaving);
    CAutoReleaseChore::deferAutorelease = deferred;
    // With the form gone, even the guard must not write to the field's flag.
    if (form && Disposed(form)) {
      clear.flag = nullptr;  // gone with its window
      return false;
    }
  }
  Prepare();
  // A handler refused the leaving: the field stays current and keeps its modified mark.
  if (!exitStatus) {
    Prepare();
    return false;
  }
  entryFlags &= ~kEditModified;
  changed = 0;
  Deactivate();
  RemoveAllObserving();
  Refresh();
  SaveUndoInfo(0);
  return true;
}

void CXEditText::Activate() {
  CView::Activate();
  Prepare();
  freshEntry = GetTextLength() == 0;
  if (gEditText && GetGopher() == gEditText) SetGopher(nullptr);
  // Has to come before BecomeGopher, which calls Activate for a field that is not yet gEditText;
  // in the other order the two would call each other without end.
  gEditText = this;
  BecomeGopher();
  gSleepTime = 0;
  AdjustBounds();
}

void CXEditText::Deactivate() {
  CView::Deactivate();
  Prepare();
  if (gEditText == this) {
    // gEditText is cleared first and the base version is called by name, so deactivating does not
    // start Exit.
    gEditText = nullptr;
    if (multiLine) RemoveFocusBorder();
    if (GetGopher() == this) CBureaucrat::UnbecomeGopher();
  }
  AdjustBounds();
}

bool CXEditText::BecomeGopher() {
  // A disabled or hidden field refuses. One that is not current goes round through Activate, which
  // sets gEditText and calls back here for the lower half; the answer is then read from the
  // gopher.
  if (!IsEnabled() || !visible) return false;
  if (gEditText != this) {
    Activate();
    return GetGopher() == this;
  }
  if (!CPane::BecomeGopher()) return false;
  if (multiLine) AddFocusBorder();
  gEditText = this;
  return true;
}

void CXEditText::UnbecomeGopher() {
  if (!gEditText) {
    CBureaucrat::UnbecomeGopher();
    return;
  }
  // After a refusal the field keeps the keyboard. Exit also answers false when the field went with
  // its window, so nothing of it may be touched past this point.
  if (gEditText == this && !Exit()) return;
  SetGopher(supervisor);
  gEditText = nullptr;
}

void CXEditText::Dawdle(int32_t&) {
  Prepare();
  // The wait counts from the last change, so steady typing keeps putting the message off until
  // there is a pause of kTypingTimeout ticks.
  if ((entryFlags & kEditPending) && TestWaitedTicks(lastChange, kTypingTimeout)) {
    entryFlags &= ~kEditPending;
    SendToForm(kItemMessage);
  }
}

void CXEditText::ProcessPendingTimeout() { Flush(); }

void CXEditText::Flush() {
  // Sends a waiting change without the pause. DoKeyDown calls it before passing on Enter, Tab or
  // Return, so the form knows the text before it acts on the key.
  if (!(entryFlags & kEditPending)) return;
  entryFlags &= ~kEditPending;
  SendToForm(kItemMessage);
}

void CXEditText::Notify(const char* message) {
  CXStaticText::Notify(message);
  changed = 1;
  InitiateTimeout();
}

void CXEditText::InitiateTimeout() {
  std::string text = GetString();
  if (text.size() <= 1) freshEntry = 1;
  AdjustBounds();
  entryFlags |= kEditModified;
  changed = 1;
  PushHistory();
  // A half-typed formula is not reported: the form hears of the result once Exit has evaluated it.
  if (!text.empty() && text[0] == '=' && !(entryFlags & kEditNoExpression)) {
    lastChange = GetCurrentTicks();
    return;
  }
  if (text.size() > 255) text.resize(255);
  // Catches a last '@' that is already in the text. The supervisor gets a made-up Tab event with
  // no modifiers, and the item message is not sent.
  if ((entryFlags & kEditAtTabs) && !text.empty() && text.back() == '@') {
    CloseAutoCompletion();
    auto event = std::make_shared<platform::InputEvent>();
    event->type = platform::kKeyDown;
    event->characters = "\t";
    CMachineEvent tab;
    tab.SetMacEvent(event);
    tab.modifiers = 0;
    if (supervisor) supervisor->DoKeyDown(kTabChar, &tab);
    return;
  }
  // A '-' that reached the text past the keys (a paste) takes the account as the key does.
  if (!text.empty() && text.back() == '-' && TakeAccountMatch()) return;
  lastChange = GetCurrentTicks();
  if (!(entryFlags & kEditDelayed))
    SendToForm(kItemMessage);  // the form may close: nothing of the field is used after
  else
    entryFlags |= kEditPending;
}

// ---- expressions, the range check, display formats ----

bool CXEditText::EvaluateExpression() {
  std::string text = GetString();
  if (text.size() > 255) text.resize(CutLength(text, 255));
  CParser& parser = ConversionParser();
  tValue result;
  // The '=' is skipped: "=2+3" is parsed as "2+3". The result is released with KillOperand on the
  // failing path as well as on the good one.
  parser.Parse(text.c_str() + 1, &result, gNameTable);
  if (result.kind == VERROR) {
    KillOperand(&result);
    platform::Beep();
    char message[1000];
    std::snprintf(message, sizeof message, "error parsing expression in field: %s", text.c_str());
    ConsoleOutput("[ERROR] %s ", message);
    return false;
  }
  char buffer[1020];
  // Format 9 is in force for this one conversion and is set to 1 right after it.
  NumberFormatter().DefaultFormat(9);
  parser.ValueToText(&result, buffer, sizeof buffer);
  NumberFormatter().DefaultFormat(1);
  KillOperand(&result);
  std::string value = buffer;
  if (lengthLimit >= 0) value.resize(CutLength(value, size_t(lengthLimit)));
  // The result must obey the field's character rules: a negative one is refused under
  // kEditNoMinus. CheckScrap may also rewrite the value, so it runs before the text is stored.
  if (!CheckScrap(value)) {
    StdAlert(2, 119);
    return false;
  }
  SetTextPtr(value.data(), value.size());
  return true;
}

double CXEditText::ReadValue() {
  std::string text = GetString();
  // A formula not yet evaluated counts as 0 instead of being read as a number.
  if (!text.empty() && text[0] == '=') return 0;
  return ReadNumber(text, ReadingFormat());
}

bool CXEditText::RangeCheck() {
  if (fieldType != 2 && fieldType != 3) return true;
  double value = ReadValue();
  double low = minimum, high = maximum;
  // The tolerance absorbs rounding: 0.1 + 0.2 lies about 5.6e-17 above 0.3 and still passes a
  // maximum of 0.3.
  bool inside = low - 1e-10 <= value && value <= high + 1e-10;
  // Beyond what the field can hold its value would read back wrapped or as 0.
  if (fieldType == 2 && (value < double(INT32_MIN) || value > double(INT32_MAX))) {
    inside = false;
    // Narrowed so that the alert names limits the field can hold: with the default bounds
    // 3000000000 is refused and the upper limit shown is 2147483647.
    low = std::max(low, double(INT32_MIN));
    high = std::min(high, double(INT32_MAX));
  }
  // Uses >= for the second limit because larger texts read as exactly that amount, so it cannot be
  // told from one that was cut down.
  if (fieldType == 3 && (std::fabs(value) > kEditNumberLimit || std::fabs(value) >= kClampedAmount))
    inside = false;
  if (inside) return true;
  // The alert shows the bounds in the field's own format, so a number field must have one.
  if (formatNumber < 0) QS_FAIL("no format");
  Str255 lowText, highText;
  const unsigned char kMinusInfinity[] = {3, '-', 0xC2, 0xA1};
  const unsigned char kInfinity[] = {2, 0xC2, 0xA1};
  if (std::isinf(low) && low < 0)
    std::memcpy(lowText, kMinusInfinity, sizeof kMinusInfinity);
  else
    NumberFormatter().FmtFtoP(formatNumber, low, lowText);
  if (std::isinf(high) && high > 0)
    std::memcpy(highText, kInfinity, sizeof kInfinity);
  else
    NumberFormatter().FmtFtoP(formatNumber, high, highText);
  const unsigned char empty[1] = {0};
  ParamText(lowText, highText, empty, empty);
  StdAlert(2, 9);
  // The refused number gives way to 0 if the range includes it, else to the lower bound: -10 to 10
  // puts back 0, and 5 to 10 puts back 5.
  SetFloat(low <= 0 && 0 <= high ? 0 : low);
  return false;
}

void CXEditText::Reformat() {
  // Redisplaying is not an edit: both marks are saved here and restored at the end, whatever the
  // base Reformat does to them.
  uint32_t flags = entryFlags & kEditModified;
  uint8_t wasChanged = changed;
  // A number the field cannot hold stays as typed, for the range check to refuse.
  double value = (fieldType == 2 || fieldType == 3) ? ReadValue() : 0;
  // These limits must agree with RangeCheck's, because Exit reformats before it checks.
  bool holdable = fieldType == 2 ? (value >= double(INT32_MIN) && value <= double(INT32_MAX))
                                 : std::fabs(value) <= kEditNumberLimit && std::fabs(value) < kClampedAmount;
  if (fieldType != 2 && fieldType != 3) holdable = true;
  if (holdable) CXStaticText::Reformat();
  entryFlags = (entryFlags & ~kEditModified) | flags;
  changed = wasChanged;
}

// ---- keys ----

void CXEditText::PassToForm(int key, CMachineEvent* event) {
  // True only while the supervisor handles a Tab, so code reached from there can tell how it was
  // called.
  gTabbed = key == kTabChar;
  if (supervisor) supervisor->DoKeyDown(key, event);
  gTabbed = false;
}

void CXEditText::CountRefusedKey() {
  platform::Beep();
  // Enter sets the count to 0; the tip appears with the fifth refused key and with each one after
  // it.
  if (++refusedKeys >= 5 && gFormHooks.displayCoachTip)
    gFormHooks.displayCoachTip(this, kMaxCharsTip);
}

void CXEditText::StepDate(int32_t days, int32_t months) {
  // An empty or unreadable date gives 0 and is left alone. Days are added as 86400 seconds each,
  // while months go through the calendar parts because their lengths differ.
  int32_t date = GetDate();
  if (date == 0) return;
  if (months) {
    date = int32_t(MakeDate(DayOf(tDate(date)), int16_t(MonthOf(tDate(date)) + months),
                            YearOf(tDate(date))));
  } else {
    date += days * 86400;
  }
  SetDate(date);
}

void CXEditText::DoAutoKey(char key, CMachineEvent* event) {
  bool command = event && event->ModifierKeyWasDown(cmdKey);
  // A held Command shortcut does not repeat, except with the up and down arrows.
  if (command && key != kUpArrowChar && key != kDownArrowChar) return;
  DoKeyDown(static_cast<unsigned char>(key), event);
}

void CXEditText::DoKeyDown(int key, CMachineEvent* event) {
  gLastKeyWasDelete = false;
  int code = event ? event->GetSpecialKeyCode() & 0xFF : 0;
  if (code == kHomeKeyCode || code == kPageUpKeyCode || code == kEndKeyCode ||
      code == kPageDownKeyCode) {
    PassToForm(key, event);
    return;
  }
  if (code == platform::kClearKeyCode) {
    gLastKeyWasDelete = true;
    if (gEditText == this || framed) {
      // With a selection the key becomes command 21; without one it goes on to the form.
      if (CharsSelected() > 0) {
        DoCommand(21);
        return;
      }
    } else {
      ConsoleOutput("[ERROR] fixme getselect for inactive field");
    }
    PassToForm(key, event);
    return;
  }
  Prepare();
  bool command = event && event->ModifierKeyWasDown(cmdKey);
  bool control = event && event->ModifierKeyWasDown(controlKey);
  bool option = event && event->ModifierKeyWasDown(optionKey);
  // Command keys, and Control with 1 to 9, belong to the form. The exception is a date field,
  // where Command with the left or right arrow steps one day back or forward.
  if (command || (control && key >= '1' && key <= '9')) {
    if (fieldType == 4 && command && (key == kLeftArrowChar || key == kRightArrowChar)) {
      StepDate(key == kLeftArrowChar ? -1 : 1, 0);
      InitiateTimeout();
    } else if (supervisor) {
      supervisor->DoKeyDown(key, event);
    }
    return;
  }
  unsigned char low = static_cast<unsigned char>(key & 0xFF);
  // passThrough holds its length in byte 0 and its keys from byte 1, so the loop includes the
  // index equal to the length.
  if (passThrough && low) {
    for (int i = 1; i <= passThrough[0]; ++i)
      if (passThrough[i] == low) {
        PassToForm(key, event);
        return;
      }
  }
  bool asCharacter = false;
  switch (key) {
    case kEnterChar:
    case kTabChar:
      Flush();
      PassToForm(key, event);
      return;
    case kReturnChar:
      // A field that cannot be typed into (a window's log) keeps no Return: the form's
      // default button has it.
      if (Editable() && ((entryFlags & kEditPlainReturn) || ((entryFlags & kEditReturns) && option))) {
        asCharacter = true;
        break;
      }
      Flush();
      PassToForm(key, event);
      return;
    case kEscapeChar:
      PassToForm(key, event);
      return;
    case kUpArrowChar:
    case kDownArrowChar:
      // The completion gets the arrow first and may use it up. After that the arrow stays in the
      // field only with kEditArrows; otherwise the form has it.
      if (MCompletionMatcher* matcher = MatcherOf(this); matcher && !TypingExpression() &&
                                                        matcher->DoKey(char(key)))
        return;
      if (!(entryFlags & kEditArrows)) {
        PassToForm(key, event);
        return;
      }
      break;
    case '-':
      // An accepted match brings its own '-', so the key is used up. Failing that, a showing list
      // closes and the '-' is typed as usual.
      if (!TypingExpression() && TakeAccountMatch()) return;
      if (MatcherOf(this) && MatcherOf(this)->IsShowing()) CloseAutoCompletion();
      asCharacter = true;
      break;
    case '@':
      if (entryFlags & kEditAtTabs) {
        CloseAutoCompletion();
        // The form sees the key as a Tab, although the event passed along is still that of the
        // '@'.
        PassToForm(kTabChar, event);
        return;
      }
      asCharacter = true;
      break;
    default:
      // Arrows and control characters add no text, so they are spared the length test that
      // follows.
      asCharacter = low >= 32 || key >= 256;
      break;
  }
  if (asCharacter) {
    int32_t start = 0, end = 0;
    GetSelect(start, end);
    std::string text = GetString();
    size_t selected = SelectedBytes();
    // Selected bytes will be replaced and do not count: with a limit of 10, a text of 10 and 3
    // selected, 7 is below 10 and the key goes on. min keeps the unsigned subtraction from
    // wrapping; a negative limit means none.
    if (lengthLimit >= 0 && text.size() - std::min(selected, text.size()) >= size_t(lengthLimit)) {
      CountRefusedKey();
      return;
    }
  }
  // The character rules.
  bool accept = true;
  // Codes 8, 11, 12 and 28 to 31 pass under any flags, line ends need kEditReturns, and the other
  // control characters are refused.
  if (low == 8 || low == 11 || low == 12 || (low >= 28 && low <= 31)) {
    accept = true;
  } else if (low == 10 || low == 13) {
    accept = (entryFlags & kEditReturns) != 0;
  } else if (low < 32) {
    accept = false;
  } else if ((low == '@' && (entryFlags & kEditNoAt)) || (low == '-' && (entryFlags & kEditNoMinus)) ||
             ((IsQuoteChar(low) || low == ';') && (entryFlags & kEditNoQuotes))) {
    accept = false;
  } else if (low == ' ' && (entryFlags & kEditNoLeadingSpace)) {
    int32_t start = 0, end = 0;
    GetSelect(start, end);
    // Only a space that would land at the very start is refused; spaces further in pass.
    accept = start != 0;
  }
  if (!accept) {
    platform::Beep();
    return;
  }
  bool arrow = low >= 28 && low <= 31;
  bool readOnly = (entryFlags & kEditReadOnly) != 0;
  // Cleared before the native control gets the key, so that the last line of this method can tell
  // whether this key changed the text.
  keyChangedText_ = false;
  // While this is set, CheckProposedText only beeps at a text that is too long; otherwise it
  // counts a refused key.
  inKey_ = true;
  if (auto* native = NativeText()) {
    platform::InputEvent typed;
    if (event && event->event) typed = *event->event;
    // Without a usable key-down event one is built from the low byte; an arrow also needs its key
    // code, as its character alone does not name it to the native control.
    if (typed.characters.empty() || typed.type != platform::kKeyDown) {
      typed.type = platform::kKeyDown;
      typed.characters = std::string(1, char(low));
      if (arrow)
        typed.keyCode = low == kLeftArrowChar ? platform::kLeftArrowKeyCode
                        : low == kRightArrowChar ? platform::kRightArrowKeyCode
                        : low == kUpArrowChar ? platform::kUpArrowKeyCode
                                              : platform::kDownArrowKeyCode;
    }
    if (low == 13 || low == 10) typed.characters = "\n";
    if (low == 8) typed.characters = "\b";
    native->UserKey(typed);
  }
  inKey_ = false;
  if (insertionPointChanged) SaveUndoInfo(17);
  // Arrows stay free in a read-only field. Any other key beeps, and from the fourth one on the
  // alert appears as well.
  if (readOnly && !arrow) {
    platform::Beep();
    if (++readOnlyBeeps >= 4) StdAlert(2, 216);
    Prepare();
  }
  if (low == 8 && !readOnly) gLastKeyWasDelete = true;
  AdjustBounds();
  ScrollToSelection();
  // Comes last because it may send the message that closes the form, and the field with it.
  if (!arrow && !readOnly && keyChangedText_) InitiateTimeout();
}

// Judges the whole text a change would produce: refused, taken as it is, or replaced by the
// rewritten one, which is filled only for kReplace. The length is tested before filtering, so
// characters that would be dropped still count.
platform::TextVerdict CXEditText::CheckProposedText(const std::string& proposed,
                                                    std::string& rewritten) {
  if (lengthLimit >= 0 && proposed.size() > size_t(lengthLimit)) {
    if (inKey_)
      platform::Beep();
    else
      CountRefusedKey();  // typed straight into the native editor
    return platform::TextVerdict::kRefuse;
  }
  if (!Editable()) {
    if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(kNotModifiableTip, 0);
    return platform::TextVerdict::kRefuse;
  }
  std::string text = proposed;
  uint32_t filters = entryFlags & (kEditUpperCase | kEditSpaceToUnderscore | kEditReturns |
                                   kEditNoAt | kEditNoMinus);
  // A text view whose only filter among these is kEditReturns skips the character removal, so its
  // tabs stay. Type 1 keeps full-width digits as typed.
  if (textView && filters == kEditReturns) {
    if (fieldType != 1) text = NarrowDigits(text);
  } else {
    RemoveChars(text, [](unsigned char c) { return c == '\t'; });
    if (entryFlags & kEditSpaceToUnderscore) std::replace(text.begin(), text.end(), ' ', '_');
    if (entryFlags & kEditNoAt) RemoveChars(text, [](unsigned char c) { return c == '@'; });
    if (entryFlags & kEditNoQuotes) RemoveChars(text, IsQuoteChar);
    if (entryFlags & kEditNoMinus) RemoveChars(text, [](unsigned char c) { return c == '-'; });
    if (!(entryFlags & kEditReturns)) RemoveChars(text, [](unsigned char c) { return c == '\n'; });
    if (entryFlags & kEditUpperCase) text = UpperUTF8(text);
    if (!textView && fieldType != 1) text = NarrowDigits(text);
  }
  if (text == proposed) return platform::TextVerdict::kTake;
  rewritten = text;
  return platform::TextVerdict::kReplace;
}

// Where CheckProposedText drops a forbidden character, this refuses the whole text. It works in
// place, so the text may be partly changed even when the answer is false.
bool CXEditText::CheckScrap(std::string& text) {
  bool returns = (entryFlags & kEditReturns) != 0;
  for (char& ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // c is updated along with ch so that the later tests see the new character: under
    // kEditSpaceToUnderscore a tab turns into a space and then into '_'.
    if (c == '\t' || (c == '\r' && !returns)) ch = ' ', c = ' ';
    if (c == ' ' && (entryFlags & kEditSpaceToUnderscore)) ch = '_', c = '_';
    bool refused = (c == '\n' && !returns) ||
                   (c < 32 && !(returns && (c == '\r' || c == '\n'))) ||
                   (c == '@' && (entryFlags & kEditNoAt)) ||
                   (c == '-' && (entryFlags & kEditNoMinus)) ||
                   ((IsQuoteChar(c) || c == ';') && (entryFlags & kEditNoQuotes));
    if (refused) return false;
  }
  if (entryFlags & kEditUpperCase) {
    Str255 upper;
    CopyCtoPstr(text.c_str(), upper, 255);
    UpperStringUTF8(upper);
    text = PToStd(upper);
  }
  // For a text of nothing but spaces the search gives npos, so the full size is erased and the
  // text ends up empty.
  if (entryFlags & kEditNoLeadingSpace) text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  return true;
}

// ---- completion ----

bool CXEditText::TypingExpression() {
  // Goes by the text and kEditNoExpression alone; Exit also asks the privilege hook before it
  // evaluates.
  std::string text = GetString();
  return !text.empty() && text[0] == '=' && !(entryFlags & kEditNoExpression);
}

bool CXEditText::TakeAccountMatch() {
  MCompletionMatcher* matcher = MatcherOf(this);
  // Works only while the list is showing in account mode. With "4000" selected the text becomes
  // "4000-". True means that the '-' is used up and the form has been told, so callers return at
  // once.
  if (!matcher || !matcher->InAccountMode() || !matcher->IsShowing()) return false;
  std::string match = matcher->GetSelectedMatch();
  if (match.empty()) return false;
  match += '-';
  CloseAutoCompletion();
  SetTextPtr(match.data(), match.size());
  // Puts the insertion point after the '-', so typing goes on there; the position is capped at
  // 32767.
  int32_t end = int32_t(std::min<size_t>(GetTextLength(), 32767));
  SetSelect(end, end);
  entryFlags |= kEditModified;
  changed = 1;
  PushHistory();
  lastChange = GetCurrentTicks();
  // The form is told at once even in a field with kEditDelayed, and clearing the mark keeps Dawdle
  // from reporting the same change again.
  entryFlags &= ~kEditPending;
  SendToForm(kItemMessage);
  return true;
}
