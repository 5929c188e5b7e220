// Placeholder until the engine lands: every search fails.
#include "lists/search/dosearch.h"

Str255 gSearchError;
Str255 previous_search;
bool gSwitchFind = false;

bool DoSearch(ConstStringPtr, CSelection*, bool, bool, CNameTable*, bool) { return false; }
int16_t IsOptimisableSearch(ConstStringPtr, CNameTable*, int16_t*, int16_t*, int16_t*, Str255*, int16_t*,
                            int16_t) {
  return 0;
}
tRelop TokenToRelop(int16_t) { return kRelEqual; }
bool IsRelopToken(int16_t token) { return token >= 12 && token <= 17; }
int16_t MatchRelop(ConstStringPtr) { return -1; }
void Eval(ConstStringPtr text, StringPtr out) {
  for (int i = 0; i <= text[0]; ++i) out[i] = text[i];
}
void DisposeSearchCache() {}
void InstallSearchEngine() {}
