#include "render/renderhooks.h"

void InstallRenderHooks() {}
