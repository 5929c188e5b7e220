// The sum window. A kept window stops being the shared one and lives on as an ordinary
// window; its place is saved, and the next one opens 20 points down and right of it.
#include "lists/search/sumwindow.h"

#include <string>

#include "app/document/sessionstate.h"
#include "foundation/core/geometry.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/views/desktop.h"

CSumResultForm* gSumResultForm = nullptr;
// Works once per kept window: Press sets it, and ShowSumResultForm clears it after moving the next
// window.
bool CSumResultForm::offsetNextWindow = false;

namespace {

constexpr int32_t kStagger = 20;
// Where the kept window stood (global content top left), for staggering the next.
LongPoint gKeptAt{};

}  // namespace

void CSumResultForm::Before(CObject* data) {
  CForm::Before(data);
  for (int16_t n = 0; n < 3; ++n)
    if (auto* value = dynamic_cast<CXEditText*>(GetPane(int16_t(kFirstValueItem + n)))) value->SetMode(kValueEntryMode);
}

// Hides the value fields as well as zeroing them; SetSum shows one again when it gets a label.
void CSumResultForm::Reset() {
  SetTextCString(kTitleItem, "");
  SetTextCString(kCountItem, "0");
  for (int16_t n = 0; n < 3; ++n) {
    SetTextCString(int16_t(kFirstLabelItem + n), "");
    SetFloat(int16_t(kFirstValueItem + n), 0);
    HideItem(int16_t(kFirstValueItem + n));
  }
}

void CSumResultForm::SetRecordCount(ConstStringPtr title, int32_t count) {
  SetTextString(kTitleItem, title);
  SetTextCString(kCountItem, std::to_string(count).c_str());
}

// For n = 1 the label goes to item 3 and the value to item 7. An n outside 0 to 2 is ignored.
void CSumResultForm::SetSum(int16_t n, ConstStringPtr label, double value, int16_t) {
  if (n < 0 || n > 2) return;
  gEditText = nullptr;
  SetTextString(int16_t(kFirstLabelItem + n), label);
  const int16_t item = int16_t(kFirstValueItem + n);
  // The first byte of a Pascal string is its length, so an empty label hides the value.
  SetItemVisibility(item, label[0] > 0);
  SetFloat(item, value);
}

void CSumResultForm::FollowOptionKey(bool option) {
  if (modal || gModal) return;
  SetTextCString(kButtonItem, option ? "Keep" : "Close");
}

void CSumResultForm::Dawdle(int32_t& sleep) {
  CForm::Dawdle(sleep);
  FollowOptionKey(ModifierKeyIsDown(optionKey));
}

// Keeping applies only when no modal form is up; otherwise Option is ignored and the button does
// its default action.
void CSumResultForm::Press(bool option) {
  if (!option || modal || gModal) {
    CForm::HitDefault();
    return;
  }
  HideItem(kButtonItem);
  // Giving up the shared pointer is what makes the next ShowSumResultForm build a new window
  // instead of refilling this one.
  if (gSumResultForm == this) gSumResultForm = nullptr;
  if (CXDataFile* storage = WindowPositionBlobStorage()) SaveWindowPos(storage);
  if (xwindow != nullptr) {
    LongPoint at{0, 0};
    xwindow->LocalToGlobal(at);
    gKeptAt = at;
  }
  offsetNextWindow = true;
}

void CSumResultForm::HitDefault() { Press(ModifierKeyIsDown(optionKey)); }

// A kept window is no longer the shared one, so the test stops its disposal from clearing the
// pointer to a newer window.
void CSumResultForm::Dispose() {
  if (gSumResultForm == this) gSumResultForm = nullptr;
  CForm::Dispose();
}

CSumResultForm* ShowSumResultForm(bool reset) {
  if (gSumResultForm != nullptr) {
    if (gSumResultForm->xwindow != nullptr) gSumResultForm->xwindow->Select();
    if (reset) gSumResultForm->Reset();
    return gSumResultForm;
  }
  auto* form = new CSumResultForm;
  form->modal = gModal;
  // The modal state is entered before the form is built, so a failed IForm has to leave it again.
  if (form->modal) _EnterModalState(form);
  if (!form->IForm(form->modal ? CSumResultForm::kModalForm : CSumResultForm::kForm, nullptr, nullptr)) {
    if (form->modal) _ExitModalState();
    return nullptr;
  }
  if (CSumResultForm::offsetNextWindow && form->xwindow != nullptr) {
    // A window kept at (100, 60) puts the next at (120, 80).
    form->xwindow->Move(gKeptAt.h + kStagger, gKeptAt.v + kStagger);
    CSumResultForm::offsetNextWindow = false;
  }
  gSumResultForm = form;
  form->Reset();
  // Its template leaves the window hidden: the modal variant shows in its loop, this one here.
  if (!form->modal && form->xwindow != nullptr && !gSuppressNewWindowSelect) form->xwindow->Select();
  return form;
}

// Returns at once for null or for the ordinary variant, so callers can pass on the result of
// ShowSumResultForm unchecked.
void WaitIfSumResultModal(CSumResultForm* form) {
  if (form != nullptr && form->modal) ModalForm(form, 0, nullptr, nullptr);
}
