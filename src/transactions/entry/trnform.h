// CTrnForm, the transaction entry window (form 20745, class 3): one window for every
// transaction type, over a selection of the Transaction table that the transactions list
// hands it (empty for a new transaction, one record before its first for a copy, the
// records to modify otherwise). It edits the transaction record and its detail lines, which
// its grid (CEditTrnDetails, frame 3) shows; the grid reads the window through
// ITrnDetailsOwner. Frame 4 holds the invoice-payment list that receivables provides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "framework/forms/rform.h"
#include "transactions/entry/invoicetotals.h"
#include "transactions/entry/trndetails.h"

class CEdList;
class CEditTrnDetails;
class CMenuToolIcon;
class CName;
class CProduct;
class CStringList;
class CStringTable;
class CSubFile;
class CTransaction;
class CXList;
struct TrnSplitPart;

// Form items the code addresses.
namespace trnitem {
enum : int16_t {
  kTabs = 2,
  kDetailFrame = 3,
  kInvoiceFrame = 4,
  kJournalAccountName = 5,
  kJournalProductName = 6,
  kName = 7,
  kOurRef = 8,
  kDate = 9,
  kPeriod = 10,
  kBank = 11,
  kTheirRef = 12,
  kDueDate = 13,
  kToFrom = 14,
  kMailing = 15,
  kDelivery = 16,
  kDescription = 17,
  kAnalysis = 18,
  kSalesperson = 19,
  kUser1 = 21,
  kUser4 = 24,
  kGross = 29,
  kPayMethod = 31,
  kColour = 32,
  kAmountLabel = 33,
  kOurRefLabel = 34,
  kToFromLabel = 35,
  kOK = 36,
  kPrevious = 38,
  kNext = 40,
  kNamePlace = 41,
  kWithName = 42,
  kTheirRefLabel = 43,
  kNameIcon = 44,
  kJournalProductLabel = 54,
  kJournalQuantityLabel = 55,
  kJournalAccountLabel = 56,
  kOpenProduct = 57,
  kOpenAccount = 58,
  kJournalInstruction = 59,
  kPost = 64,
  kPrint = 65,
  kNameLabel = 66,
  kJournalValueLabel = 67,
  kJournalValue = 68,
  kExpand = 70,
  kOwnDelivery = 71,
  kOwnMailing = 72,
  kFlag = 74,
  kAnalysisLabel = 75,
  kFlagLabel = 76,
  kSalespersonLabel = 77,
  kJournalAccount = 78,
  kJournalProduct = 79,
  kJournalQuantity = 80,
  kUser1Label = 81,
  kInsertLine = 85,
  kDeleteLine = 86,
  kPriceLevel = 87,
  kBanked = 88,
  kFreightCode = 89,
  kFreightDetail = 92,
  kFreightAmount = 94,
  kQuote = 96,
  kSalesOrder = 97,
  kOrderTotal = 98,
  kAllocate = 100,
  kLayoutNote = 101,
  kBankDetails = 102,
  kPromptDiscount = 103,
  kDefaultBank = 104,
  kDepositLodged = 105,
  kToolbarFrame = 106,
  kHold = 107,
  kRecurring = 108,
  kRecurrence = 109,
  kPostedMark = 110,
  kCurrency = 112,
  kBaseAmount = 113,
  kAttachment = 114,
  kPOProcess = 115,
  kDeposit = 116,
  kSOProcess = 117,
  kQUProcess = 118,
  kTerms = 119,
  kUser4Label = 125,
  // Labels of fields that have no label item of their own.
  kDescriptionLabel = 130,
  kPeriodLabel = 131,
  kDateLabel = 132,
  kDueLabel = 133,
  kBankLabel = 134,
  kMethodLabel = 135,
  kColourLabel = 136,
  kPriceLabel = 137,
  kProcessLabel = 138,
};
// The text-entry pane's mode bit that makes Tab pass the field by.
constexpr uint32_t kDontTabIntoMode = 0x8000;
}  // namespace trnitem

// What the checks before saving a receipt or payment of invoices settled for the writes:
// a supplier's overpayment and the account that takes it, whether write-offs or discounts
// are marked and their accounts, and the bank a payment between currencies clears through
// with the amount that arrives in the real one.
struct TrnPaymentPlan {
  double overpayment = 0;
  std::string suspenseAccount;
  bool writeOffs = false, discounts = false;
  std::string writeOffAccount, discountAccount;
  bool clearing = false;
  std::string clearingBank;
  double clearedAmount = 0;
};

class CTrnForm : public CRForm, public ITrnDetailsOwner {
 public:
  static constexpr int16_t kForm = 20745;
  static constexpr int16_t kClass = 3;
  static constexpr int16_t kInvoiceColumnList = 215;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  bool Close(bool quitting) override;
  void Dispose() override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;
  void LoadRec() override;
  void DoCommand(int32_t command) override;
  void AcceptForm() override;
  void ItemHit(int16_t item) override;

  // Whether the selected process mode of an order moves stock; always for other types.
  bool ProcessModeAffectsStock() override;

  // ITrnDetailsOwner
  uint16_t TransType() override { return transType; }
  CTransaction* Transaction() override;
  tDate TransDate() override;
  double TransGross() override;
  int16_t ProcessModeItem() override;
  CName* NameRecord() override;
  double NameDiscount() override { return nameDiscount; }
  double PromptDiscountPercent() override { return promptDiscountPct; }
  CXEditText* SalesPersonField() override;
  int16_t ColumnSet() override;
  int16_t ItemLayoutSet() override { return itemColumnSet; }
  int16_t AccountLayoutSet() override { return accountColumnSet; }
  tTrnGridOptions GridOptions() override;
  void SetAvailabilityNetOfOrders(bool on) override;
  std::string DefaultLocation() override;
  void SetDefaultLocation(const std::string& location) override;
  std::string FlagFieldText() override;
  uint32_t OrderSeqNum() override { return uint32_t(orderSeqNum); }
  CSelection* ProductSelection() override { return productSel; }
  std::string DetailsTitle() override;
  void JournalTotals(double* debits, double* credits) override;
  void GridItemHit(int16_t item) override;
  void SumColumns() override;
  void LinesChanged() override;
  void MarkChanged() override;
  bool SplitOrderLine(int32_t row, double quantity) override;
  bool MergeOrderLines(int32_t row) override;

  CEditTrnDetails* Grid() const { return grid; }

  // Layout by type: items shown and labelled, the window title with the type tool's
  // caption, and the validation lists of the free-text fields.
  void SetTrnItemVisibility(uint16_t type);
  void SetWindowTitle();
  void SetupValidationForTransType();
  // The title of a type: its credit form for a negative amount (not journals and quotes),
  // a journal's with its kind's name.
  static std::string TitleFor(uint16_t type, double gross, int16_t kind);
  // The reference drawn for a new or duplicate transaction goes back to its series.
  void GiveBackReference();

  // The form's own state.
  CEdList* detailEdList = nullptr;
  CSubFile* details = nullptr;
  uint16_t transType = 0;
  uint16_t shownType = 0;
  double sums[6] = {};
  CStringList* bankList = nullptr;
  bool itemLayout = false;
  double nameDiscount = 0;
  tDate loadedTransDate = 0;
  bool itemSetInstalled = false;
  Str31 journalStockCode = {0};
  double journalStockQty = 1.0;
  Str15 journalAccount = {0};
  bool payingInvoices = false;
  CXList* invoiceList = nullptr;
  CInvoiceTotals invoiceTotals;  // over invoiceList's rows
  CEdList* invoiceEdList = nullptr;
  CPane* invoicePane = nullptr;
  int16_t invoiceCount = 0;
  Handle invoiceInfo = nullptr;
  bool loading = false;
  bool nameAutoSplit = false;
  bool listScrollPending = false;
  bool openPeriodsOnly = false;
  bool expanded = false;
  int8_t extraRowLevel = 0;
  bool extraLayerShown = false;
  // What fitting the detail and invoice lists to whole lines took from them while the
  // address panel or custom rows take room, given back with the room.
  int16_t listSlack[2] = {0, 0};
  bool orderPanesMoved = false;
  bool fieldTouched[14] = {};
  bool isOrder = false;
  bool shownPosted = false;
  double orderGross = 0;
  double orderLinesGross = 0;
  double orderTax = 0;
  std::string tabSet;
  CXList* setAsideLines = nullptr;
  bool transChanged = false;
  bool showBackorders = false;
  int16_t returnField = 0;
  bool keepReference = false;
  Str15 reservedRef = {0};
  uint16_t reservedSeries = 0;  // the series reservedRef was drawn from
  float promptDiscountPct = 0;
  int16_t expandLevel = 0;
  Str15 bankCode = {0};
  double paymentTotal = 0;
  int16_t nameTermsBefore = 0;
  unsigned char nameTaxCodeBefore[6] = {0};  // a P-string of up to 5 characters
  bool nameHoldMatched = false;
  bool attachmentChanged = false;
  bool orderNumberRequired = false;
  int32_t seqNum = 0;
  int16_t processModeItem = 0;
  CSelection* committedDetails = nullptr;
  CStringTable* committedCache = nullptr;
  int32_t orderSeqNum = 0;
  bool actionPending = false;
  CSelection* productSel = nullptr;
  CProduct* product = nullptr;
  bool nameProcessed = false;
  int16_t itemColumnSet = 0;
  int16_t accountColumnSet = 0;
  TrnPaymentPlan paymentPlan;

  // Values that follow from others: due dates and the prompt discount from the name's
  // terms, the invoices a receipt or payment can pay, prices, addresses, the cheque number
  // from the bank, the currency, the totals, ship quantities and the base amount.
  void SetDueDates(bool setDue, bool setDiscount);
  void CheckForInvoices(int16_t customerType, int16_t supplierType);
  double GetDiscountableGross(double gross, CSubFile* lines);
  void SwitchToInvoicePayment(bool on);
  void RecalcPricing(bool orderGrossOnly);
  void LookupAddresses(bool mailing, bool delivery);
  void BankChanged();
  void DetermineCurrency();
  void UpdateShipQuantities(CSubFile* lines);
  bool HaveBackorders(CSubFile* lines);
  void ShowBaseAmount();
  // Which footer cells of the grid take clicks: for CI, PO and CP the amount column and,
  // where tax can be overridden, a second one (footerTaxColumn, in footerTaxMode).
  // The tax footer's override of the tax per code.
  void OverrideTax();
  void SetClickableFooter();
  // The tax on freight of the amount under the freight product's account; taxable, when
  // given, tells whether that account is taxable.
  double GstOnFreight(uint16_t type, ConstStringPtr freightCode, double amount, tDate date, bool* taxable);
  // A pending pay-invoice request makes the new record a receipt or payment of the
  // invoice's name and amount; the invoice's row is not known yet.
  void TakePayInvoiceRequest();
  // The pending pay-invoice request, once the invoices are listed: the requested invoice
  // paid with the request's amount, or the tip that it is not offered. Clears the request.
  void ApplyPayInvoiceRequest();
  bool invoiceListReadOnly = false;  // the invoices a receipt or payment paid, shown as paid
  int16_t footerTaxColumn = -1;
  int16_t footerTaxMode = 0;

  // Field entry and exit.
  void EnterTextField(int16_t item) override;
  bool ExitTextField(int16_t item) override;
  bool TabbedOutOfLastField(int16_t focusClass) override;
  bool ShiftTabbedOutOfFirstField(int16_t focusClass) override;
  // Closing the window is Cancel.
  bool CloseWind(CWindow* window) override;
  // Offers to open the periods up to the one holding the date; the current period (a
  // tPeriod) after.
  int16_t OpenSomeMorePeriods(tDate date);
  // The name whose code stands in the name field, or null.
  CName* GetNameRec();
  // A receipt's bank details, its own or its name's, into their text.
  void SetBankTextString();
  // The fields with more to do on leaving than a check: false keeps the user in the field.
  bool ExitNameField(CXEditText* field, bool changedText, bool empty);
  void TakeNameState(bool customerSide);
  bool ExitDateField(CXEditText* field);
  bool ExitJournalAccount(CXEditText* field);
  bool ExitJournalProduct(CXEditText* field);
  bool ExitFreightCode(CXEditText* field);
  CEditList* ListToTabInto();

  // Tabs, journal kinds and order processing.
  void HitTab();
  void HitJournalKind();
  void HitQuoteOrSalesOrder(int16_t item);
  void HitProcessMode(int16_t item);
  // False when the user kept the journal's kind (its tab is selected again).
  bool AllowJournalTypeChange();
  void TranslateStockJournal(int16_t oldKind, int16_t newKind);
  // False when the mode cannot apply (a coach tip says why).
  bool UpdatePOBackorderQuantities(CSubFile* lines, int16_t poMode);
  // Takes the lines that are (or are not) fully shipped out of lines, each remembering its
  // row; CombineLines puts them back there.
  CXList* RemoveLines(CSubFile* lines, bool fullyShipped);
  void CombineLines(CXList* removed, CSubFile* lines);
  // The tab hit's shared end, with the grid's cell noted at its start.
  void FinishTabHit(int32_t tab, LongPoint noted);
  void InstallDetailSet(int16_t set);
  // Selects a tab without the tab control telling the form of it.
  void SelectTabQuietly(int32_t tab);
  // The detail list moved down (up for a negative distance) and shortened by as much.
  void MoveDetailList(int32_t down);
  void ResizeDetailList(int32_t longer);

  // Field properties, keys, scripts and attachments.
  bool GetItemPropertyInfo(int16_t item, std::string* definition, std::vector<bool>* on) override;
  void ItemPropertyChanged(int16_t item, int16_t pair, bool on) override;
  void ShowItemBalloon(int16_t item) override;
  // The form's balloons are the bundle's list of its number; an item without one keeps
  // the template's help.
  std::string LoadHelpText(int16_t list, int16_t item) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  // The margin preference changed: the margins are summed again when shown.
  void PreferenceChanged(bool marginPreference);
  // The address panel shown or hidden: item 70's hit turns its disclosure icon through
  // the middle picture, loading's hit (997) does not.
  void ShowAddressPanel(bool show, bool turning);
  // The custom-field rows as expandLevel and extraLayerShown ask (hits 995 and 996).
  void LayOutCustomRows();
  // The layout tool's commands (the number of custom-field rows); false for others.
  bool DoExpansionCommand(int32_t command);
  using CForm::ExpandWindow;
  void ExpandWindow(int32_t width) override;
  bool OwnsList(const CPane* list) const override;
  void AboutToPopToolMenu(const char* key, platform::Menu* menu) override;
  // The layout tool asks the window to mark its menu before it pops up.
  void DelegateLayoutTool();
  int16_t ScriptSetFieldValue(int16_t item, const std::string& value, bool append) override;
  std::string ScriptGetWindowMoreContext() override;
  CPane* ScriptGetListHandle(const std::string& name) override;
  std::string ScriptGetListName(const CPane* list) override;
  std::string ScriptGetListColumnName(CPane* list, int16_t column) override;
  bool ScriptAddToolIcon(int16_t icon, const std::string& name, const std::string& label) override;
  // Commands of the tools scripts added go to the scripts; false for other commands.
  bool DoScriptTool(int32_t command);
  // The tools scripts added go before the next record loads.
  void RemoveScriptTools();
  bool CodeUsedInRecord(int16_t table, ConstStringPtr code) override;
  CPane* InstallPicPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  // A file dropped on the attachment icon: 0 when it was taken, 1 when ignored.
  int16_t ReceiveDrag(void* pasteboard) override;
  // The name icon in the name's colour (0 to 7).
  void ShowNameColour(int16_t colour);
  bool droppingOnAttachment = false;  // the drop came through item 114

  // Item hits.
  // The accept flag for the item hit last, the grid's totals row and the default button.
  void ValidityCheck() override;
  void ValidityCheck(int16_t lastHit);
  // Spreads the amount over the lines by the parts of a split rule: each part's account and
  // amount on a line of its own, the lines past the last part at 0.
  void ApplySplit(const std::vector<TrnSplitPart>& parts);
  // A name's delivery address chosen from a list becomes the transaction's.
  void GetDropShipAddress();
  // Opens the product whose code stands in the item; a beep when none is found uniquely.
  void DrillDownToProduct(int16_t item);
  // Buttons whose services no hook gives stay disabled.
  void DisableUnservedButtons();
  // The post and print toggles: icon panes of three states (off, on, on and remembered) in
  // place of the template's pictures.
  void InstallToggles();
  // The recurrence window on the transaction's schedule, from the Recurring box or its
  // button; the box is set when the window was accepted.
  void EditRecurrence(bool scheduleButton);
  // The key of the transaction's schedule: its SequenceNumber, or while it is new a key
  // of the window's own (UnsavedScheduleRef) that the save replaces; 0 before the
  // recurrence window has been opened.
  int32_t recurringSeq = 0;

  // Acceptance: the checks of the free-text fields' validation lists and, once before a
  // save, everything that needs the database; cancelling.
  bool ValidationsOK();
  bool FinalValidityCheck();
  void HitCancel() override;
  void CancelForm() override;
  // Next and Previous save first, and also when only posting or printing is asked for.
  void NextRecord() override;
  void PreviousRecord() override;

  // Saving and posting.
  void After() override;
  void RemoveDuds();
  void WriteDescriptionAndMailingFields();
  void StorePicture();
  void PrintPaymentAsCheque();

  // Commands and order-line operations.
  void UpdateMenus() override;
  void Reverse();
  void ApplyHotSplit();
  void ForceGSTRounding(CSubFile* lines);
  bool CheckSerialsOnAllLines();
  bool CheckSerialsSupplied();
  void AddStockJournalLine(int16_t kind);
  // The order-line operations with their status: 0 done; otherwise 2 no such row (or no
  // following line), 3 posted, 4 no item code, 5 the quantity is not below the line's,
  // 6 the cell being edited will not let go, 7 the following line is of another item.
  int32_t SplitOrderLineStatus(int32_t row, double quantity);
  int32_t MergeOrderLinesStatus(int32_t row);
  // The window's own menu commands; false for a command that is not one of them.
  bool DoEntryCommand(int32_t command);
  // A new transaction becomes one of another type, asked first when something was entered.
  void ChangeTransType(uint16_t target);
  void FooterClicked();
  void ShowTheAttachment();
  void DeleteAttachment();
  void GetInfo();

 private:
  CTransaction* Trans() const;
  // The save's parts: false when the window stays open with the user's input.
  bool SavePosted();
  bool SaveUnposted();
  bool WriteUnposted(bool isNew, uint32_t* sequence);
  // A receipt or payment of invoices, before anything is written: the amounts against the
  // invoices, an overpayment, the confirmation of accounts and clearing, the description.
  // False when the window stays open (the user was told).
  bool PrepareInvoicePayment();
  // Whether the save pays the invoices listed: a new receipt or payment of them (one that
  // shows what it paid pays nothing again).
  bool PaysInvoicesNow() const { return payingInvoices && !invoiceListReadOnly; }
  // After the record is written: the overpayment pair, the payment's lines, allocations and
  // posting, the clearing transfer. False when refused (the user was told); the caller
  // takes the save back.
  bool PayInvoices(uint32_t sequence);
  void TakeReference(bool isNew);
  void RememberNewValues();
  void WriteUserFields(size_t longest);
  void CloseAfterSave();
  bool RunDepositWindow(const char* prompt);
  // The deposit the window made names the order it was lodged against.
  void LinkDepositToOrder();
  // The first loading: the lines read, the grid given them in the layout the type and
  // lines want, the cell mode by the posted state.
  void ReadLines();
  // The tabs of the type, and the layout and tab the lines want, installed by the tab hit.
  void ChooseLayout();
  // The record's values into the header fields.
  void FillFields();
  void LookUpName();
  bool OnlyLineEmpty();
  // Loading, step by step: false when the window is not to open.
  bool RefuseUnknownType();
  bool PrepareDuplicate();
  void PrepareNew();
  void DrawReference();
  void SetPostedModes(bool posted);
  void FillPeriodPopup();
  void FillBankPopup();
  void RevalueLines();
  void SetReferenceMode(int16_t item, uint32_t mode);
  uint32_t ReferenceModeFor(uint16_t optionType);
  CMenuToolIcon* TypeTool();
  void ColourForType();
  bool MayEnterType();
  bool MayOpenJournal();
  void LoadFreight();
  void LoadAddresses();
  void ShowPromptDiscount();
  void RestoreWindowLayout();
  void FocusAfterLoading();
  void AskOrderUpdates();
  void FitWindowToRows();
  void ShowAttachment(bool has);
  void ShowBankingJournal();

  CEditTrnDetails* grid = nullptr;
  CSelection* nameSel = nullptr;
  CName* nameRecord = nullptr;
  bool nameKnown = false;  // nameRecord holds the transaction's name
  int16_t gridSet = 0;  // the column list the grid shows
};

// GstOnFreight with the freight product read from the Product table, for callers without a
// window.
double GstOnFreight_uncached(uint16_t type, ConstStringPtr freightCode, double amount, tDate date, bool* taxable);

// Sets the label of a user-nameable field: the custom name (at most 30 characters) with
// ':' unless it has one; without a custom name the label keeps its text, and an empty
// label takes the field's name in the schema of the form's selection.
void SmartSetFieldName(CRForm* form, int16_t item, int16_t field, ConstStringPtr customName);

// For tests: reached inside a save's database transaction ("record" once the record and
// its lines are written, "series" once the reference series moved, "end" before the
// transaction ends) and after it ("saved", before posting). The program sets none.
extern void (*gTrnSaveCrashPoint)(const char* where);

// Registers class 3 with the window factory, so that the transactions list's New, Modify
// and Duplicate open the window.
void InstallTransactionEntry();
