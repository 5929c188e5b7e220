// Placeholder until the find dialogs land.
#include "lists/search/replace.h"

int32_t DoReplace(int16_t, ConstStringPtr, CSelection*, bool, bool, int32_t* count) {
  *count = 0;
  return kReplaceFormulaFailed;
}
bool DoSum(ConstStringPtr, CSelection*, double* total, CNameTable*) {
  *total = 0;
  return false;
}
bool DoConcat(ConstStringPtr, CSelection*, StringPtr out, int32_t, ConstStringPtr, bool) {
  out[0] = 0;
  return false;
}
