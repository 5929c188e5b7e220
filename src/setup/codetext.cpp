// Cleaning codes before they are saved.
#include "setup/codetext.h"

std::string CleanCodeText(std::string code) {
  for (char& c : code)
    if (c == '-' || c == '@' || static_cast<unsigned char>(c) < '!') c = '_';
  return code;
}
