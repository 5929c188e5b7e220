// Check boxes and radio buttons of forms: buttons made in the native check-box and
// radio-button kinds. The radio buttons with one group number in a form belong to a
// radio group, a bureaucrat between them and the form that keeps exactly one of them on:
// its station. The form keeps the station (CForm::radioGroups); the group turns buttons
// on and off through it and passes their messages up.
#pragma once

#include <cstdint>

#include "framework/forms/xbutton.h"

class CForm;
class CXRadioButton;

class CXCheckBox : public CXButton {
 public:
  // A title ending in '-' makes a small box 6 points wider on each side.
  void IXCheckBox(CView* enclosure, CBureaucrat* supervisor, const tTemplate& item,
                  int16_t itemNumber);
  bool IsChecked();
  // After the native box has turned itself: the item's message to the supervisor.
  void DoGoodClick(int16_t part) override;
};

class CXRadioGroup : public CBureaucrat {
 public:
  void IXRadioGroup(CForm* form, int16_t groupNumber);
  // Turns the station off and the button on; the form learns the new station.
  void ChangeStation(CXRadioButton* button);
  CXRadioButton* GetStation();
  int16_t GroupNumber() const { return number; }
  // The group goes with its last button.
  void AddButton() { ++buttons; }
  void RemoveButton();

  int16_t number = 0;

 private:
  CForm* form_ = nullptr;
  int32_t buttons = 0;
};

// The form's radio group of the number, made when the form has none yet.
CXRadioGroup* FindOrMakeRadioGroup(CForm* form, int16_t groupNumber);

class CXRadioButton : public CXButton {
 public:
  void IXRadioButton(CView* enclosure, CXRadioGroup* group, const tTemplate& item,
                     int16_t itemNumber);
  int16_t GetIdNumber() const { return idNumber; }
  // Becomes the station (turning the old one off), then sends its message up.
  void DoGoodClick(int16_t part) override;
  void Dispose() override;

  int16_t idNumber = 0;
  CXRadioGroup* group = nullptr;
};
