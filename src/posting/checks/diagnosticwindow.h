// The Diagnostics window: it runs the file system, index, ledger and transaction checks of
// the open document in that order with a progress bar each, writes what they find into
// its log (to copy or print), and offers the Repair menu. It is the feedback every check
// reports through. While a run goes only Stop acts: the window pumps the events itself
// from the progress updates, and refuses to close under the running check.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/forms/form.h"
#include "posting/checks/diagnosticfeedback.h"

class CProgressControl;

// What the window reaches beyond posting; none: the service is not offered.
struct DiagnosticHooks {
  // Prints the log titled "Diagnostic" through the report engine's basic output dialog.
  void (*printLog)(const std::string& text) = nullptr;
};
extern DiagnosticHooks gDiagnosticHooks;

class CDiagnostic : public CForm, public MDiagnosticFeedback {
 public:
  static constexpr int16_t kForm = 16000;
  static constexpr int16_t kFileSystemBox = 1, kFileSystemBar = 2, kIndexBox = 3, kIndexBar = 4,
                           kStartItem = 5, kLogItem = 6, kStopItem = 7, kPrintItem = 8,
                           kLedgerBox = 9, kLedgerBar = 10, kDoneItem = 11, kTransactionBox = 12,
                           kTransactionBar = 13, kFixBox = 14, kRepairsItem = 15, kRepairItem = 17,
                           kVerboseBox = 18;
  // The Repair menu's actions.
  enum : int16_t {
    kReindex = 0, kClearPrintSettings = 1, kClearAllSettings = 2, kQuebecFix = 3,
    kYearEndPL = 4, kReCodeProducts = 5, kReCodeJobs = 6, kClearDeltaTypes = 7,
    kInvoiceCompletion = 8, kInexactZeroStock = 9, kConvertUTF8 = 10, kMisfinalisedGST = 11,
    kDebugMenu = 12, kSerialInventory = 13,
  };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void UpdateMenus() override;
  void ItemHit(int16_t item) override;
  void HitDefault() override;
  void HitCancel() override;
  bool Close(bool quitting) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;

  void LogError(ConstStringPtr line) override;
  void LogInfo(ConstStringPtr line) override;
  void SetProgressSteps(int32_t steps) override;
  void UpdateProgress(int32_t step) override;
  bool Stopped() override;

  // Runs the ticked checks in order.
  void Diagnose();
  bool Running() const { return running_; }
  // Everything logged so far, lines ended by carriage returns.
  std::string LogText();
  // The Repair menu as it is built now for these modifier keys: titles and action codes.
  std::vector<std::pair<std::string, int16_t>> RepairMenu(uint32_t modifiers) const;
  // Carries out one action of the Repair menu; a code out of range does nothing.
  void PerformRepair(int16_t action);
  CProgressControl* Bar(int16_t item) const;

 private:
  void LogLine(const std::string& line);
  void FlushLog();
  void ShowRunning(bool running);
  void MakeCurrent(int16_t bar);
  void CheckBoxHit(int16_t box);
  void EnableRepairs();
  void AskReindex();
  void ClearSettings(bool all);
  void PumpEvents();
  void KeysToWindow();
  bool ItemUsable(int16_t item);

  bool running_ = false;
  bool stop_ = false;
  CProgressControl* current_ = nullptr;
  uint32_t startTicks_ = 0;
  uint32_t drawTicks_ = 0;
  int32_t drawnValue_ = 0;
  std::string pending_;
  std::string log_;
};

// The Diagnostics command (1006) runs the window modally.
void InstallDiagnosticsCommand();

// Adds the Debug menu (99) to the main menu bar: one item for each table of the current
// schema that has fields, titled by its name, whose command (10000 + table) opens that
// table's list window. An item is enabled only while such a window is registered. Nothing
// when the menu is there already.
void InstallDebugMenu();
