// The coach-tip chore: queued by DisplayCoachTipAsync, performed from the urgent chores
// once a window of the program is in front and active.
#include "framework/forms/coachtip.h"

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/tooltip.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"

namespace {

CWindow* ActiveFrontWindow() {
  CWindow* front = gDesktop ? gDesktop->GetTopWindow() : nullptr;
  // Having a top window is not enough: without a native window that is key the answer is null, and
  // the tip goes on waiting.
  return front && front->nativeWindow && front->nativeWindow->IsKey() ? front : nullptr;
}

}  // namespace

void CCoachTipChore::ICoachTipChore(const std::string& tip, int16_t soundNumber) {
  identifier = kCoachTipChoreID;
  // The tip passes through a Pascal string to have its placeholders filled, so it is limited to
  // 255 bytes.
  Str255 p;
  CopyCtoPstr(tip.c_str(), p, 255);
  InsertParams(p);
  text = PToStd(p);
  sound = soundNumber;
}

bool CCoachTipChore::SafeToDoNow() {
  bool ready = ActiveFrontWindow() != nullptr;
  mustDefer = !ready;
  return ready;
}

void CCoachTipChore::Perform(int32_t&) {
  // The window is looked up afresh rather than remembered from SafeToDoNow, and the sound below
  // does not depend on finding it.
  if (CWindow* front = ActiveFrontWindow()) {
    auto* director = dynamic_cast<CDirector*>(front->supervisor);
    int16_t form = director ? director->GetID() : 0;
    // "Saved#" shows as "Saved" over any front window, while plain "Saved" needs a director whose
    // form number is neither 0 nor kNavigatorForm.
    bool anywhere = !text.empty() && text.back() == '#';
    std::string shown = anywhere ? text.substr(0, text.size() - 1) : text;
    if (anywhere || (form != 0 && form != kNavigatorForm))
      DisplayCoachTip(dynamic_cast<CPane*>(front->NthSubview(1)), shown);
  }
  if (sound != 0 && !(gTipHooks.silent && gTipHooks.silent())) PlayResource(sound);
}
