// Validation lists: an edit field's validation key names a string kept in the user's
// settings, "List:" and a list name (the value must be a member of that named list of the
// Lists table) or "Expr:" and an expression that must hold for the typed value (optionally
// ";" and the message to show when it does not). Here: reading and storing those strings,
// checking a field as it is left and before its record is saved, completing from a list,
// the named lists themselves, and the editor of a field's validation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mactypes.h"

class CXEditText;

// The Lists table: a list is a record of ListID "Lists" whose Item is its name; its members
// are the records whose ListID is that name.
enum : int16_t { kListIDField = 4, kListItemField = 5, kListCommentField = 6 };
inline constexpr const char* kListOfLists = "Lists";
inline constexpr size_t kListNameChars = 15;
inline constexpr size_t kListCommentChars = 67;
// The stock location field validates against this list whatever is stored for it.
inline constexpr int16_t kStockLocationKey = 21324;
inline constexpr const char* STOCK_LOCATIONS_LIST_NAME = "Stock Locations";
// What a record form is doing as its fields are checked before a save.
enum tDoingWhat : int16_t { kDoingNew = 0, kDoingDuplicate = 1, kDoingModify = 2 };

// Below 32 and "@" become blanks, the ends are trimmed, and the text is cut to 15 bytes on
// a whole UTF-8 character (then trimmed again).
void CleanListName(unsigned char* name);
std::string CleanListName(std::string_view name);

bool HasValidation(int16_t key);
// The key's string (a P-string of 256 bytes) and, when asked, its re-check option.
void LoadValidationDefinition(int16_t key, unsigned char* spec, int16_t* option);
std::string ValidationString(int16_t key, int16_t* option = nullptr);
// Both settings of the key (they reach the file with the next save); an empty validation string
// removes the validation.
void StoreValidationDefinition(int16_t key, const std::string& spec, int16_t option);

bool CustomValidate(CXEditText* field, unsigned char quiet);
bool ValidateFieldWithValidationString(CXEditText* field, unsigned char quiet, unsigned char* spec);
bool CheckValidation(CXEditText* field, tDoingWhat doing);
void AutoFillCustom(CXEditText* field);
void AutoFillCustomValidationString(CXEditText* field, unsigned char* spec);
void AutoFillCustomValidationString(CXEditText* field, std::string list);
bool EditValidationSpec(unsigned char* spec, unsigned char showOption, unsigned char& option);

// ---- the named lists ----

struct ListMember {
  int32_t slot = -1;
  std::string item, comment;
};
// Every list's name, in the table's order.
std::vector<std::string> ListNames();
bool ListExists(const std::string& name);
std::vector<ListMember> ListMembers(const std::string& name);
// Why a list cannot be made: an empty, reserved or used name.
enum class tListRefusal : uint8_t { kNone, kEmptyName, kNameUsed };
tListRefusal CheckNewListName(const std::string& cleanedName);
// The list record and its members (each cleaned, empty ones left out) in one database
// transaction; false, writing nothing, for a refused name.
bool CreateList(const std::string& name, const std::vector<std::string>& items);
// The lines of the editor's items text (carriage returns or line feeds between them).
std::vector<std::string> SplitListItems(std::string_view text);
// The list record, then its members, in one database transaction; false when the list
// record is in use elsewhere (nothing is deleted then).
bool DeleteList(const std::string& name);

// Gives record forms their validation hooks.
void InstallValidationLists();
