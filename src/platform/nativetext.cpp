// The editable text controls' model: text, selection, the headless editor and the road
// every user edit takes through the delegate.
#include "platform/nativetext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/textlayout.h"

namespace platform {

namespace {

// Holds the headless editor of a text control. Each User... call builds the whole text as it would
// become and hands it to ApplyUserEdit, which lets the delegate judge it through Propose and then
// stores the text, the caret and the length together. The EditedByToolkit and SelectedByToolkit
// calls bring in what a widget has already done, so nothing is proposed there. Length and
// selection count characters while the text is stored as UTF-8 bytes, so ByteOffset and
// CharacterCount stand between the two.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Steps over one lead byte and its continuation bytes per character. In "aéb" (bytes 61 C3 A9 62)
// position 2 gives offset 3; a position past the end gives the size of the text.
size_t NativeTextControl::ByteOffset(const std::string& text, size_t position) {
  size_t offset = 0;
  while (position > 0 && offset < text.size()) {
    ++offset;
    while (offset < text.size() && IsContinuation(static_cast<unsigned char>(text[offset])))
      ++offset;
    --position;
  }
  return offset;
}

// Counts the bytes that begin a character, so a cut inside a character still counts it: the first
// 2 bytes of "aéb" give 2.
size_t NativeTextControl::CharacterCount(const std::string& text, size_t bytes) {
  bytes = std::min(bytes, text.size());
  size_t count = 0;
  for (size_t i = 0; i < bytes; ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) ++count;
  return count;
}

NativeTextControl::NativeTextControl(const NRect& frame, bool multiLine)
    : NativeControl(frame, multiLine ? ControlKind::TextView : ControlKind::TextField) {}

void NativeTextControl::ChangedForPeer() {
  if (Peer()) Peer()->ControlChanged();
}

void NativeTextControl::SetText(const std::string& text) {
  // Length and selection are brought up to date before SetTitle, because SetTitle tells the peer
  // at once and the peer may read them.
  length_ = CharacterCount(text, text.size());
  selStart_ = std::min(selStart_, length_);
  selEnd_ = std::min(selEnd_, length_);
  if (text == Title()) return;
  SetTitle(text);
}

void NativeTextControl::SetSelection(size_t start, size_t end) {
  if (start > end) std::swap(start, end);
  start = std::min(start, length_);
  end = std::min(end, length_);
  // An unchanged selection ends here, so the peer hears only of real moves.
  if (start == selStart_ && end == selEnd_) return;
  selStart_ = start;
  selEnd_ = end;
  ChangedForPeer();
}

TextVerdict NativeTextControl::Propose(const std::string& proposed, std::string& replacement) {
  // Cleared first, so that text left in the caller's string is never mistaken for the delegate's
  // rewriting.
  replacement.clear();
  return delegate ? delegate->ShouldChangeText(*this, proposed, replacement) : TextVerdict::kTake;
}

// caret: the insertion point in the proposed text, kept at the same distance from its end
// when a rewritten text replaces it.
bool NativeTextControl::ApplyUserEdit(std::string proposed, size_t caret) {
  // A read-only or disabled control drops the edit before the delegate hears of it.
  if (!editable || !IsEnabled()) return false;
  std::string replacement;
  TextVerdict verdict = Propose(proposed, replacement);
  if (verdict == TextVerdict::kRefuse) return false;
  size_t proposedLength = CharacterCount(proposed, proposed.size());
  // With 5 characters proposed and the caret at 3, fromEnd is 2; a replacement of 6 characters
  // then puts the caret at 4. A replacement shorter than fromEnd puts it at 0.
  size_t fromEnd = proposedLength - std::min(caret, proposedLength);
  const std::string& shown = verdict == TextVerdict::kReplace ? replacement : proposed;
  size_t length = CharacterCount(shown, shown.size());
  size_t at = length - std::min(fromEnd, length);
  // A selection typed over with what it held leaves the text as it was, but the typing
  // took the selection's place all the same: the next key goes after it.
  if (shown == Text()) {
    SetSelection(at, at);
    return false;
  }
  // The members change before SetTitle tells the peer, and the delegate comes last, so both find
  // text, length and caret in agreement.
  length_ = length;
  selStart_ = selEnd_ = at;
  SetTitle(shown);
  ChangedForPeer();
  if (delegate) delegate->TextDidChange(*this);
  return true;
}

// With "hello" and characters 1 to 3 selected, typing "X" proposes "hXlo" with the caret at 2. An
// empty selection makes this a plain insertion.
bool NativeTextControl::UserReplaceSelection(const std::string& text) {
  const std::string& now = Text();
  size_t from = ByteOffset(now, selStart_), to = ByteOffset(now, selEnd_);
  std::string proposed = now.substr(0, from) + text + now.substr(to);
  return ApplyUserEdit(std::move(proposed), selStart_ + CharacterCount(text, text.size()));
}

bool NativeTextControl::UserDeleteSelection() {
  // Nothing selected means nothing to propose, so the delegate is not asked.
  if (selStart_ == selEnd_) return false;
  return UserReplaceSelection("");
}

bool NativeTextControl::UserDeleteBackward() {
  if (selStart_ != selEnd_) return UserDeleteSelection();
  if (selStart_ == 0) return false;
  const std::string& now = Text();
  // Both offsets come from character positions, so a character of several bytes goes as a whole
  // and the text stays valid UTF-8.
  size_t from = ByteOffset(now, selStart_ - 1), to = ByteOffset(now, selStart_);
  std::string proposed = now.substr(0, from) + now.substr(to);
  return ApplyUserEdit(std::move(proposed), selStart_ - 1);
}

bool NativeTextControl::UserKey(const InputEvent& event) {
  bool shift = event.modifierFlags & kShiftKeyFlag;
  switch (event.keyCode) {
    case kLeftArrowKeyCode:
    case kRightArrowKeyCode: {
      bool left = event.keyCode == kLeftArrowKeyCode;
      // Without Shift, a selection collapses to the side of the arrow: 2 to 5 becomes 2 on left
      // and 5 on right. A bare caret moves by one and stops at 0 and at length_.
      size_t caret = left ? (selStart_ > 0 && !shift && selStart_ == selEnd_ ? selStart_ - 1 : selStart_)
                          : (selEnd_ < length_ && selStart_ == selEnd_ ? selEnd_ + 1 : selEnd_);
      if (shift)
        SetSelection(left ? caret : selStart_, left ? selEnd_ : caret);
      else
        SetSelection(caret, caret);
      return true;
    }
    // Used up without moving anything, so the key does not travel on to other views.
    case kUpArrowKeyCode:
    case kDownArrowKeyCode:
      return true;
    default:
      break;
  }
  if (event.characters.empty()) return false;
  unsigned char first = static_cast<unsigned char>(event.characters[0]);
  // The answer is true even when nothing was deleted or the delegate refused: it says that the
  // editor used the key, not that the text changed.
  if (first == 8 || first == 127) {
    UserDeleteBackward();
    return true;
  }
  if (first == 13 || first == 10) {
    UserReplaceSelection("\n");
    return true;
  }
  // Other control characters are left to the caller. The byte is compared unsigned, so the lead
  // bytes of non-ASCII characters, 128 and above, pass as typing.
  if (first < 32) return false;
  UserReplaceSelection(event.characters);
  return true;
}

void NativeTextControl::EditedByToolkit(const std::string& text, size_t selStart, size_t selEnd) {
  // The same text means only the selection moved, and the delegate is not told of a change.
  if (text == Text()) {
    SelectedByToolkit(selStart, selEnd);
    return;
  }
  length_ = CharacterCount(text, text.size());
  selStart_ = std::min(selStart, length_);
  selEnd_ = std::min(selEnd, length_);
  SetTitle(text);
  if (delegate) delegate->TextDidChange(*this);
}

// Leaves the peer untold, since the selection came from there; SetSelection is the road for the
// program's own moves.
void NativeTextControl::SelectedByToolkit(size_t start, size_t end) {
  if (start > end) std::swap(start, end);
  selStart_ = std::min(start, length_);
  selEnd_ = std::min(end, length_);
}

void NativeTextControl::DrawSelf(cairo_t* cr, const NRect& dirty) {
  const NRect& f = Frame();
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The half-pixel offset puts the one-pixel border on whole pixels instead of blurring it over
  // two.
  cairo_rectangle(cr, 0.5, 0.5, f.width - 1, f.height - 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_set_line_width(cr, 1);
  if (bordered) cairo_stroke(cr);
  // Drops the path that cairo_fill_preserve kept when no border is stroked; otherwise it would
  // join the clip rectangle below.
  cairo_new_path(cr);
  std::string shown = Text();
  if (secure) {
    std::string bullets;
    // One bullet per character, not per byte, so the count matches the positions of the selection.
    for (size_t i = 0; i < length_; ++i) bullets += "\xE2\x80\xA2";
    shown = bullets;
  }
  if (!shown.empty()) {
    static PangoLayout* kept = nullptr;  // main thread only
    static PangoFontDescription* font = pango_font_description_from_string("Sans");
    // Pango takes sizes in 1/1024 units: with fontSize 0 this gives 11 * 1024 * 0.75 = 8448.
    pango_font_description_set_size(font, int((fontSize > 0 ? fontSize : 11) * PANGO_SCALE * 0.75));
    PangoLayout* layout = LayoutForContext(kept, cr);
    SetLayoutText(layout, font, shown.c_str(), -1);
    if (MultiLine()) pango_layout_set_width(layout, int((f.width - 6) * PANGO_SCALE));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    double grey = IsEnabled() ? 0 : 0.5;
    cairo_set_source_rgb(cr, grey, grey, grey);
    // xalign shares out the spare width: in a field 106 wide, text of 40 leaves 60, so 0.5 starts
    // at 33. Text wider than the field starts at 3 and is clipped on the right.
    double x = MultiLine() ? 3 : 3 + std::max(0.0, (f.width - 6 - w) * xalign);
    cairo_rectangle(cr, 1, 1, std::max(0.0, f.width - 2), std::max(0.0, f.height - 2));
    cairo_clip(cr);
    cairo_move_to(cr, std::floor(x), MultiLine() ? 2 : std::floor((f.height - h) / 2));
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
  // After the restore, so the client draws over the text and without the clip set for it.
  if (Client()) Client()->DrawRect(cr, dirty);
}

}  // namespace platform
