// The makers of push buttons, check boxes, radio buttons, popups, frames and lines, and
// the period popups' refresh after a period opens.
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/popupfillers.h"
#include "framework/bridges/qswindow.h"
#include "framework/forms/xborder.h"
#include "framework/forms/xcheckbox.h"
#include "framework/forms/xpopup.h"
#include "model/ledgers/periodmenus.h"

namespace {

// Each control is made by its initializer over the enclosure, reporting to the form.
template <class Control, void (Control::*Init)(CView*, CBureaucrat*, const tTemplate&, int16_t)>
CPane* Make(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* control = new Control;
  (control->*Init)(enclosure, form, entry, item);
  return control;
}

CPane* MakeRadioButton(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  CXRadioGroup* group = FindOrMakeRadioGroup(form, entry.number);
  auto* button = new CXRadioButton;
  button->IXRadioButton(enclosure, group, entry, item);
  return button;
}

CPane* MakeBorder(CForm* form, int16_t, const tTemplate& entry, CView* enclosure) {
  auto* border = new CXBorder;
  border->IXBorder(enclosure, form, entry);
  return border;
}

}  // namespace

void InstallButtonMakers() {
  constexpr FormItemMaker kPushButton = Make<CXOButton, &CXOButton::IXOButton>;
  gFormItemMakers[kItemDefaultButton] = kPushButton;
  gFormItemMakers[kItemCancelButton] = kPushButton;
  gFormItemMakers[kItemButton] = kPushButton;
  gFormItemMakers[kItemCheckBox] = Make<CXCheckBox, &CXCheckBox::IXCheckBox>;
  gFormItemMakers[kItemRadioButton] = MakeRadioButton;
  gFormItemMakers[kItemPopup] = Make<CPopup, &CPopup::IPopup>;
  gFormItemMakers[kItemBorder] = MakeBorder;
  gFormItemMakers[kItemLine] = MakeBorder;
  gRefreshWindows = RefreshFormPeriodPopups;
  // Holding the modifiers shows the buttons' key equivalents.
  gBridgeHooks.formButtonIdle = CForm::FormButtonIdle;
}
