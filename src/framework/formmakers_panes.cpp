/*
 * Supplies the pane step of InstallFormItemMakers; its body registers no makers.
 */
#include "framework/formmakers.h"

void InstallPaneMakers() {}
