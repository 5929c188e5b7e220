// CXWindow, the window of a form: a framework window made from a template's header. It
// picks the native window's style from the header, keeps the form's size limits and can
// snap its content height to a grid (a fixed part plus whole rows of a list).
#pragma once

#include <cstdint>

#include "framework/views/window.h"

class CDesktop;
class CForm;
struct tForm;

class CXWindow : public CWindow {
 public:
  // Makes the native window. A window made while a modal form is up is a dialog: no
  // minimize button. The header's kind 0x805 is stored as 5, in the header too.
  void IXWindow(bool isFloating, CDesktop* desktop, CForm* form, tForm* header,
                bool modalAtCreation);

  // Heights from now on are whole steps of snap above the fixed part (1: free). Below 1
  // is taken as 1, since heights are divided by it.
  void SetSnap(int16_t newSnap) override;
  // Lets the content shrink by shrink (v: height, h: width) below its present size,
  // never below the limits the form gave at first; nothing for a template minimum.
  void SetMaxShrink(LongPoint shrink, bool raiseOnly);
  int32_t ValidateHeight(int32_t height) override;
  void SetSizeRect(const LongRect& limits) override;
  void ChangeSize(int32_t newWidth, int32_t newHeight) override;
  void ChangeSize(const LongRect& previousBounds, const LongRect& newBounds) override;
  void Resize() override;
  void Zoom() override {}

  int32_t SnapHeight(int32_t height) const;

  int16_t snap = 1;
  int16_t snapOffset = 0;
  LongRect initialLimits{};  // as the form gave them first
  uint8_t resizable = 0;
  uint8_t templateMinimum = 0;
  int16_t windowKind = 0;

 private:
  void SnapLimits(LongRect& limits) const;
  void PassSnapOn();
};

// The native style bits a header gives.
uint32_t FormWindowStyle(const tForm& header, bool panel, bool modalAtCreation);
