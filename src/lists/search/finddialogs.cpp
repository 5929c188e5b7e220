// Placeholder until the find dialogs land.
#include "lists/search/finddialogs.h"

bool Find(CSelection*, ListWindow*) { return false; }
bool FindPseudo(int16_t, bool, bool, StringPtr) { return false; }
void Replace(CRecordList*, bool) {}
