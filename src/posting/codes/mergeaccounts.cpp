// Merging one account into another: its ledgers, lines and references carried to the target.
#include "posting/codes/codekinds.h"

bool MergeAccounts(ConstStringPtr, ConstStringPtr, tCodeChange& change) {
  return change.Refuse("not built yet");
}
