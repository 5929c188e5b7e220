// The options window of a Payments import map: how an invoice is found by its reference,
// how a worked-out invoice list takes credit notes, and whether lines that share the value
// of a field make one transaction. It edits the map it is given; accepted, the map's
// options word is replaced whole.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/forms/form.h"

class CMapList;

class CImportPayOptions : public CForm {
 public:
  static constexpr int16_t kForm = 8345;
  enum : int16_t {
    kOKItem = 1,
    kCancelItem = 2,
    kTheirRefCheck = 5,
    kOurRefCheck = 6,
    kFieldLabel = 8,
    kGroupFieldPopup = 9,
    kEachLineRadio = 10,
    kGroupedRadio = 11,
    kEachLineNote = 12,
    kMethodPopup = 17,
  };

  // map is edited in place; it outlives the window.
  explicit CImportPayOptions(CMapList* map) : map_(map) {}
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  // The Transaction fields pop-up 9 offers, in its order.
  const std::vector<int16_t>& GroupFields() const { return fields_; }

 private:
  void ShowGrouping();
  CMapList* map_;
  std::vector<int16_t> fields_;
};

// Runs the window modally over the map; true when the user accepted it.
bool RunPayOptions(CMapList* map);
