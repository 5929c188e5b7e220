// Font family numbers for the font dialog, with the report engine's fallbacks: a number no
// font has names "Lucida Grande", and a name that is no family is looked for as a face's name
// before it too becomes "Lucida Grande"'s number. Each fallback is logged.
#pragma once

#include <cstdint>
#include <string>

std::string ReportFamilyName(int16_t number);
int16_t ReportFamilyNumber(const std::string& name);

// Fills gFontNumberHooks.familyName and familyNumber.
void InstallFontNumberHooks();
