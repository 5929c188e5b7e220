// The auto-allocation rules' windows: the rules list (one window, from Lists > Auto-splits)
// and the simple rule window that adds and edits a rule.
#pragma once

#include <cstdint>

#include "framework/forms/rform.h"
#include "lists/toolbar/tabbedfilelist.h"

class CSplit;

// Every rule of the document, one highlighted at a time, beside an empty sidebar.
class CEditSplits : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 7004;
  static constexpr int16_t kListId = 1493;
  static constexpr int32_t kCommand = 12577;
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kStripItem = 3 };

  CEditSplits();
  void Setup(CObject* data) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
  void Dispose() override;
};
extern CEditSplits* gEditSplits;

// The rules list in front (opened when needed); null when it did not open.
CEditSplits* OpenAutoSplitsList();

// One rule: its match text and whether it begins or is found within a line's texts, the
// first account's percentage, the account the rest goes to, and whether matched lines are
// skipped. A rule prepared elsewhere (from a statement line) may be handed to the next
// window opened, whose record then takes its fields.
class CSplitForm : public CRForm {
 public:
  static constexpr int16_t kForm = 7005;
  static constexpr int16_t kClass = 28;
  enum : int16_t {
    kOKItem = 1,
    kCancelItem = 2,
    kPreviousItem = 3,
    kNextItem = 4,
    kModeItem = 5,
    kMatchItem = 6,
    kPercentItem = 7,
    kAccount1Item = 8,
    kAccount2Item = 9,
    kSkipItem = 10,
    kAccount1Name = 11,
    kAccount2Name = 12,
  };
  // The pop-up's items: the match text begins a text, or is found anywhere in one.
  enum : int16_t { kBeginsWith = 1, kContains = 2 };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void LoadRec() override;
  void Before(CObject* data) override;
  void After() override;
  void ValidityCheck() override;
  void ItemHit(int16_t item) override;
  bool ExitTextField(int16_t item) override;

  // The next rule window opened takes the rule's fields 4 to 14 into its record, once.
  static void HandOverRule(const CSplit& prepared);

 private:
  void EnableFields();
  void ShowAccountName(int16_t field, int16_t nameItem);
  CSplit* Rule() const;
};

// The rule window the rules list's New, Duplicate and Modify open: the simple one until a
// later subsystem installs its own.
struct tRuleWindow {
  int16_t form = CSplitForm::kForm;
  int16_t classId = CSplitForm::kClass;
};
extern tRuleWindow gRuleWindow;

// Registers the rules list with the list windows and the rule window's class.
void InstallSplitWindows();
// Fills the entry window's rule hooks and installs the windows above.
void InstallAutoSplitHooks();
