/*
 * Supplies the button step of InstallFormItemMakers; its body registers no makers.
 */
#include "framework/formmakers.h"

void InstallButtonMakers() {}
