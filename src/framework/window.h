// CWindow, the framework window that a director owns and that a native window shows. This
// is the part of it the chain of command relies on: its director, whether it floats above
// the document windows, and hiding a floating window while the application is in the
// background.
#pragma once

#include <cstdint>

#include "framework/bureaucrat.h"

class CDirector;

class CWindow : public CBureaucrat {
 public:
  void Dispose() override;

  void IWindow(CDirector* director, bool isFloating);
  bool IsFloating() const { return floating != 0; }
  virtual void HideSuspend();
  virtual void ShowResume();

  uint8_t floating = 0;
  uint8_t hiddenWhileSuspended = 0;
  uint8_t beingDisposed = 0;  // drawing is skipped once set
};
