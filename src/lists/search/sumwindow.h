// The small window that shows how many records are highlighted and up to three totals over
// them. One window is shared; holding Option over its button keeps it (the button reads
// "Keep"), and the next sum then opens a new window, staggered from the kept one.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CSumResultForm : public CForm {
 public:
  static constexpr int16_t kForm = 16810;
  static constexpr int16_t kModalForm = 14152;  // opened while a modal form is up
  enum : int16_t {
    kTitleItem = 1,
    kFirstLabelItem = 2,
    kCountItem = 5,
    kFirstValueItem = 6,
    kButtonItem = 10,
  };
  static constexpr uint32_t kValueEntryMode = 16384;

  // Place the next sum window staggered from a kept one.
  static bool offsetNextWindow;

  void Before(CObject* data) override;
  void HitDefault() override;
  void Dawdle(int32_t& sleep) override;
  void Dispose() override;

  void SetRecordCount(ConstStringPtr title, int32_t count);
  // n from 0 to 2; the value shows only with a label. The format is not used.
  void SetSum(int16_t n, ConstStringPtr label, double value, int16_t format);
  // Empties the title, the count, the labels and the values.
  void Reset();
  // The button's title while Option is (not) held, when no modal form is up.
  void FollowOptionKey(bool option);
  // The default button with Option held or not: Option keeps the window.
  void Press(bool option);

  bool modal = false;
};

// The shared sum window, or none.
extern CSumResultForm* gSumResultForm;

// The shared sum window, brought to the front; made when there is none. `reset` (or a new
// window) empties it.
CSumResultForm* ShowSumResultForm(bool reset);
// Runs the window modally when it is the modal variant.
void WaitIfSumResultModal(CSumResultForm* form);
