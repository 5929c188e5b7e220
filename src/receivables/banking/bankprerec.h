// The start of a bank reconciliation (form 20841, command 2014): the account, its current
// statement's date, number and balances, loaded from and saved to the BankRecs table; an
// old, finalised statement can be looked at (Load Old...) and every reconciliation from it
// on cleared. The reconciliation window itself and the opening-balance dialog belong to
// the layers above, through BankRecHooks.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "receivables/banking/bankrecs.h"

class CStringList;

struct BankRecHooks {
  // The reconciliation window over the saved statement (or the old one being viewed).
  // None: Reconcile saves the statement and closes.
  void (*reconcile)(tReconPB& block, bool includeUnposted) = nullptr;
  // The dialog that changes the opening balance (block.opening); true when changed.
  // None: its button stays dim.
  bool (*changeOpening)(tReconPB& block) = nullptr;
};
extern BankRecHooks gBankRecHooks;

class CBankPreRec : public CForm {
 public:
  static constexpr int16_t kForm = 20841;
  static constexpr int32_t kCommand = 2014;
  static constexpr int16_t kOldStatementsColumnSet = 523;
  enum : int16_t {
    kAccount = 1, kDate = 2, kReconcile = 6, kStatement = 7, kOpening = 8, kClosing = 10, kUnposted = 13,
    kChangeOpening = 14, kLoadOld = 15, kClear = 16, kCancel = 17, kOtherCode = 18,
  };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void Setup(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

  tReconPB* Block() const { return block; }
  bool ShowingOld() const { return block && block->oldStatement != 0; }
  // Loads the finalised statement with that SequenceNumber as Load Old... does after the
  // choice; false when the account has none such.
  bool ShowOld(int32_t sequence);
  // Clears every reconciliation from the old statement shown (after the question).
  void ClearFromShown();

 private:
  void AccountChosen();
  void ShowCurrent();
  void LoadOld();
  std::string AccountCode(int16_t item) const;

  tReconPB* block = nullptr;  // the caller's
  CStringList* accounts = nullptr;
  int16_t otherItem = 0;  // the pop-up's "Other..." item
  int16_t shownItem = 0;  // the pop-up's item of the block's account
};

// Opens the window modally over a block of its own; whether a statement was saved (or an
// old one chosen for viewing). Without a bank account to reconcile it tells the user so.
bool RunBankPreRec();
