// What a code may hold once saved: a typed code cannot take "-", "@" or blanks, but a paste
// or a script's value can, and "1-1000" would then read as account 1, department 1000.
#pragma once

#include <string>

// The code with each "-", "@" and character below "!" turned into "_".
std::string CleanCodeText(std::string code);
