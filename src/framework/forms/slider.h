// CSlider, the slider item of forms (template kind 15, or a button titled "@SLID"): a
// native slider from 0 to 7 with 7 tick marks whose values the user can only set at a
// mark; moving it sends the item message.
#pragma once

#include <cstdint>

#include "framework/views/control.h"

struct tTemplate;

class CSlider : public CButton {
 public:
  void ISlider(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry, int16_t item);

  void SetValue(int32_t value) override;
  int32_t GetValue() override;
  // Also makes that many tick marks.
  void SetMaxValue(int32_t value) override;
  int32_t GetMaxValue() override;
  void SetMinValue(int32_t value) override;
  int32_t GetMinValue() override;
  // The pane's active flag only: the native slider stays as it is.
  void Activate() override { active = 1; }
  void Deactivate() override { active = 0; }
  void Draw(const LongRect&) override {}
  void RefreshRect(const LongRect&) override {}
  // Calls the thumb action with the value when one is set.
  using CControl::DoThumbDragged;
  void DoThumbDragged(int32_t value);

  void (*thumbAction)(CSlider* slider, int32_t value) = nullptr;

  static constexpr int32_t kInitialMaximum = 7;
};
