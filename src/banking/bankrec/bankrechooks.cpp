// Fills the start form's hooks: Reconcile runs the reconciliation window modally over the
// start form's block (an old statement read-only), and Change... the opening-balance dialog.
#include "banking/bankrec/bankrechooks.h"

#include "banking/bankrec/bankrec5.h"
#include "framework/forms/modal.h"
#include "receivables/banking/bankprerec.h"

namespace {

void RunReconciliation(tReconPB& block, bool includeUnposted) {
  auto* window = new CBankRec5;
  window->SetIncludeUnposted(includeUnposted && block.oldStatement == 0);
  ModalForm(window, CBankRec5::kForm, &block, nullptr);
}

bool ChangeOpening(tReconPB& block) {
  double amount = block.opening;
  auto* holder = new CBankRecAmount;
  holder->amount = &amount;
  const bool accepted = ModalForm(new CBankRecChangeO, CBankRecChangeO::kForm, holder, nullptr);
  holder->Dispose();
  if (accepted) block.opening = amount;
  return accepted;
}

}  // namespace

void InstallBankRecHooks() {
  gBankRecHooks.reconcile = RunReconciliation;
  gBankRecHooks.changeOpening = ChangeOpening;
}
