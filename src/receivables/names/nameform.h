// CNameForm, the names window (form 19833, class 4): one customer, supplier, both or
// neither, on six tabs: details, terms, bank, balances, contacts and memos, split. Besides
// the Name record it edits the name's contact people (the record's two built-in contact
// blocks and its Contacts children, shown as one list) and its dated memos. It keeps what
// a name may become while it has balances or open invoices, the control accounts of its
// currency, and saves everything, a new code carried into the name's transactions included,
// in one database transaction that a failure takes back whole.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/rform.h"
#include "platform/mactypes.h"

class CCListPane;
class CContactEditList;
class CEdList;
class CName;
class CPerson;
class CSelection;
class CSubFile;

class CNameForm : public CRForm {
 public:
  static constexpr int16_t kForm = 19833;
  static constexpr int16_t kClass = 4;
  static constexpr int16_t kTabCount = 6;
  enum : int16_t { kDetailsTab = 1, kTermsTab, kBankTab, kBalancesTab, kContactsTab, kSplitTab };
  static constexpr int32_t kMostMemos = 10000;
  enum : int16_t {
    kOK = 1,
    kCancel = 2,
    kPrevious = 3,
    kNext = 4,
    kTabs = 5,
    kCode = 7,
    kAutoCode = 8,
    kName = 10,
    kColour = 11,
    kNote = 12,
    kTemplate = 13,
    kCustomer = 14,
    kDebtor = 15,
    kSupplier = 16,
    kCreditor = 17,
    kOther = 18,
    kAddress1 = 20,
    kAddress2 = 21,
    kAddress3 = 22,
    kAddress4 = 23,
    kAddressCountry = 25,
    kStateLabel = 26,
    kState = 27,
    kPostCodeLabel = 28,
    kPostCode = 29,
    kDelivery1 = 31,
    kDelivery2 = 32,
    kDelivery3 = 33,
    kDelivery4 = 34,
    kDeliveryCountry = 36,
    kDeliveryStateLabel = 37,
    kDeliveryState = 38,
    kDeliveryPostLabel = 39,
    kDeliveryPostcode = 40,
    kCopyAddress = 41,
    kPhone = 43,
    kFax = 45,
    kWebURL = 47,
    kWebButton = 48,
    kTheirRef = 50,
    kTaxNumberLabel = 51,
    kTaxNumber = 52,
    kComment = 54,
    kCategory1Label = 55,
    kCategory1 = 56,
    kCategory2Label = 57,
    kCategory2 = 58,
    kCategory3Label = 59,
    kCategory3 = 60,
    kCategory4Label = 61,
    kCategory4 = 62,
    kCustom1Label = 63,
    kCustom1 = 64,
    kCustom2Label = 65,
    kCustom2 = 66,
    kCustom3Label = 67,
    kCustom3 = 68,
    kCustom4Label = 69,
    kCustom4 = 70,
    kCustom5Label = 71,
    kCustom5 = 72,
    kCustom6Label = 73,
    kCustom6 = 74,
    kCustom7Label = 75,
    kCustom7 = 76,
    kCustom8Label = 77,
    kCustom8 = 78,
    kCurrency = 80,
    kRecAccount = 82,
    kPayAccount = 84,
    kDebtorTermsMenu = 86,
    kDebtorTerms = 87,
    kDebtorTermsText = 88,
    kCustPromptMenu = 90,
    kCustPromptTerms = 91,
    kCustPromptText = 92,
    kCustPromptDiscount = 93,
    kCustPromptDiscText = 94,
    kCreditLimit = 96,
    kDiscount = 98,
    kOrderNumber = 99,
    kPaymentMethod = 101,
    kCreditorTermsMenu = 103,
    kCreditorTerms = 104,
    kCreditorTermsText = 105,
    kSuppPromptMenu = 107,
    kSuppPromptTerms = 108,
    kSuppPromptText = 109,
    kSuppPromptDiscount = 110,
    kSuppPromptDiscText = 111,
    kTaxCode = 113,
    kTaxRate = 114,
    kSalesperson = 116,
    kHold = 117,
    kProductPricing = 119,
    kReceiptMethod = 121,
    kBank = 123,
    kBankBranch = 125,
    kAccountName = 127,
    kBankAccountNumber = 129,
    kBankFormat = 130,
    kEInvoicingID = 132,
    kCreditCardNum = 134,
    kCreditCardExpiry = 136,
    kCreditCardName = 138,
    kD90Plus = 140,
    kD60Plus = 142,
    kD30Plus = 144,
    kDCurrent = 146,
    kDBalance = 148,
    kCCurrent = 150,
    kDateOfLastSale = 152,
    kOverpayments = 153,
    kInvoicesOnly = 154,
    kTransactions = 155,
    kPeople = 156,
    kAddPerson = 157,
    kDeletePerson = 158,
    kContact = 160,
    kPosition = 162,
    kSalutation = 164,
    kDDI = 166,
    kEmail = 168,
    kMobile = 170,
    kAfterHours = 172,
    kPersonMemo = 174,
    kMailButton = 175,
    kRoles = 177,
    kMemoGrid = 178,
    kAddMemo = 179,
    kDeleteMemo = 180,
    kPrintMemos = 181,
    kClearRecalls = 182,
    kSplitPercent = 184,
    kSplitAcct1 = 186,
    kSplitAcct2 = 188,
  };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void ValidityCheck() override;
  bool Close(bool quitting) override;
  bool CodeUsedInRecord(int16_t table, ConstStringPtr code) override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;

  // The tab shown; the layer of the tab and the enabling of the terms groups follow.
  void ShowTab(int16_t tab);
  int16_t Tab() const { return tab; }
  // The people list: positions from 1, the first two the record's built-in contacts.
  CSubFile* People() const { return people; }
  CSubFile* Memos() const { return memos; }
  CContactEditList* MemoGrid() const { return memoGrid; }
  // Memos recalled today or earlier are recalled no more.
  void ClearRecalls();
  // Shows the person at the position (below 1: none) in the person fields.
  void PopulatePersonFields(int16_t position);
  // The person fields into the selected person.
  void StorePersonFields();
  // Adds an empty person and selects it; removes the selected one (asking first when it
  // has a contact name).
  void AddPerson();
  void DeletePerson();
  // The receivables and payables pop-ups for a currency; false when the name's sides lack
  // a control account in it.
  bool BuildARAPMenus(ConstStringPtr currency);
  // Why the last save failed; empty after a good one.
  const std::string& SaveFailure() const { return saveFailure; }

 private:
  CName* Name() const;
  void LoadPeople();
  void ApplyTypeRules();
  void TypeBoxHit(int16_t item);
  void TemplateHit();
  void CurrencyHit();
  void TermsMenuHit(int16_t menu);
  void PromptMenuHit(int16_t menu);
  void ShowTermsLabels();
  void SplitEnabling();
  void ShowTaxRate();
  void ShowOverpayments();
  void CopyAddress(bool ask);
  void SelectTransactions();
  bool CheckCodeTips();
  bool SaveRecord();
  void FillFields();
  void StoreFields();
  int16_t SelectedPerson() const;
  void ShowCoachTip(int16_t item, const std::string& text);

  CSubFile* memos = nullptr;
  CSubFile* people = nullptr;
  CCListPane* peoplePane = nullptr;
  CCListPane* transPane = nullptr;
  CEdList* memoEd = nullptr;
  CContactEditList* memoGrid = nullptr;
  CList* transRows = nullptr;
  bool debtorFree = true;
  bool creditorFree = true;
  uint8_t memosChanged = 0;  // the memo grid sets it too
  bool peopleChanged = false;
  int16_t shownPerson = 0;
  int16_t tab = kDetailsTab;
  int16_t lastField[kTabCount + 1] = {};
  Str255 loadedCode = {};
  Str15 storedCurrency = {};
  std::string saveFailure;
  std::string lastTip;
};

// Whether a name may stop being a debtor (side 'D') or a creditor (any other side): no
// balance on that side beyond 0.0001 and no unpaid invoice ("DII" or "CII") of the name.
bool CanRemoveName(CName& name, char side);
// Whether a name's currency may change: no balance at all and no transaction of the name.
bool CanChangeCurrency(CName& name);

// The tab the next names window opens on (1 to 6; anything else opens the first), and the
// colour of the last new name saved.
extern int16_t gNameFormTab;
extern int16_t gNewNameColour;
// For tests: the last coach tip the names window showed.
extern std::string gNameFormLastTip;

// The names window, modal, over the names of the selection (taken) from its first.
void OpenNamesModally(CSelection* names, CForm* owner);
// Gives the window factory its maker for class 4, and the record chooser its way to names.
void InstallNameForm();
