// Borders, buttons and controls. A border pane frames an area with a thin line and leaves
// its interior to the panes inside; a bevel border clears its inside to white. A control
// is a pane over a native control of the platform, which draws itself; a button sends its
// command number up the chain of command when it is clicked.
#pragma once

#include <cstdint>

#include "framework/views/view.h"

class CBorder : public CPane {
 public:
  void IBorder(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
               int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing);
  // The frame less the thickness, and the shadow too at the bottom and right.
  void GetInterior(LongRect& interior) override;
  void Draw(const LongRect& area) override;
  void SetNoEraseRegion() override {}
  int16_t GetFrameThickness() override { return thickness; }
  void Enable() override { enabled = 1; }
  void Disable() override { enabled = 0; }
  // Every list and scroll pane layout is made for a line of 1: the value asked is ignored.
  void SetThickness(int16_t) { thickness = 1; }

  int16_t thickness = 1;
  int16_t shadow = 0;
};

class CBevelBorder : public CPane {
 public:
  void Draw(const LongRect& area) override;
  int16_t GetFrameThickness() override { return 2; }
};

class CControl : public CPane {
 public:
  // A control over a native control of the kind, which names the item number to its
  // window when the user changes it.
  void IControl(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing,
                platform::ControlKind kind, int16_t item);
  virtual void SetValue(int32_t value);
  virtual int32_t GetValue();
  virtual void SetMaxValue(int32_t value);
  virtual int32_t GetMaxValue() { return 1; }
  virtual void SetMinValue(int32_t value);
  virtual int32_t GetMinValue() { return 0; }
  virtual void SetTitle(ConstStringPtr title);
  virtual void SetTitleString(const char* title);
  virtual void DoThumbDragged() {}
  virtual void DoGoodClick(int16_t /*part*/) {}
  // Lets a kind of control allow for the platform's control margins.
  virtual void AdjustControlRectForPlatform(LongRect& /*rect*/) {}

  // The native title in UTF-8, at most 255 bytes, never cut inside a character.
  void GetTitle(StringPtr title);
  platform::NativeControl* NativeControlView() const;

  void Activate() override;
  void Deactivate() override;
  void Enable() override;
  void Disable() override;
  void Prepare() override;
  void FitToEnclFrame(bool horizontally, bool vertically) override;
  void DoClick(const LongPoint&, CMachineEvent*) override {}
  void DrawAll(const LongRect&) override {}
  void SetNoEraseRegion() override {}

  platform::ControlKind kind = platform::ControlKind::Generic;
  int16_t itemNumber = 0;

 protected:
  platform::NativeView* MakeNativeView(const platform::NRect& frame) override;
  platform::ViewClient* MakeViewBridge() override;
};

class CButton : public CControl {
 public:
  void SetCommand(int32_t newCommand) { command = newCommand; }
  // Sends the command to the supervisor; a button without one does nothing.
  void DoGoodClick(int16_t part) override;

  int32_t command = 0;
};
