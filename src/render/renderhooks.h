// The services the layers below rendering reach through hooks, filled at start by the
// program (and by tests that want the real ones).
#pragma once

void InstallRenderHooks();
