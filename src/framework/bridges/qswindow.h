// The window bridges: what the window system tells a native window and asks of it, turned
// into the framework window's and its director's operations (activation, closing,
// resizing, drops, sheets, control actions, key equivalents), and the user's key
// assignments applied to Return, Tab, Escape and Enter before a key is dispatched. A
// framework window makes its bridge when it takes its native window; the bridge ends the
// framework window when the native window goes first.
#pragma once

#include <cstdint>

#include "platform/events.h"
#include "platform/nativeview.h"

class CWindow;
class CDirector;

// The replacement key event while it is being dispatched, null otherwise: the text field
// bridge reads which key the user's assignment turned the press into.
extern platform::InputEventRef keySwitchedEvent;

// Services of the forms and the application shell that the bridges call; with none
// installed they do nothing (an unrecoverable drawing error is then only logged).
struct BridgeHooks {
  // The modifier keys changed: buttons showing key equivalents while Command is held redraw.
  void (*formButtonIdle)(bool commandHeld) = nullptr;
  // Queues an alert shown at the next urgent pass, then runs the command (1 quits).
  void (*asynchronousAlertWithCommand)(const char* title, const char* message,
                                       int32_t command) = nullptr;
};
extern BridgeHooks gBridgeHooks;

// Wraps a native document or list window for its framework window.
class QSWindow : public platform::WindowClient {
 public:
  explicit QSWindow(CWindow* window) : win(window) {}

  void SendEvent(const platform::InputEventRef& event, const Dispatch& dispatch) override;
  bool KeyDown(const platform::InputEventRef& event) override;
  bool PerformKeyEquivalent(const platform::InputEventRef& event) override;
  void FlagsChanged(const platform::InputEventRef& event) override;
  void ControlAction(platform::NativeControl& control) override;
  bool ShouldClose() override;
  platform::NRect WillResize(const platform::NRect& proposedContent) override;
  void DidResize() override;
  void DidBecomeMain() override;
  void DidResignMain() override;
  bool CanBecomeMain() override;
  void SheetEnded(int button, void* context) override;
  int16_t PerformDrop(platform::Pasteboard& pasteboard) override;
  void WindowGoes() override;

  CDirector* Director() const;

  CWindow* win;  // null once the native window has gone

 protected:
  virtual bool IsPanel() const { return false; }
};

// Wraps a native panel (panels and floating windows) for its framework window.
class QSPanel : public QSWindow {
 public:
  using QSWindow::QSWindow;

  // A click first activates the framework window.
  void SendEvent(const platform::InputEventRef& event, const Dispatch& dispatch) override;
  // Closing sends the director Close, as its Close button would.
  bool ShouldClose() override;
  void DidResignMain() override {}
  bool CanBecomeMain() override { return true; }

 protected:
  bool IsPanel() const override { return true; }
};
