#include "transactions/entry/depositform.h"

int32_t CDepositForm::atomic = 0;
int32_t CDepositForm::outDepositSeq = 0;

void CDepositForm::Setup(CObject*) { atomic = 0, outDepositSeq = 0; }
void CDepositForm::ValidityCheck() { valid = 0; }
bool CDepositForm::ExitTextField(int16_t item) { return CForm::ExitTextField(item); }
void CDepositForm::ItemHit(int16_t item) { CForm::ItemHit(item); }
void CDepositForm::After() {}
void CDepositForm::CancelForm() { CForm::CancelForm(); }
void CDepositForm::Dispose() { CForm::Dispose(); }
void CDepositForm::SetBankTextString() {}
