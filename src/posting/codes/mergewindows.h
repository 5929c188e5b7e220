// Merging an account or a name that has transactions into another record of its kind, as
// the account and names lists offer in place of deleting it: the modal merge windows (form
// 26707) and the roads that run them. Each road is one abortable database transaction: the
// merge, the sticky notes moved and the merged-away record deleted, whole or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "lists/choice/chooserecs.h"
#include "platform/mactypes.h"

class CRecord;
class CSelection;

// What an opener hands a merge window. The candidates and the record stay the opener's.
struct tMergePB : public CObject {
  CSelection* candidates = nullptr;  // the records offered as targets
  int16_t listLayout = 0;            // column set: 990 accounts, 982 names
  uint8_t singleChoice = 1;
  CRecord* record = nullptr;  // the record merged away, read
  // Out: whether the merge button merged; why a merge was refused (empty when it was not).
  bool merged = false;
  std::string why;
};

class CMergeForm : public CChooseRecs {
 public:
  static constexpr int16_t kForm = 26707;
  static constexpr int16_t kCodeItem = 1;
  static constexpr int16_t kListItem2 = 2;
  static constexpr int16_t kMergeItem = 3;
  static constexpr int16_t kMessageItem = 9;
  static constexpr uint32_t kCodeEntryMode = 156;

  bool IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) override;
  void Setup(CObject* data) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void After() override;
  void CancelForm() override;
  void Dispose() override;

 protected:
  // The code of the first highlighted row, for the code field.
  virtual std::string CodeOfHighlight();
  virtual bool DoMerge();
  virtual size_t CodeLimit() const { return 13; }

  tMergePB* block = nullptr;
  tChoiceRequest ownRequest;
  CSelection* shown = nullptr;  // owned: the copy of the candidates the list shows
  CRecord* shownRecord = nullptr;  // owned
};

class CMergeNameForm : public CMergeForm {
 public:
  void ValidityCheck() override;

 protected:
  std::string CodeOfHighlight() override;
  bool DoMerge() override;
  size_t CodeLimit() const override { return 12; }
};

// The account list's merge of the account with this code: the window over the accounts of
// its type, system type and currency, and after a merge the account deleted with its
// ledgers. True when it merged; a cancel or a refusal (told in an alert) leaves the
// document as it was.
bool MergeAccountFromList(ConstStringPtr accountCode);
// The names list's merge of the name with this code: the window over the ordinary names of
// its currency whose customer and supplier types are at least its own, and after a merge
// the name deleted. A name holding an overpayment is refused (alert 169).
bool MergeNameFromList(ConstStringPtr nameCode);

// What the merge button does, without the window: for scripts, importers and tests. The
// same checks, one abortable transaction; false with why when refused.
bool MergeAccountAway(ConstStringPtr account, ConstStringPtr target, std::string* why = nullptr);
bool MergeNameAway(ConstStringPtr name, ConstStringPtr target, std::string* why = nullptr);

// The merge-accounts window's verdict on a typed target for the account: empty when the
// merge button may be enabled, else the message item 9 shows (which may itself be empty).
// The candidates are not narrowed.
bool MergeAccountTargetValid(CSelection* candidates, CRecord* account, const std::string& typed,
                             std::string* message);
