// CTaxRateEntry6, the tax code window: one tax code made, copied or changed. A plain code
// (type 1 with paid and received accounts, type 2 with a received account only) has either
// all tax or a rate before and a rate from its changeover date; a combined code (type 3) is
// built from plain codes listed in its grid, each added or compounded. A code on detail
// lines keeps its type, and a combined one its parts. The window reads its own tax table
// for the grid's look-ups and reads it again after each save.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/rform.h"
#include "platform/mactypes.h"

class CEdList;
class CList;
class CTaxCombo;
class CTaxTab;

class CTaxRateEntry6 : public CRForm {
 public:
  static constexpr int16_t kForm = 9248;
  static constexpr int16_t kClass = 38;
  enum : int16_t {
    kCancel = 1, kOK = 3, kPrevious = 4, kNext = 5, kPaidLabel = 8, kCode = 9, kName = 10, kType = 11,
    kPaidAccount = 12, kRecAccount = 14, kAllTax = 22, kByDate = 24, kRate1 = 26, kDate = 27, kRate2 = 28,
    kGrid = 30, kAddRow = 31, kDeleteRow = 32, kCombinedRate = 34, kSalesNote = 37, kInUseNote = 38,
    kNoClicks = 39,
  };
  enum : int32_t { kAddRowCommand = 3008, kDeleteRowCommand = 3010 };
  // Upper case, a space typed as "_", and none of "@", quotes, "*", "+", ":" or ";".
  static constexpr uint32_t kCodeMode = 131220;
  static constexpr int16_t kCodeChars = 5;
  static constexpr int16_t kNameChars = 59;
  static constexpr int16_t kAccountChars = 7;
  static constexpr int16_t kFormulaChars = 31;
  static constexpr int32_t kMostRows = 7;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  bool TabbedOutOfLastField(int16_t focusClass) override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;

  CTaxCombo* Grid() const { return grid; }
  CTaxTab* Table() const { return table; }
  bool InUse() const { return inUse; }
  int16_t ChosenType() { return SelectedMenuItem(kType); }
  // The code as loaded begins with "*": a code nobody edits.
  bool StarCode() const { return starCode; }

 private:
  void ShowType();
  void ShowRateChoice();
  void GridChanged();
  bool CodeHasForbiddenCharacters(const std::string& code) const;

  CTaxTab* table = nullptr;  // owned
  CTaxCombo* grid = nullptr;
  CEdList* gridEd = nullptr;
  bool inUse = false;
  bool starCode = false;
};

// The formula of the rows: the first row's code, then for each further row "*" when it is
// compounded, else "+", and its code.
std::string TaxFormulaOfRows(const CList* lines);
// Whether any detail line, posted or not, carries the code.
bool TaxCodeOnDetailLines(ConstStringPtr code);

// Registers the window with the class makers.
void InstallTaxWindow();
