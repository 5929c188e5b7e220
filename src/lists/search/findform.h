// The simple find dialog: the user picks a field, a relation and a value, which the dialog
// writes as a search formula for the search engine, reading the last one it wrote back
// into its controls next time. The same dialog in replace mode sets a field of the
// highlighted records; CFindPseudo only builds the formula.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CPopup;
class CSelection;
class ListWindow;

class CFindForm : public CForm {
 public:
  static constexpr int16_t kForm = 15520;
  enum : int16_t {
    kPromptItem = 1,
    kFieldItem = 2,
    kRelationTextItem = 3,
    kTextRelationItem = 4,
    kDateRelationItem = 5,
    kNumberRelationItem = 6,
    kIsRelationItem = 7,
    kStampRelationItem = 8,
    kTextValueItem = 9,
    kNumberValueItem = 10,
    kDateValueItem = 11,
    kColourValueItem = 12,
    kYesNoValueItem = 13,
    kPeriodValueItem = 14,
    kEnumValueItem = 15,
    kWhereLabelItem = 17,
    kWithinItem = 18,
    kAddItem = 19,
    kDefaultItem = 21,
    kFormulaItem = 22,
  };
  // Items of the text relation pop-up.
  enum : int16_t {
    kBeginsWith = 1,
    kContains = 2,
    kIs = 3,
    kIsNot = 4,
    kDoesNotBeginWith = 5,
  };

  // The supervisor that opens the dialog in replace mode (the all-ones pointer).
  static CBureaucrat* ReplaceMarker();
  // A set a caller leaves for the next find dialog to search in; the dialog takes it.
  static CSelection* stuffedConstraintSel;
  // Set when a find dialog opens; cleared when one runs its search.
  static bool virgin;

  // The list window the dialog searches for (null: none); set before IForm.
  ListWindow* listWindow = nullptr;

  bool IForm(int16_t id, CObject* data, CBureaucrat* supervisor) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void Dispose() override;

  // The search text (or, in replace mode, the replacement formula) of the current choice.
  std::string BuildSearchArg();
  // The table and field of the chosen field name; false when none is chosen.
  bool GetFileAndFieldFromPopup(int16_t* table, int16_t* field);

  // What the dialog shows, for its callers and tests.
  bool ReplaceMode() const { return replaceMode; }
  int16_t RelationItem() const { return relationItem; }
  int16_t ValueItem() const { return valueItem; }
  CSelection* Selection() const { return selection; }
  CPopup* Popup(int16_t item);

 protected:
  // Shows the relation and value controls of the chosen field.
  void ChooseField();
  // Chooses the field, relation and value of a previous search; false when its field is
  // not offered.
  bool ReadPreviousSearch(ConstStringPtr text);
  void FillFieldPopup();
  // Narrows the selection to the set searched; find mode only.
  void NarrowToSearchedSet();

  CSelection* selection = nullptr;  // not owned
  CSelection* base = nullptr;       // owned
  CSelection* original = nullptr;   // owned; find mode only
  int16_t relationItem = kTextRelationItem;
  int16_t valueItem = kTextValueItem;
  bool replaceMode = false;
  int16_t replaceField = 0;
};

// The find dialog that only builds the formula into previous_search.
class CFindPseudo : public CFindForm {
 public:
  void Before(CObject* data) override;
  void After() override;
};

// The item of `relation` (a selection relation) in the relation pop-up; 0 when it has none.
int16_t FindRelopItem(int16_t relationControl, int16_t relation);
// Appends the table's field names that are offered (not hidden; every field in support
// mode; never a credential) and sorts the pop-up's sections. Bits 30 and 31 of the table
// argument are ignored.
void SearchableFieldsToMenu(int32_t table, CPopup& popup, bool);
// Sorts each run of items between separators by title, letter case ignored.
void SortMenuSections(CPopup& popup);
// A search of a word, "^" and a quoted text becomes `word = "@text@"`; others unchanged.
void TranslateIfIsContainsSearch(StringPtr text);

// The related table whose fields the find dialog offers too: Transaction Detail, Product
// Build, Name Memo, Detail Transaction; -1 for none.
int16_t FindRelatedTable(int16_t table);
