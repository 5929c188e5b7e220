// The write-off dialog: the date and period of the write-offs, their analysis and
// description, and the write-off accounts for debtor and creditor invoices.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

struct tWriteOffConfPB;

class CWriteOffConf : public CForm {
 public:
  static constexpr int16_t kForm = 28041;
  static constexpr int16_t kPeriod = 2, kOK = 5, kCancel = 6, kDate = 8, kAnalysis = 9, kDebtorLabel = 10,
                           kDescription = 11, kDebtorAccount = 12, kDebtorName = 13, kCreditorLabel = 14,
                           kCreditorAccount = 15, kCreditorName = 16;

  // The block is the caller's; an accepted form has written it.
  explicit CWriteOffConf(tWriteOffConfPB* block) : block_(block) {}
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;

 private:
  // Whether the account field's code names exactly one ledger of a non-system account.
  bool Usable(int16_t item);
  tWriteOffConfPB* block_;
};

// Whether an account-department code names exactly one ledger of an account that is not a
// system account; a code without "-" is the account without department, one ending in "-"
// names it too.
bool UsableWriteOffAccount(ConstStringPtr code);

// Runs the dialog over the block; false when cancelled. Without a user interface the block
// is taken as it stands.
bool AskWriteOff(tWriteOffConfPB& block);
