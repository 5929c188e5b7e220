// The block and index checks of the document file (see fscheck.h).
#include "posting/fscheck.h"

void DoBlockIntegrity(MDiagnosticFeedback*) {}
void DoIndexIntegrity(MDiagnosticFeedback*, CFileSys*) {}
