// The job window: one job created, duplicated or changed. Without extended job costing a
// job is a code, a description, a client, categories and a colour; with it the window grows
// five tabs: details (status, dates, pricing, work-in-progress account, custom fields), the
// comment, and the job's pending, processed and billed-up job-sheet entries. A new job's
// code is the next number of the job series, given back when the window is cancelled
// before any save used it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/rform.h"
#include "platform/mactypes.h"

class CJob;
class CJobEntry;
class CXRecList;

class CJobForm : public CRForm {
 public:
  static constexpr int16_t kForm = 8637;
  static constexpr int16_t kClass = 10;
  static constexpr int16_t kEntriesColumnSet = 1971;
  enum : int16_t {
    kTabs = 1, kCancel = 3, kOK = 4, kCode = 7, kColour = 8, kDescription = 9, kPrevious = 10, kNext = 11,
    kClient = 13, kClientName = 14, kStatus = 15, kCategory1 = 16, kCategory4 = 19, kComment = 20,
    kProject = 21, kManager = 22, kWIPAccount = 23, kStartDate = 24, kTargetDate = 25, kEndDate = 26,
    kBasis = 27, kAmount = 28, kClientButton = 29, kBilled = 31, kPercentSign = 32, kPercentComplete = 37,
    kOrderNum = 38, kContact = 44, kPhone = 46, kCategoryLabel1 = 48, kSmallFrame = 52, kCustomLabel1 = 53,
    kCustom1 = 57, kCustom4 = 60, kEntries = 61, kNote = 64, kLargeFrame = 65, kCustomLabel5 = 66,
    kCustom5 = 70, kCustom8 = 73, kStatusLabel = 75,
  };
  enum : int16_t { kMarkupEntry = 1, kQuoteEntry = 2 };
  // Job Flags: the pricing basis.
  enum : int16_t { kFlagMarkup = 1, kFlagQuote = 2 };
  static constexpr int32_t kShowClientCommand = 3052;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  bool CloseWind(CWindow* window) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void EnterTextField(int16_t item) override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void CancelForm() override;
  bool CodeUsedInRecord(int16_t table, ConstStringPtr code) override;
  void ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) override;
  // Tab switching (item 1): the layers of the chosen tab, the entries of tabs 3 to 5.
  void ItemEnabling(int16_t item);

  CJob* Job() const;
  bool Extended() const { return extended; }
  int16_t CurrentTab() const { return currentTab; }
  // The series number drawn for the job on display and not yet used by a save; "" none.
  const std::string& DrawnNumber() const { return drawnNumber; }
  // The markup and the quote the window holds while the basis switches.
  double HeldMarkup() const { return heldMarkup; }
  double HeldQuote() const { return heldQuote; }
  CXRecList* EntriesList() const { return entries; }

 private:
  void ShowClient(ConstStringPtr code);
  void SwitchBasis();
  void OpenClient();
  void FillEntries();
  void ShowEntries(bool show);
  void GiveBackDrawnNumber();

  bool extended = false;
  Str255 loadedCode = {};
  std::string drawnNumber;
  double heldMarkup = 0, heldQuote = 0;
  int16_t shownBasis = kMarkupEntry;
  bool amountEdited = false;
  int16_t currentTab = 1;
  int16_t activeItem = 0;
  int16_t tabField[6] = {};
  CSelection* entrySelection = nullptr;
  CJobEntry* entryRecord = nullptr;
  CXRecList* entries = nullptr;
};

// Set when the status menu of a job window was touched; the jobs list refreshes after a
// change that moved a job to another tab.
extern bool gDickedWithStatus;

// Registers the window with the class makers.
void InstallJobForm();
