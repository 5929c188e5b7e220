// What the validation lists ask of the choice lists.
#pragma once

#include <cstdint>
#include <string>

class CSelection;
class CXEditText;

// The choice list over the candidates (Lists records) with the typed text; true with the
// chosen member's Item when exactly one was chosen.
bool ChooseListMember(CXEditText* field, CSelection* candidates, const std::string& typed, std::string* item);
