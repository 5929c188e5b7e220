// CRecForm, the ready-made record window for tables without a window of their own
// (form 3314, class 11): every field of the current record in an editable grid, the
// record's slot, sequence number and last change beside it, and the record cycle (OK,
// Next, Previous) of every record form.
#pragma once

#include <cstdint>

#include "framework/forms/rform.h"

class CEditFields;

class CRecForm : public CRForm {
 public:
  static constexpr int16_t kForm = 3314;
  static constexpr int16_t kClass = 11;
  enum : int16_t {
    kPreviousItem = 1,
    kNextItem = 2,
    kFieldsItem = 4,
    kOKItem = 5,
    kSlotItem = 10,
    kSequenceItem = 11,
    kModifiedItem = 12,
    kNumberLabelItem = 13,
    kNumberItem = 14,
  };

  // The data is the selection; the record is a generic one of its table, made here.
  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;

  CEditFields* FieldGrid() const { return fields; }

 private:
  CEditFields* fields = nullptr;
};

// Gives the window factory its maker for class 11.
void InstallRecordForms();
