// What the code checks share: reading and writing the field, the window guard, the choice
// list's run and the record forms opened for a new record.
#pragma once

#include <cstdint>
#include <string>

#include "lists/choice/choicerequest.h"
#include "platform/mactypes.h"

class CRecord;
class CSelection;
class CXEditText;

namespace codecheck {

inline constexpr int16_t kNameFormClass = 4;
inline constexpr int16_t kNameForm = 19833;
inline constexpr uint16_t kNoSystem = 0x2020;  // two blanks: not a system account
inline constexpr int16_t kHeaderFlag = int16_t(0x8000);
inline constexpr size_t kNameCodeLimit = 11;

// Whether the user holds the privilege (every one, unless the shell says otherwise).
bool Allowed(int16_t privilege);
std::string Lower(std::string text);

// The field's text, at most max bytes.
std::string ReadField(CXEditText* field, size_t max);
// The text into the field, marked changed and reformatted.
void FillField(CXEditText* field, const std::string& text);
// A failed check: the text without trailing "@", written back and marked changed; false.
bool Refuse(CXEditText* field, std::string text);
// The field's form is marked modified.
void MarkFormModified(CXEditText* field);
// True when the list must not open: the field's window is behind a modal form and no
// progress window is up. The field is then emptied and marked unchanged.
bool GuardedOut(CXEditText* field);
// Takes out the codes that begin with "~".
void DropHidden(CSelection* selection, int16_t codeField);
// The text before its first "@", at most max bytes.
std::string BeforeWildcard(const std::string& text, size_t max);
// The text without one trailing "@".
std::string WithoutTrailingAt(const std::string& text);

// Runs a choice list over the selection; answers whether the user asked for a new record.
// The selection holds the choice afterwards (empty on cancel). accountChooser: form 13224.
bool RunChoiceList(CSelection* selection, int16_t columnSet, const std::string& typed, bool allowNew,
                   tFilterID filterTab, bool accountChooser = false);
// The record form of the class on an empty selection of the table, run modally; whether it
// was accepted. False at once when the class has no maker.
bool RunNewRecordForm(int16_t table, int16_t formClass, int16_t formNumber);
// Whether the table's record form class has a maker (New is offered only then).
bool CanMakeRecordForm(int16_t formClass);

// Searches: a new search (mode 0) or narrowing (1) of a text field.
void SearchText(CSelection* selection, int16_t mode, int16_t field, int16_t relation, const std::string& text);
void SearchTwoLetter(CSelection* selection, int16_t mode, int16_t field, int16_t relation, uint16_t value);
// The text of a field of the selection's current (first) record.
std::string FirstText(CSelection* selection, int16_t field);
// The record's notes (sticky notes), when the notes are installed.
void ShowNotes(int16_t table, uint32_t sequence, bool first, bool second);

}  // namespace codecheck
