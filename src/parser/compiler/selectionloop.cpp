// The record domains of foreach: the records of a selection of one table, read one by one
// into a record object whose fields the loop body names as variable.field. The domain
// walks its own copy of the selection, so the script's selection value is left as it was.
// Records exist only while a document is open.
#include "database/fsselection.h"
#include "database/selection.h"
#include "model/records/record.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/loops.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

bool (*gLoopRecordFieldReader)(CRecord* record, int16_t field, tValue* result) = nullptr;

namespace {

constexpr int16_t kErrRecordUnreadable = 1005;

class CForLoopSelectionIdent : public CLoopControl {
 public:
  void Dispose() override {
    if (record_ != nullptr) record_->Dispose();
    record_ = nullptr;
    if (selection_ != nullptr) selection_->Dispose();
    selection_ = nullptr;
    CLoopControl::Dispose();
  }
  // Takes the selection over.
  bool Set(CSelection* selection) {
    selection_ = selection;
    record_ = MakeNativeRecord(selection->FileNum());
    if (record_ == nullptr) return false;
    record_->IRecord(selection_);
    return true;
  }
  bool Next() override {
    ++index_;
    if (index_ > selection_->RecordsInSelection()) return false;
    // The record's image is loaded through the selection it is bound to.
    if (!selection_->LoadRecordAtIndex(index_ - 1, record_->ImageBuffer())) {
      KillOperand(&value);
      MakeErrorValue(&value, kErrRecordUnreadable);
      index_ = selection_->RecordsInSelection();
      return false;
    }
    KillOperand(&value);
    MakeNumberValue(&value, double(index_));
    return true;
  }
  CRecord* GetRecord() override {
    return index_ >= 1 && index_ <= selection_->RecordsInSelection() ? record_ : nullptr;
  }

 private:
  CSelection* selection_ = nullptr;
  CRecord* record_ = nullptr;
  int32_t index_ = 0;
};

}  // namespace

CLoopControl* MakeSelectionLoop(CParser* parser, tToken type, tValue* argument) {
  if (gIFS == nullptr) {
    parser->Error(kErrNoDocument);
    return nullptr;
  }
  auto* selection = argument != nullptr && argument->kind == VSELECTION
                        ? dynamic_cast<CSelection*>(argument->selection)
                        : nullptr;
  if (selection == nullptr || selection->FileNum() != TokenToFileNum(type)) {
    parser->Error(kErrTypeConversion);
    return nullptr;
  }
  auto* loop = new CForLoopSelectionIdent;
  if (!loop->Set(static_cast<CSelection*>(selection->Copy()))) {
    loop->Dispose();
    parser->Error(kErrTypeConversion);
    return nullptr;
  }
  return loop;
}
