// The code checks entry windows call as the user leaves a code field: each looks the typed
// text up in its table, fills the field with the one record that answers, or opens a choice
// list over the candidates, from which the user may also make the record on the spot. A
// check answers true when the field may be left (a record was taken, or the field is empty)
// and false when it must be corrected. "@" after a code's first characters matches every
// code that starts with them; codes beginning with "~" are never offered.
#pragma once

#include <cstdint>

#include "lists/choice/choicerequest.h"
#include "platform/mactypes.h"

class CForm;
class CName;
class CXEditText;

// The document type of every document this program makes and opens: its bit 2 or 4 picks
// the account list without departments and product form 17528; bit 8 the choice lists' finds.
inline constexpr int16_t kDocumentType = 4;

// Any non-system account; any non-system or bank account (CheckTypeAccount's type word).
inline constexpr int16_t kAnyAccountType = 0x2A2A;
inline constexpr int16_t kAnyOrBankAccountType = 0x2A42;

// The department marker of the account checks, then the department chosen in the chooser.
extern Str31 gPopDepartment;
// The code a record form proposes for a new record asked for from a choice list.
extern Str255 gNewestAccount, gNewestName, gNewestProd, gNewestJob;
// Set while such a record form runs on the fly from a check.
extern bool gOTFAccount, gOTFName, gOTFProd, gOTFJob;
// While a job window checks its client code, the job's description: the name of a client
// made on the fly.
extern Str63 gOTFJobName;
// The types of a name made from a choice list: customer type times 256 plus supplier type.
extern int16_t gNewNameTypes;

// What the checks need from other parts of the lists; none installed: nothing shown.
struct CodeCheckHooks {
  // The record's sticky notes (table, sequence number, the two flags of the caller's view).
  void (*checkForNotes)(int16_t table, uint32_t sequence, bool first, bool second) = nullptr;
};
extern CodeCheckHooks gCodeCheckHooks;

bool CheckAccount(CXEditText* field, unsigned char ledgerRequired, unsigned char deptOptional,
                  tFilterID filterTab);
// An account field of a dialog as the user types in it: the code completed as typed, a code
// with "@" checked through the choice list (unless *guard says the list is already up) and
// cut before its "@", and the account's full name shown in nameItem.
void CompleteAccountField(CForm& form, int16_t item, int16_t nameItem, int16_t length, tFilterID filterTab,
                          bool* guard);
// type: an account type, a system type, kAnyAccountType or kAnyOrBankAccountType.
// fullName, typeOut and expression may be null.
bool CheckTypeAccount(CXEditText* field, short type, unsigned char* fullName, unsigned char alwaysList,
                      tFilterID filterTab, short* typeOut, unsigned char const* expression);
// A negative wanted type turns on sundry patterns (a code ending in "." matches its branches).
// nameOut, colour and currency may be null.
bool CheckName(CXEditText* field, unsigned char* nameOut, short custType, short suppType,
               unsigned char mayAddOrChange, short* colour, unsigned char upgradeTypes, tFilterID filterTab,
               unsigned char* currency);
bool CheckProduct(CXEditText* field, unsigned char mayAdd, unsigned char stockOnly, tFilterID filterTab);
bool CheckJob(CXEditText* field, unsigned char mayAdd, tFilterID filterTab);
bool CheckAssetCat(CXEditText* field, unsigned char allowNew, tFilterID filterTab);
bool CheckTaxCode(CXEditText* field, unsigned char allowType3, unsigned char allowTypes01,
                  unsigned char quickAccept);
// Departments are chosen with their accounts: always false.
bool CheckDept(unsigned char const* code, unsigned char* out, tFilterID filterTab);

// "s=" and one "*" for each level the logged-in user lies below 5: the filter that hides
// accounts above the user's level in completion lines.
const char* GetUserSecFilterStr();
// "debtor"/"customer", the joiner, "creditor"/"supplier"; "<other>" for none.
void GetNameTypeStr(short custType, short suppType, unsigned char const* joiner, unsigned char* out);
// A new name made from the sundry master through the name form; true when it was made.
bool CloneSundry(CName* master);

// Fills the document Preferences' account check with these checks.
void InstallCodeChecks();
