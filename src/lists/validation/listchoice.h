// What the validation lists ask of the choice lists and of the completion floater.
#pragma once

#include <cstdint>
#include <string>

class CSelection;
class CXEditText;

// The choice list over the candidates (Lists records) with the typed text; true with the
// chosen member's Item when exactly one was chosen.
bool ChooseListMember(CXEditText* field, CSelection* candidates, const std::string& typed, std::string* item);
// The completion floater: whether the field may complete, completing from a table's cache
// with a filter tag or from a list of the caller's own, and closing it.
bool CompletionAllowed(CXEditText* field);
void CompleteFromTable(CXEditText* field, int16_t table, const std::string& filter);
void CompleteFromText(CXEditText* field, const std::string& list);
void CloseListCompletion();
