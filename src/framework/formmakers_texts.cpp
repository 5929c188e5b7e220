#include "framework/formmakers.h"

void InstallTextMakers() {}
