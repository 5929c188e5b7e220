// The edit field's text and selection (the native view holds them: line feeds there,
// carriage returns for the program, lengths in UTF-8 bytes), the Edit commands with the
// field's own undo history, menu enabling, growing with the text, date stepping,
// password hiding, and showing, enabling and resizing the field.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/views/paneborder.h"
#include "framework/bridges/textbridges.h"
#include "framework/forms/xborder.h"
#include "framework/forms/xedittext.h"

#include "framework/forms/fontdialog.h"

#include "framework/forms/completion.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "platform/nativetext.h"

namespace {

// The height of the text wrapped at the width.
double WrappedHeight(MCanvas& canvas, std::string_view text, double width) {
  LongRect measured{0, 0, 0, int32_t(width) + 4};  // the canvas takes 2-point margins off
  canvas.SizeText(text.data(), int32_t(text.size()), &measured, 'L');
  return measured.bottom;
}

// Logged when the selection is asked of a field that is neither current nor framed. GetSelect and
// SelectedBytes then answer as if nothing were selected.
const char kInactiveSelection[] = "[ERROR] fixme getselect for inactive field";
// DoCommand takes kUndo to kClear as one unbroken range, so these numbers must stay adjacent, and
// a command put between them needs a case of its own in its switch.
constexpr int32_t kUndo = 16, kRedo = 17, kCut = 18, kCopy = 19, kPaste = 20, kClear = 21;
constexpr int32_t kSelectAll = 3006, kFindAgain = 3028;
// Edit > Emoji & Symbols: the toolkit's chooser, typing into the current field.
constexpr int32_t kCharacterChooser = 24;
constexpr OSType kUTF8Text = MakeFourCC("utxt");

void Replace(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

}  // namespace

// Characters are counted first and then turned into byte offsets, so a character of several bytes
// is not split. With "héllo", first 2 and last 3, the offsets are 1 and 4 and the answer is "él",
// three bytes long.
std::string UTF8AwareSubstring(const char* text, size_t length, int32_t first, int32_t last) {
  if (!text || first < 1 || last < first) return {};
  std::string source(text, length);
  size_t count = platform::NativeTextControl::CharacterCount(source, source.size());
  // A last beyond the text is brought back to its end. If first lies beyond the end as well, last
  // is now the smaller one and the next test answers an empty string.
  last = int32_t(std::min<size_t>(size_t(last), count));
  if (last < first) return {};
  size_t from = platform::NativeTextControl::ByteOffset(source, size_t(first - 1));
  size_t to = platform::NativeTextControl::ByteOffset(source, size_t(last));
  return source.substr(from, to - from);
}

// ---- reading ----

std::string CXEditText::ProgramText(const std::string& native) const {
  // Works on a copy, so the native text keeps its line feeds. Without kEditReturns the line feeds
  // pass through unchanged, and callers that look for '\r' find none made here.
  std::string text = native;
  if (entryFlags & kEditReturns) Replace(text, '\n', '\r');
  return text;
}

// Counts the whole native text in bytes, before the cut to lengthLimit that GetString makes, so it
// can exceed the size of the string GetString answers.
size_t CXEditText::GetTextLength() {
  auto* native = NativeText();
  return native ? native->Text().size() : 0;
}

// Counts UTF-16 units: continuation bytes add nothing, and a lead byte from 0xF0 up adds two. The
// text "aé😀" takes 7 bytes and counts 1 + 1 + 2 = 4.
size_t CXEditText::GetRawTextLength() {
  auto* native = NativeText();
  if (!native) return 0;
  size_t units = 0;
  for (unsigned char c : native->Text())
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;  // beyond the BMP: two units
  return units;
}

// The limit is in bytes, so the cut may fall inside a character. UTF8TruncatePartial lowers the
// length to drop such a remnant before the resize. A negative limit turns the cut off.
std::string CXEditText::GetString() {
  auto* native = NativeText();
  if (!native) return {};
  std::string text = ProgramText(native->Text());
  if (lengthLimit >= 0 && text.size() > size_t(lengthLimit)) {
    uint32_t length = uint32_t(lengthLimit);
    UTF8TruncatePartial(text.data(), length);
    text.resize(length);
  }
  return text;
}

// The size includes the closing zero, so at most size - 1 bytes of text are copied, again without
// a partial character at the end. The answer is true even when there was no buffer to fill.
bool CXEditText::GetCString(char* buffer, size_t size) {
  if (!buffer || size == 0) return true;
  std::string text = GetString();
  uint32_t n = uint32_t(std::min(size - 1, text.size()));
  UTF8TruncatePartial(text.data(), n);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return true;
}

// Reads the native text directly, so lengthLimit is not applied here as it is in GetString. The
// size passed on is held to 255, the most a Pascal length byte can express.
bool CXEditText::GetPString(StringPtr buffer, size_t size) {
  if (!buffer) return true;
  auto* native = NativeText();
  std::string text = native ? ProgramText(native->Text()) : std::string();
  CopyCtoPstr(text.c_str(), buffer, int16_t(std::min<size_t>(size, 255)));
  return true;
}

bool CXEditText::ContainsReturns() { return GetString().find('\r') != std::string::npos; }

// Answers selections of 1 to 30 characters and an empty string for longer ones. GetSelect counts
// from 0 with the end excluded, while UTF8AwareSubstring counts from 1 with both ends included: a
// selection from 2 to 5 asks for characters 3 to 5.
std::string CXEditText::SelectedText() {
  int32_t start = 0, end = 0;
  GetSelect(start, end);
  if (end - start < 1 || end - start > 30) return {};
  std::string text = GetString();
  return UTF8AwareSubstring(text.data(), text.size(), start + 1, end);
}

// ---- writing ----

bool CXEditText::SetTextPtr(const char* bytes, size_t length) {
  auto* native = NativeText();
  if (!native) return false;
  // Null bytes count as empty text, whatever the length says. Carriage returns then become the
  // line feeds the native view holds.
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  Replace(text, '\r', '\n');
  // The flag is up only during the call, so that code reached from SetText can tell the program's
  // text from the user's typing. RestoreHistory does the same.
  settingText_ = true;
  native->SetText(text);
  settingText_ = false;
  // Text the program puts in starts a new history: Undo never brings back what was typed
  // over another value (a record window's previous record).
  history_.assign(1, Snapshot{native->Text(), native->SelectionStart(), native->SelectionEnd()});
  undoAt_ = 0;
  return true;
}

// A null handle empties the field. Unlike SetTextPtr alone, this also marks the field as
// unmodified, since the new text is a starting value and not an entry. The handle is only read and
// remains the caller's.
void CXEditText::SetTextHandle(Handle text) {
  SetTextPtr(text ? reinterpret_cast<const char*>(*text) : "", text ? size_t(GetHandleSize(text)) : 0);
  entryFlags &= ~kEditModified;
  changed = 0;
}

void CXEditText::InsString(ConstStringPtr text, bool) {
  Prepare();
  auto* native = NativeText();
  if (!native || !text) return;
  size_t selected = SelectedBytes();
  // The selection is about to be replaced, so its bytes are taken off the sum. With a limit of 10,
  // 8 bytes present and 3 of them selected, 5 new bytes fit exactly. With 6 the field beeps and
  // keeps its text, as nothing is inserted in part.
  if (lengthLimit >= 0 && GetTextLength() + text[0] - std::min(selected, GetTextLength()) > size_t(lengthLimit)) {
    platform::Beep();
    return;
  }
  std::string insert = PToStd(text);
  Replace(insert, '\r', '\n');
  const std::string& now = native->Text();
  std::string result;
  size_t caret;
  // A current or framed field has a selection to replace. Any other field gets the text at its
  // end, which agrees with SelectedBytes answering 0 for it in the limit check.
  if (framed || gEditText == this) {
    size_t from = platform::NativeTextControl::ByteOffset(now, native->SelectionStart());
    size_t to = platform::NativeTextControl::ByteOffset(now, native->SelectionEnd());
    result = now.substr(0, from) + insert + now.substr(to);
    // Selection positions are in characters, so the inserted text is counted in characters too.
    // The caret is worked out before SetText, while the native view still reports the old
    // selection.
    caret = native->SelectionStart() + platform::NativeTextControl::CharacterCount(insert, insert.size());
  } else {
    result = now + insert;
    caret = platform::NativeTextControl::CharacterCount(result, result.size());
  }
  native->SetText(result);
  native->SetSelection(caret, caret);
}

// Adds at the end without looking at the selection or lengthLimit. In a text view the caret moves
// behind the new text; a one-line field gets no new selection here. The answer is true even
// without a native view.
bool CXEditText::AppendText(const char* bytes, size_t length) {
  auto* native = NativeText();
  if (!native) return true;
  std::string insert(bytes ? bytes : "", bytes ? length : 0);
  Replace(insert, '\r', '\n');
  native->SetText(native->Text() + insert);
  if (textView) native->SetSelection(native->Length(), native->Length());
  return true;
}

// ---- selection ----

size_t CXEditText::SelectedBytes() {
  auto* native = NativeText();
  if (!native) return 0;
  if (gEditText != this && !framed) {
    ConsoleOutput(kInactiveSelection);
    return 0;
  }
  const std::string& text = native->Text();
  return platform::NativeTextControl::ByteOffset(text, native->SelectionEnd()) -
         platform::NativeTextControl::ByteOffset(text, native->SelectionStart());
}

// Both ends are zeroed first, so a field without a native view, or one neither current nor framed,
// reports an empty selection at 0. CharsSelected and SelectedText rely on that.
void CXEditText::GetSelect(int32_t& start, int32_t& end) {
  start = end = 0;
  auto* native = NativeText();
  if (!native) return;
  if (gEditText != this && !framed) {
    ConsoleOutput(kInactiveSelection);
    return;
  }
  start = int32_t(native->SelectionStart());
  end = int32_t(native->SelectionEnd());
}

// A start beyond the text puts the caret at its end: in a text of 4 characters, 9 to 12 becomes 4
// to 4. An end before the start is raised to it, so 5 to 2 in a longer text gives a caret at 5.
void CXEditText::SetSelect(int32_t start, int32_t end) {
  auto* native = NativeText();
  if (!native) return;
  int32_t length = int32_t(native->Length());
  if (start > length) start = end = length;
  native->SetSelection(size_t(std::max(start, 0)), size_t(std::max(end, start)));
}

int32_t CXEditText::CharsSelected() {
  int32_t start = 0, end = 0;
  GetSelect(start, end);
  return end - start;
}

// Does nothing, and logs nothing, for a one-line field that is not current.
void CXEditText::SelectAll() {
  auto* native = NativeText();
  if (!native) return;
  if (textView || gEditText == this) native->SetSelection(0, native->Length());
}

// ---- undo history ----

void CXEditText::PushHistory() {
  auto* native = NativeText();
  if (!native) return;
  Snapshot now{native->Text(), native->SelectionStart(), native->SelectionEnd()};
  // The entry at undoAt_ stands for the present text; entries below it can be undone to and
  // entries above it redone. The first snapshot is therefore only a starting point and offers no
  // undo.
  if (history_.empty()) {
    history_.push_back(now);
    undoAt_ = 0;
    return;
  }
  // The same text with another selection is not a step of its own. Only the stored selection is
  // renewed, so moving the caret adds nothing to undo and keeps what can be redone.
  if (history_[undoAt_].text == now.text) {
    history_[undoAt_] = now;
    return;
  }
  // A new change drops the states that could still be redone. With A, B, C stored and undoAt_ back
  // at 0, a change to D leaves A, D.
  history_.resize(undoAt_ + 1);
  history_.push_back(now);
  constexpr size_t kDepth = 100;  // older states drop off
  if (history_.size() > kDepth) history_.erase(history_.begin());
  undoAt_ = history_.size() - 1;
}

void CXEditText::RestoreHistory(size_t at) {
  auto* native = NativeText();
  if (!native || at >= history_.size()) return;
  undoAt_ = at;
  // This refers into history_ itself, so nothing reached from the two calls below may add or
  // remove entries. The selection is set after the text because its positions belong to the
  // restored text.
  const Snapshot& state = history_[at];
  settingText_ = true;
  native->SetText(state.text);
  native->SetSelection(state.selStart, state.selEnd);
  settingText_ = false;
}

// ---- commands and menus ----

void CXEditText::DoCommand(int32_t command) {
  auto* native = NativeText();
  // The chooser's number lies outside the range tested below and would otherwise go to the base
  // class.
  if (native && command == kCharacterChooser) {
    if (IsEnabled() && Editable()) native->ShowCharacterChooser();
    return;
  }
  if (!native || command < kUndo || (command > kClear && command != kSelectAll)) {
    CXStaticText::DoCommand(command);
    return;
  }
  switch (command) {
    case kUndo:
      if (CanUndo()) RestoreHistory(undoAt_ - 1);
      break;
    case kRedo:
      if (CanRedo()) RestoreHistory(undoAt_ + 1);
      break;
    case kCut:
    case kCopy: {
      // The text is copied rather than referred to, and the piece is cut out before the selection
      // is deleted further down.
      std::string text = native->Text();
      size_t from = platform::NativeTextControl::ByteOffset(text, native->SelectionStart());
      size_t to = platform::NativeTextControl::ByteOffset(text, native->SelectionEnd());
      if (command == kCut && !Editable()) break;
      // A field showing bullets puts nothing on the clipboard, though Cut still deletes its
      // selection.
      if (to > from && !secure) {
        std::string piece = ProgramText(text.substr(from, to - from));
        Handle handle = NewHandle(int32_t(piece.size()));
        if (handle) {
          std::memcpy(*handle, piece.data(), piece.size());
          PutTextToClipboard(handle);
          DisposeHandle(handle);
        }
      }
      if (command == kCut) {
        gLastKeyWasDelete = true;
        // With inKey_ up, the deletion passes for typing, as if a key had been handed to the
        // native editor. Paste and Clear do the same.
        inKey_ = true;
        native->UserDeleteSelection();
        inKey_ = false;
      }
      break;
    }
    case kPaste:
      if (Editable() && gClipboard) {
        if (Handle text = gClipboard->GetUTF8Text()) {
          // The handle's bytes are copied first, so it can be disposed of before the native view
          // works on the text.
          std::string pasted(reinterpret_cast<const char*>(*text), size_t(GetHandleSize(text)));
          DisposeHandle(text);
          Replace(pasted, '\r', '\n');
          inKey_ = true;
          native->UserReplaceSelection(pasted);
          inKey_ = false;
        }
        AdjustBounds();
        ScrollToSelection();
      }
      break;
    case kClear:
      if (Editable()) {
        gLastKeyWasDelete = true;
        inKey_ = true;
        native->UserDeleteSelection();
        inKey_ = false;
      }
      break;
    case kSelectAll:
      SelectAll();
      return;
  }
  // Copy leaves the text alone and so reports no change to the form. Select All has already
  // returned above for the same reason.
  if (command != kCopy) InitiateTimeout();
}

void CXEditText::UpdateMenus() {
  CXStaticText::UpdateMenus();
  if (!gBartender) return;
  gBartender->EnableCmd(kSelectAll);
  if (searchField && GetTextLength() > 0) {
    gBartender->EnableCmd(kFindAgain);
    gBartender->SetCmdString(kFindAgain, "Find Again");
  }
  if (!NativeText()) return;
  if (IsEnabled() && Editable() && NativeText()->Peer()) gBartender->EnableCmd(kCharacterChooser);
  if (CanUndo()) gBartender->EnableCmd(kUndo);
  if (CanRedo()) gBartender->EnableCmd(kRedo);
  auto* native = NativeText();
  // Copy needs only a selection in a field that does not show bullets, so it works in a read-only
  // field. Cut and Clear also need the field to be enabled and editable.
  if (native->SelectionEnd() > native->SelectionStart()) {
    if (!secure) gBartender->EnableCmd(kCopy);
    if (IsEnabled() && Editable()) {
      gBartender->EnableCmd(kCut);
      gBartender->EnableCmd(kClear);
    }
  }
  // The clipboard's kept list of types: no round trip to the clipboard's owner.
  if (Editable() && gClipboard && gClipboard->TypeAvailable(kUTF8Text)) gBartender->EnableCmd(kPaste);
}

void CXEditText::DoContextualMenu(const LongPoint& point, CMachineEvent*) {
  CloseAutoCompletion();
  ProcessContextualMenuCommand(PopContextualMenu(point));
}

void CXEditText::AddContextualCommands(CContextMenu* menu) {
  CView::AddContextualCommands(menu);
  auto* form = dynamic_cast<CForm*>(supervisor);
  menu->AddItemProperties(form, int16_t(itemNumber));
  // The editing commands the toolkit's own menu of the field would have offered, as the
  // menu bar enables them.
  menu->AddCommands({kCut, kCopy, kPaste, -1});
}

void CXEditText::ProcessContextualMenuCommand(int32_t command) {
  // Zero means that nothing was chosen. Commands about the form item itself are tried next, and
  // what remains is handled as if it came from the menu bar.
  if (command == 0) return;
  if (CContextMenu::TakeItemPropertyCommand(dynamic_cast<CForm*>(supervisor),
                                            int16_t(itemNumber), command))
    return;
  DoCommand(command);
}

// ---- state, size and appearance ----

bool CXEditText::IsEnabled() { return CXStaticText::IsEnabled() && !(entryFlags & kEditDisabled); }

// The entry flags are left alone: with kEditDisabled still set, the native view is enabled but not
// editable, and IsEnabled goes on answering false.
void CXEditText::Enable() {
  enabled = 1;
  if (auto* native = NativeText()) {
    native->SetEnabled(true);
    native->editable = Editable();
    native->AppearanceChanged();
  }
}

void CXEditText::Disable() {
  enabled = 0;
  if (auto* native = NativeText()) native->SetEnabled(false);
}

void CXEditText::Show() {
  // PaneToResize answers the field itself when its enclosure is no pane. Without the second test
  // Show would then call itself without end; Hide has the same guard.
  if (framed && PaneToResize() != this) PaneToResize()->Show();
  CPane::Show();
}

void CXEditText::Hide() {
  if (framed && PaneToResize() != this) PaneToResize()->Hide();
  CPane::Hide();
}

CPane* CXEditText::PaneToResize() {
  if (framed) {
    if (auto* frame = dynamic_cast<CPane*>(enclosure)) return frame;
  }
  return this;
}

void CXEditText::ChangeSize(const LongRect& delta, bool redraw) {
  CPane::ChangeSize(delta, redraw);
  Refresh();
}

void CXEditText::ResizeFrame(const LongRect& delta) {
  CPane::ResizeFrame(delta);
  // The two extra points are the one above and the one below the pane that PlaceNativeView allows
  // for when it moves the view up by one.
  if (nativeView) nativeView->SetFrameSize(width, height + 2);
  AdjustBounds();
}

// The native view is a point taller than the pane at the top and at the bottom.
void CXEditText::PlaceNativeView() {
  CPane::PlaceNativeView();
  if (nativeView) nativeView->SetFrameOrigin({nativeView->Frame().x, nativeView->Frame().y - 1});
}

void CXEditText::AdjustBounds() {
  auto* native = NativeText();
  if (!native || textView || fixedSize) return;
  // The text gets the frame less 8, and less another 16 in a drill-down field: a frame 200 wide
  // leaves 192 or 176.
  double w = frame.right - frame.left - 8 - ((entryFlags & kEditDrillDown) ? 16 : 0);
  const std::string& text = native->Text();
  // A key and its recorded change both adjust: the text is laid out once.
  if (measure_.fontSize != fontSize || measure_.width != w || measure_.text != text) {
    CanvasCreateFont(reinterpret_cast<ConstStringPtr>(fontName), fontSize, fontStyle);
    // Must run before measure_.fontSize is overwritten below, or a new size would keep the old
    // line height. The fallback of 14 in the next step also keeps the division by the line height
    // from meeting zero.
    if (measure_.fontSize != fontSize) measure_.line = WrappedHeight(*this, "My", 300);
    if (measure_.line <= 0) measure_.line = 14;
    measure_.text = text;
    measure_.width = w;
    measure_.fontSize = fontSize;
    measure_.height = text.empty() ? measure_.line : WrappedHeight(*this, text, w);
  }
  double lineHeight = measure_.line, textHeight = measure_.height;
  // At least one line is counted, and part of a line is dropped. The bounds then hold this number
  // of lines as their bottom, not a height in points.
  int32_t lines = int32_t(std::max(1.0, textHeight / lineHeight));
  bounds = LongRect{0, 0, lines, bounds.right};
  if (!(entryFlags & kEditAutoGrow)) return;
  int32_t h = frame.bottom - frame.top;
  int32_t whole = int32_t(lineHeight) * lines;
  bool isActive = gEditText == this;
  // A current field whose height is already a whole number of lines is left as it is. A field that
  // is not current goes on and shrinks to one line.
  if (h == whole && isActive) return;
  double target;
  if (lines <= 6)
    target = std::max(textHeight, lineHeight);
  else
    target = 6 * lineHeight;
  // One point is added between lines, for at most six lines, and 7 or 6 for the edges. With a line
  // height of 15 at size 12, three lines give 45 + 2 + 7 = 54, and eight give 90 + 5 + 7 = 102. A
  // field that is not current gets 15 + 7 = 22.
  target += std::min(lines, 6) - 1;
  if (h == whole) target = lineHeight;
  if (!isActive) target = lineHeight;
  target += fontSize >= 12 ? 7 : 6;
  int32_t goal = int32_t(target);
  // ResizeFrame calls this method again, so a height that has reached its goal must end the round
  // here.
  if (goal == h) return;
  if (nativeView) nativeView->BringToFront();  // the taller field covers those below it
  // The flags are put back after the resize, so growing the field cannot leave its pending or
  // modified state altered.
  uint32_t flags = entryFlags;
  PaneToResize()->ChangeSize(LongRect{0, 0, goal - h, 0}, true);
  entryFlags = flags;
}

bool CXEditText::DoScrollEvent(bool byDay, int32_t delta) {
  if (fieldType != 4 || GetGopher() != this || !IsEnabled()) return CPanorama::DoScrollEvent(byDay, delta);
  // Only the sign of delta counts: -5 steps one day or month forward, and 5 steps one back. Fields
  // of another type, disabled ones and those that are not the gopher scroll instead.
  int32_t sign = delta < 0 ? -1 : 1;
  if (byDay)
    StepDate(-sign, 0);
  else
    StepDate(0, -sign);
  InitiateTimeout();
  return true;
}

void CXEditText::SetPasswordHiding(bool hide) {
  secure = hide ? 1 : 0;
  // Once set, this stays set when the text is shown again, so IsSecret goes on answering true.
  if (hide) secret = 1;
  if (auto* native = NativeText()) {
    native->secure = hide;
    native->AppearanceChanged();
  }
  Refresh();
}

void CXEditText::SetFontSize(int16_t size) {
  fontSize = size;
  if (auto* native = NativeText()) {
    native->fontSize = size;
    native->AppearanceChanged();
  }
  Refresh();
  AdjustBounds();
}

void CXEditText::SetFontStyle(int32_t index, float size, int16_t style) {
  std::string name;
  // The range is tested before the cast, which would otherwise turn an index such as 65537 into 1
  // and pick a wrong font. Without the hook the name stays empty and nothing is changed.
  if (gFontNumberHooks.registryFontName && index >= INT16_MIN && index <= INT16_MAX)
    name = gFontNumberHooks.registryFontName(nullptr, int16_t(index));
  if (name.empty()) {
    ConsoleOutput("[ERROR] invalid font index");
    return;
  }
  CanvasCreateFont(name.c_str(), size, style);
  SetFontSpec(name.c_str(), style, size);
  if (auto* native = NativeText()) {
    native->fontFamily = name;
    native->fontStyle = style;
    native->fontSize = size;
    native->AppearanceChanged();
  }
  measure_.fontSize = -1;  // another family measures anew
  Refresh();
  AdjustBounds();
}

void CXEditText::SetFramedFill() {
  if (auto* frame = dynamic_cast<CXBorder*>(enclosure)) frame->SetFillPattern(CXBorder::kFillWhite);
}

// A multi-line field shows it has the keyboard by a focus ring round its enclosure.
void CXEditText::AddFocusBorder() {
  auto* pane = dynamic_cast<CPane*>(enclosure);
  // An enclosure that already has a border keeps it, so repeated calls do not stack focus rings.
  // RemoveFocusBorder, in turn, clears whatever border the enclosure has.
  if (!pane || pane->GetBorder()) return;
  auto* focus = new CPaneBorder;
  focus->IPaneBorder(kBorderAllSides);
  focus->SetMargin(LongRect{0, 0, 0, 0});
  pane->SetBorder(focus);
}

void CXEditText::RemoveFocusBorder() {
  if (auto* pane = dynamic_cast<CPane*>(enclosure)) pane->SetBorder(nullptr);
}
