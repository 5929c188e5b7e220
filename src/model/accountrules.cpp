// The rules of the chart of accounts that ask the open document: whether an account,
// department or general code may go, and the look-ups of accounts and departments by code.
#include "model/accounts.h"
#include "model/docglobals.h"
#include "foundation/pstring.h"
#include "model/schema/schema.h"

namespace {

bool CodeIsBusy(int16_t table, ConstStringPtr code) {
  return gCodeUsedInOpenRecord != nullptr && gCodeUsedInOpenRecord(table, code);
}

}  // namespace

bool CAccount::TaxCodeExists(ConstStringPtr) {
  return false;
}

bool CAccount::IsDeletable() {
  return true;
}

bool CAccount::IsBusy() {
  Str255 code;
  RCode(code);
  return CodeIsBusy(kAccountFile, code);
}

bool CDepartment::IsBusy() {
  Str255 code;
  RCode(code);
  return CodeIsBusy(kDepartmentFile, code);
}

bool CDepartment::IsDeletable() {
  return true;
}

bool CGeneral::IsBusy() {
  Str255 code;
  RCode(code);
  return CodeIsBusy(kGeneralFile, code);
}

bool CGeneral::IsDeletable() {
  return true;
}

void LookupAccountTaxRate(ConstStringPtr, StringPtr taxCode) {
  taxCode[0] = 0;
}

void FullAccountName(ConstStringPtr, StringPtr name) {
  name[0] = 0;
}

bool NonPostingAcct(ConstStringPtr) {
  return false;
}

bool NonPostingDept(ConstStringPtr) {
  return false;
}
