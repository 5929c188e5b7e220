/*
 * Runs the three family installers that register the form item makers.
 */
#include "framework/forms/formmakers.h"

void InstallFormItemMakers() {
  InstallButtonMakers();
  InstallPaneMakers();
  InstallTextMakers();
}
