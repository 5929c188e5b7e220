/*
 * Runs the button, pane and text installers in turn.
 */
#include "framework/formmakers.h"

void InstallFormItemMakers() {
  InstallButtonMakers();
  InstallPaneMakers();
  InstallTextMakers();
}
