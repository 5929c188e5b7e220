// Filling the form item makers: each family of controls registers the makers of the
// template item kinds it builds. The program and the tests that want real controls call
// InstallFormItemMakers once before the first form opens.
#pragma once

void InstallFormItemMakers();

// One per family, each in its own source file.
void InstallButtonMakers();  // buttons, check boxes, radio buttons, popups, borders, lines
void InstallPaneMakers();    // pictures, web views, sliders, tab controls, list pictures
void InstallTextMakers();    // static texts and edit fields
