// Puts the About window, the two preferences windows and speech into the shell: their
// commands' makers, the About hook and speech's idle call.
#pragma once

void InstallSettingsWindows();
