// An icon item (a button whose title names an icon) as the form sets and reads its
// selected state: 0 off, 2 fully selected; the lists' icon pane implements it.
#pragma once

#include <cstdint>

class MFormIcon {
 public:
  virtual ~MFormIcon() = default;
  virtual int16_t IconState() = 0;
  virtual void SetIconState(int16_t state) = 0;
};
