// The bridges between an edit field and its native text control: the single-line text
// field and the multi-line text view. They forward every call to the field: the
// proposed texts to its entry rules, the changes to its typing time-out, the editing
// commands of keys to its DoKeyDown, becoming first responder to its Enter, clicks to
// its coach tip and select-all rule, and the wheel over a date field to its date.
#pragma once

#include <memory>
#include <string>

#include "platform/nativetext.h"

class CXEditText;

class QSNSTextBridge : public platform::ViewClient, public platform::TextEditDelegate {
 public:
  explicit QSNSTextBridge(CXEditText* field);
  ~QSNSTextBridge() override;

  void DrawRect(cairo_t* context, const platform::NRect& dirty) override;
  bool MouseDown(const platform::InputEventRef& event, platform::NPoint where) override;
  bool RightMouseDown(const platform::InputEventRef& event, platform::NPoint where) override;
  bool KeyDown(const platform::InputEventRef& event) override;
  bool AcceptsFirstResponder() override { return true; }
  bool BecomeFirstResponder() override;
  bool ScrollWheel(const platform::InputEventRef& event) override;
  std::string ToolTip(int32_t userData, platform::NPoint where) override;
  bool EditingCommand(platform::NativeControl& control, const std::string& command) override;

  platform::TextVerdict ShouldChangeText(platform::NativeTextControl& control,
                                         const std::string& proposed,
                                         std::string& replacement) override;
  void TextDidChange(platform::NativeTextControl& control) override;

  CXEditText* field;

 protected:
  // Hands a key to the field as the framework's key character.
  void Key(int key, uint32_t modifiers);
  std::shared_ptr<bool> alive_;
  bool changing_ = false;  // a text change is being handled
};

// The single-line field.
class QSNSTextField : public QSNSTextBridge {
 public:
  using QSNSTextBridge::QSNSTextBridge;
};

// The multi-line view: Return in a single-line grid cell moves between rows, unless the
// field takes Return as a line break.
class QSNSTextView : public QSNSTextBridge {
 public:
  using QSNSTextBridge::QSNSTextBridge;
  bool EditingCommand(platform::NativeControl& control, const std::string& command) override;
};
