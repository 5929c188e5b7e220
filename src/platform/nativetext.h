// The editable text controls: a single-line text field and a multi-line text view, with
// the text, the selection and an editor that a delegate watches. Every edit the user
// makes is first proposed to the delegate, which may take it, refuse it or put a
// rewritten text in its place; then the delegate hears that the text changed. Text set
// by the program is never proposed nor reported. Positions count characters (Unicode
// code points) of the UTF-8 text. Headless, the control is its own editor (tests type
// through UserKey); under a window toolkit the toolkit's widget edits and reports here.
#pragma once

#include <cstddef>
#include <string>

#include "platform/nativeview.h"

namespace platform {

class NativeTextControl;

// What becomes of an edit: taken, refused, or a rewritten text shown in its place.
enum class TextVerdict { kTake, kRefuse, kReplace };

class TextEditDelegate {
 public:
  virtual ~TextEditDelegate() = default;
  // The user's edit would make the text proposed; kReplace fills replacement.
  virtual TextVerdict ShouldChangeText(NativeTextControl& control, const std::string& proposed,
                                       std::string& replacement) = 0;
  // The user's edit changed the text.
  virtual void TextDidChange(NativeTextControl& control) = 0;
};

class NativeTextControl : public NativeControl {
 public:
  NativeTextControl(const NRect& frame, bool multiLine);

  bool MultiLine() const { return Kind() == ControlKind::TextView; }
  const std::string& Text() const { return Title(); }
  // The program's text: neither proposed nor reported; the selection stays inside it.
  void SetText(const std::string& text);
  size_t Length() const { return length_; }  // characters
  size_t SelectionStart() const { return selStart_; }
  size_t SelectionEnd() const { return selEnd_; }
  // Clamped to the text; start after end swaps them.
  void SetSelection(size_t start, size_t end);

  // What the user does (the headless editor, and tests acting as the user). Each edit is
  // proposed first; the answers say whether the text changed.
  bool UserReplaceSelection(const std::string& text);
  bool UserDeleteBackward();
  bool UserDeleteSelection();
  // One key as the editor takes it: typed characters replace the selection, Backspace
  // and Delete delete, the left and right arrows move the insertion point (Shift
  // extends), Return and line feed type a line feed. True when the editor used the key.
  bool UserKey(const InputEvent& event);

  // A toolkit's widget proposes an edit (the delegate's answer; none takes every edit).
  TextVerdict Propose(const std::string& proposed, std::string& replacement);
  // A toolkit's widget changed the text or the selection by the user's doing: the model
  // follows; a text change is reported to the delegate.
  void EditedByToolkit(const std::string& text, size_t selStart, size_t selEnd);
  void SelectedByToolkit(size_t start, size_t end);

  // Appearance, shown by the toolkit when AppearanceChanged is called.
  bool secure = false;          // the text shows as bullets
  bool editable = true;         // typing changes it (a read-only field still selects)
  double xalign = 0;            // 0 left, 0.5 centred, 1 right
  bool tabularDigits = false;   // digits of one width
  bool drillDown = false;       // an arrow at the right end
  bool bordered = true;
  bool verticalScroller = false;  // a multi-line view with a vertical scroll bar
  double fontSize = 0;          // points; 0 the toolkit's own
  std::string fontFamily;       // empty: the toolkit's own
  int16_t fontStyle = 0;        // 1 bold, 2 italic
  void AppearanceChanged() { ChangedForPeer(); }
  // The toolkit's chooser of emoji and symbols for this control; false when it has none.
  bool ShowCharacterChooser() { return Peer() && Peer()->ShowCharacterChooser(); }

  TextEditDelegate* delegate = nullptr;

  // Byte offset of a character position in a UTF-8 text, and back; clamped.
  static size_t ByteOffset(const std::string& text, size_t position);
  static size_t CharacterCount(const std::string& text, size_t bytes);

 protected:
  void DrawSelf(cairo_t* context, const NRect& dirty) override;

 private:
  void ChangedForPeer();
  bool ApplyUserEdit(std::string proposed, size_t caret);
  size_t length_ = 0;
  size_t selStart_ = 0;
  size_t selEnd_ = 0;
};

}  // namespace platform
