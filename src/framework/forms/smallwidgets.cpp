// List-cell check boxes, the form activation chore.
#include "framework/forms/smallwidgets.h"

#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/views/view.h"
#include "framework/views/window.h"
#include "platform/themedraw.h"

namespace {

void DrawBox(CPane* pane, int16_t value, const LongPoint& point, bool pressed, bool small) {
  if (!pane || !pane->GetContext()) return;
  LongRect box = CheckBoxRect(point, small);
  platform::DrawThemeCheckBox(pane->GetContext(), NSRectFromQDRect(box), value, pressed);
}

// The form's window among the desktop's; null when the form has none any more. Only
// addresses are compared: a form that went is never looked into.
CWindow* FindWindowByPtr(const CForm* form) {
  if (!gDesktop) return nullptr;
  for (CList* list : {gDesktop->windows, gDesktop->floatingWindows}) {
    if (!list) continue;
    for (int32_t n = 1; n <= list->GetNumItems(); ++n) {
      auto* window = static_cast<CWindow*>(list->NthItem(n));
      if (window && window->GetSupervisor() == form) return window;
    }
  }
  return nullptr;
}

}  // namespace

LongRect CheckBoxRect(const LongPoint& point, bool small) {
  int32_t side = small ? 10 : 16;
  return LongRect{point.v - 1, point.h, point.v - 1 + side, point.h + side};
}

void DrawCheckBox(CPane* pane, int16_t value, const LongPoint& point, bool pressed) {
  DrawBox(pane, value, point, pressed, false);
}

void DrawSmallCheckBox(CPane* pane, int16_t value, const LongPoint& point, bool pressed) {
  DrawBox(pane, value, point, pressed, true);
}

void CActivateFormChore::Perform(int32_t&) {
  if (CWindow* window = FindWindowByPtr(form)) window->Select();
}

void AsynchronousFormActivate(CForm* form) {
  if (!gApplication || !form) return;
  auto* chore = new CActivateFormChore;
  chore->form = form;
  gApplication->AssignUrgentChore(chore);
}
