// The date the program was built, shown in the About box. It comes from the build
// (QS_BUILD_DATE, set on this file alone so that a new date recompiles nothing else).
#include "app/shell/shellhelpers.h"

#ifndef QS_BUILD_DATE
#define QS_BUILD_DATE __DATE__
#endif

const char* BuildDate() { return QS_BUILD_DATE; }
