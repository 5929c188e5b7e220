// The validation lists' use of the choice list and of the completion floater.
#include "lists/validation/listchoice.h"

#include "database/selection.h"
#include "foundation/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/choice/chooserecs.h"
#include "lists/validation/validation.h"
#include "model/record.h"
#include "schema/schema.h"

namespace {
constexpr int16_t kListItemsColumnSet = 1997;
}

bool ChooseListMember(CXEditText* field, CSelection* candidates, const std::string& typed, std::string* item) {
  if (!candidates) return false;
  // The list works on a copy: the candidates stay the caller's.
  auto* offered = static_cast<CSelection*>(candidates->Copy());
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(offered);
  auto* request = new tChoiceRequest;
  Str255 text;
  StdToP(typed, text);
  request->selection = offered;
  request->record = record;
  request->columnSet = kListItemsColumnSet;
  request->singleChoice = 1;
  request->typed = text;
  request->allowNew = 0;
  request->filterTab = kNoToolbarTab;
  (void)field;
  ModalForm(new CEscapeList, CEscapeList::kForm, request, nullptr);
  bool chosen = offered->RecordsInSelection() == 1;
  if (chosen) {
    offered->FirstRecord();
    record->Read();
    Str255 value;
    record->GetText(kListItemField, value);
    *item = PToStd(value);
  }
  request->Dispose();
  record->Dispose();
  offered->Dispose();
  return chosen;
}

bool CompletionAllowed(CXEditText*) { return false; }
void CompleteFromTable(CXEditText*, int16_t, const std::string&) {}
void CompleteFromText(CXEditText*, const std::string&) {}
void CloseListCompletion() {}
