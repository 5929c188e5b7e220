// The auto-allocation rule window: a rule's condition as terms over a statement line, a
// formula or a match with an outstanding invoice; what a matching line does (split to up to
// four accounts, pay a name's invoices, be skipped); to which lines it applies, its priority
// and whether it is switched off. The rules list's New, Duplicate and Modify open it, and so
// does New Rule from a statement line, which hands it the rule it prepared.
#pragma once

#include <cstdint>
#include <string>

#include "banking/rules/condition.h"
#include "framework/forms/rform.h"

class CSplit;

class CSplitForm5 : public CRForm {
 public:
  static constexpr int16_t kForm = 29380;
  static constexpr int16_t kClass = 37;
  enum : int16_t {
    kFormulaEditorItem = 1,
    kModeItem = 2,
    kFormulaItem = 3,
    kNameOrMemoCheck = 4,
    kMemoCheck = 5,
    kNameCheck = 6,
    kAmountCheck = 7,
    kRefCheck = 8,
    kNameOrMemoRelation = 9,
    kNameOrMemoText = 10,
    kMemoText = 11,
    kMemoRelation = 12,
    kNameText = 13,
    kNameRelation = 14,
    kRefText = 15,
    kRefRelation = 16,
    kAmountText = 17,
    kAmountRelation = 18,
    kContraText = 19,
    kContraRelation = 20,
    kAmount1Item = 21,
    kSplitRadio = 22,
    kAccount1Name = 23,
    kAccount1Item = 24,
    kAmount2Item = 27,
    kAccount2Item = 28,
    kAccount2Name = 29,
    kPercent1Check = 30,
    kPercent2Check = 31,
    kAmount3Item = 33,
    kAccount3Item = 34,
    kAccount3Name = 35,
    kPercent3Check = 36,
    kAccount4Item = 38,
    kAccount4Name = 39,
    kAllocateRadio = 40,
    kNameCodeItem = 41,
    kOKItem = 42,
    kCancelItem = 43,
    kPreviousItem = 44,
    kNextItem = 45,
    kSecondCheck = 46,
    kThirdCheck = 47,
    kFourthCheck = 48,
    kSkipRadio = 52,
    kNameNameItem = 53,
    kReceiptsRadio = 54,
    kPaymentsRadio = 55,
    kTrueLabel = 57,
    kBothRadio = 58,
    kContraCheck = 59,
    kInactiveCheck = 61,
    kPriorityItem = 62,
  };
  static constexpr int16_t kTermChecks[kTermCount] = {kNameOrMemoCheck, kMemoCheck, kNameCheck, kRefCheck,
                                                       kAmountCheck};
  static constexpr int16_t kTermRelations[kTermCount] = {kNameOrMemoRelation, kMemoRelation, kNameRelation,
                                                          kRefRelation, kAmountRelation};
  static constexpr int16_t kTermTexts[kTermCount] = {kNameOrMemoText, kMemoText, kNameText, kRefText, kAmountText};

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void LoadRec() override;
  void Before(CObject* data) override;
  void After() override;
  void ValidityCheck() override;
  void ItemHit(int16_t item) override;
  bool ExitTextField(int16_t item) override;

  // The next rule window opened takes the rule's fields from its condition to its priority
  // into its record, once.
  static void HandOverRule(const CSplit& prepared);
  static void ForgetHandedOverRule();

  // The condition the items show now.
  tRuleCondition ShownCondition();
  // Why the rule cannot be saved as it stands; empty when it can.
  const std::string& Refusal() const { return refusal; }

 private:
  CSplit* Rule() const;
  void ShowCondition(const tRuleCondition& condition);
  void ShowMode();
  void ShowTerm(int16_t check);
  void ShowParts();
  void ShowFirstShare();
  void ShowAction();
  void ShowAccountName(int16_t field, int16_t nameItem);
  void ShowNameName();
  bool Customers();
  void EditFormula();

  std::string refusal;
  std::string toldRefusal;  // the tip shown for it, once
  CRuleNames names;
};

// Registers the rule window's class and makes the rules list open it.
void InstallRuleWindow();
