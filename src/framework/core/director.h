// CDirector, the bureaucrat that owns one window: it sits between the window's panes and
// the application in the chain of command, keeps the pane to make the gopher again when
// its window is activated, and closes the window with itself. Forms derive from it.
#pragma once

#include <cstdint>

#include "framework/core/bureaucrat.h"
#include "platform/mactypes.h"

class CApplication;
class CPane;
class CWindow;

class CDirector : public CBureaucrat {
 public:
  // Disposes the window, leaves the application's list of directors, then goes.
  void Dispose() override;

  // The application is the supervisor; the director is its own gopher to begin with.
  virtual void IDirector(CApplication* application);
  // Command 4 (Close) closes the director; everything else goes up.
  void DoCommand(int32_t command) override;
  // Close is enabled only while there is a window to close.
  void UpdateMenus() override;
  virtual void Activate();
  virtual void Deactivate();
  // A floating window hides while the application is in the background.
  virtual void Suspend();
  virtual void Resume();
  // Disposes the director with its window and answers true; forms may ask first and
  // answer false, which stops a quit.
  virtual bool Close(bool quitting);
  virtual bool Quit();
  virtual bool CloseWind(CWindow* window);
  void ActivateWind(CWindow* window);
  void DeactivateWind(CWindow* window);
  virtual int16_t GetID();
  virtual void GetSymbolicID(StringPtr out);
  // Whether a window that new windows open behind may still come in front of the modals.
  virtual bool MayOpenBehindModal();
  // The help text of an item and part (short "!" long); forms have them, here none.
  virtual void LoadHelpString(StringPtr help, int16_t /*item*/, int16_t /*part*/) { help[0] = 0; }
  // Forms let buttons answer their key equivalents; list panes that take keys clear it.
  virtual void SetButtonShortcuts(bool /*on*/) {}
  // What a form adds; a plain director has no items, ignores sheets and refuses drops.
  // The pane of an item number, null for none.
  virtual CPane* GetPane(int16_t /*item*/) { return nullptr; }
  // A window-modal alert ended with the button from 1 to 3; context is the opener's.
  virtual void SheetClosed(int16_t /*button*/, void* /*context*/) {}
  // A drop on the window (a platform::Pasteboard): 0 when taken, an error code otherwise.
  virtual int16_t ReceiveDrag(void* /*pasteboard*/) { return -1; }
  // The window came on the screen for the first time since it was hidden or made.
  virtual void WindowShown(CWindow* /*window*/) {}

  // Makes every director that keeps the bureaucrat to focus again keep itself instead.
  static void ForgetKeptGopher(const CBureaucrat* going);

  CWindow* window = nullptr;
  uint8_t active = 0;
  CBureaucrat* gopher = nullptr;  // made the gopher when the window is activated

 private:
  CApplication* application_ = nullptr;  // whose list of directors holds this one
};

// Commands the chain of command knows by number.
enum : int32_t { cmdClose = 4 };
