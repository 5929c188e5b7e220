// The formula find dialog: the expression editor in its "Find Records where:" mode over a
// selection, which searches the selection's table (with the related table's names when
// the formula uses them) and can switch to the simple find dialog. A variant only builds
// the formula; and the editor's replace mode sets a chosen field of every record of a
// selection to a formula's value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/fielddialog.h"
#include "lists/namespace.h"

class CNameTable;
class CPopup;
class CRecord;
class CSelection;
class ListWindow;

class CFindAdvanced : public CFieldDialog, public MNameSpace {
 public:
  // Set by the analysis window: offer the searched table's own fields only.
  static bool ownFileOnly;

  // The selection searched (not owned) and the list window it belongs to, or null.
  CFindAdvanced(CSelection* sel, ListWindow* list) : searched(sel), list(list) {}

  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void Dispose() override;

  void AddNamesToNameTable(CNameTable* table, unsigned char flag) override;
  void AddNamesToStringList(CFieldList* list) override;
  bool Strict() override { return true; }

 protected:
  // Checks the formula as the editor does, telling whether it used a related name.
  bool CheckFormula(bool* related);

  CSelection* searched;
  ListWindow* list;
  CRecord* record = nullptr;            // of the searched table, owned
  CRecord* relatedRecord = nullptr;     // of the related table, owned
  CSelection* relatedSelection = nullptr;
  CSelection* original = nullptr;      // the selection as the dialog found it, owned
  CNameTable* relatedNames = nullptr;   // owned, without parent

 private:
  // The pasted log of the debug mode: the transactions (or their lines) it names.
  void SelectFromLog(const std::string& log);
};

// The same dialog building a formula into previous_search without searching.
class CSearchPseudo : public CFindAdvanced {
 public:
  using CFindAdvanced::CFindAdvanced;
  void Before(CObject* data) override;
  void After() override;
};

// The editor's replace mode over a selection: pop-up 13 offers the fields a user may
// change, and OK sets the chosen one to the formula's value in every record.
class CReplace : public CFieldDialog, public MNameSpace {
 public:
  explicit CReplace(CSelection* sel) : selection(sel) {}

  void Before(CObject* data) override;
  void After() override;
  void Dispose() override;

  // Fills the field pop-up with the fields of the selection's table a user may change,
  // then those of Detail for Transaction and of Build for Product, sorted in sections.
  void AddMutableFieldsToMenu(CPopup* popup);

  void AddNamesToNameTable(CNameTable* table, unsigned char flag) override;
  void AddNamesToStringList(CFieldList* list) override;
  bool Strict() override { return true; }

  int32_t result = 0;   // DoReplace's answer once run
  int32_t changedCount = 0;  // the records it changed

 private:
  // A pop-up item's table and field.
  struct Choice {
    int16_t table;
    int16_t field;
  };
  CSelection* selection;
  CRecord* record = nullptr;
  std::vector<Choice> choices;  // by pop-up item from 1
};

// Runs the formula replace dialog modally on `sel`; true when a replacement ran.
bool RunReplaceByFormula(CSelection* sel);
