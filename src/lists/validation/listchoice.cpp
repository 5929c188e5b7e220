// The validation lists' use of the choice list.
#include "lists/validation/listchoice.h"

#include "database/selection.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/checksupport.h"
#include "lists/validation/validation.h"
#include "schema/schema.h"

namespace {
constexpr int16_t kListItemsColumnSet = 1997;
}

bool ChooseListMember(CXEditText*, CSelection* candidates, const std::string& typed, std::string* item) {
  if (!candidates) return false;
  // The list works on a copy: the candidates stay the caller's.
  auto* offered = static_cast<CSelection*>(candidates->Copy());
  codecheck::RunChoiceList(offered, kListItemsColumnSet, typed, false, kNoToolbarTab);
  const bool chosen = offered->RecordsInSelection() == 1;
  if (chosen) *item = codecheck::FirstText(offered, kListItemField);
  offered->Dispose();
  return chosen;
}
