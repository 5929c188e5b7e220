// The refund forms share one class: the two differ only in their item numbers, the banks
// offered, the default date and description, and whether a cheque reference is held (a
// debtor refund's, drawn from the chosen bank's cheque series and given back when the bank
// changes, the user types another or the form is cancelled). The rows are shown by a list pane
// over objects in memory; a click toggles a row, and OK waits for a total away from zero.
#include "posting/corrections/refundform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xpopup.h"
#include "lists/clistpane.h"
#include "lists/filters/recordmenus.h"
#include "lists/stringlist.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/correctiontexts.h"
#include "posting/corrections/recordchooser.h"
#include "posting/corrections/refunds.h"
#include "posting/corrections/settlement.h"
#include "posting/engine/chequenumbers.h"
#include "schema/schema.h"

namespace {

// Takes a refund from the menu command to the written entry. ModalRefund collects the names that
// hold credits, has one chosen and passes it to RunRefund, which gathers that name's credits,
// checks them and opens CRefundForm; the public functions that take names enter at RunRefund
// directly. The tRefundBlock on RunRefund's stack is the shared state: the form marks its rows
// selected, After hands them to MakeRefund, and made carries the outcome back. List items point
// into the block's rows, so that vector must not be resized while the form exists.
constexpr int32_t kReturnChequeCommand = 13301;
constexpr int32_t kReimbursementCommand = 13302;
constexpr int16_t kRowColumnSet = 975;
constexpr int16_t kDescriptionList = 142;
constexpr int16_t kOKItem = 1;

// Where each form keeps what.
struct tRefundItems {
  // The numbers are item numbers on the form. A zero balance or reference means the form has no
  // such item, and the code tests for it before using either.
  int16_t form, list, total, date, analysis, description, periods, banks, balance, reference;
};
constexpr tRefundItems kDebtorItems{30830, 7, 8, 10, 12, 14, 16, 17, 18, 4};
constexpr tRefundItems kCreditorItems{21717, 5, 6, 8, 11, 13, 15, 16, 0, 0};

// One row as the list pane reads it.
class CCreditRec : public CStructure {
 public:
  // Keeps a pointer to the row and owns nothing; the row has to outlive this object.
  explicit CCreditRec(tCreditRow* row) : row_(row) {}
  void Fetch(int16_t field, StringPtr text) override { StdToP(CreditRowColumn(*row_, field), text); }
  tCreditRow* Row() const { return row_; }

 private:
  tCreditRow* row_;
};

// The form's object: the name and its rows.
struct tRefundBlock : public CObject {
  tRefundKind kind = tRefundKind::kToDebtor;
  std::string nameCode;
  std::vector<tCreditRow> rows;
  // Set after MakeRefund has answered a sequence number, so it stays false when the form is
  // cancelled or the refund refused.
  bool made = false;
};

class CRefundForm : public CForm {
 public:
  explicit CRefundForm(const tRefundItems& items) : items_(items) {}

  void Dispose() override {
    if (bankList) bankList->Dispose();
    bankList = nullptr;
    if (rowList) {
      // The CCreditRec objects were made in Setup and are deleted here one by one, counting from
      // 1. The rows they point to belong to the block and stay.
      for (int32_t n = rowList->GetNumItems(); n >= 1; --n) delete rowList->NthItem(n);
      rowList->Dispose();
    }
    rowList = nullptr;
    CForm::Dispose();
  }

  void Setup(CObject* data) override {
    CForm::Setup(data);
    block = dynamic_cast<tRefundBlock*>(data);
    if (!block) return;
    const bool debtor = block->kind == tRefundKind::kToDebtor;
    Str255 code, currency = {};
    StdToP(block->nameCode, code);
    double owed = 0;
    // When the name cannot be read, the callback leaves no values behind: the currency stays empty
    // and the balance shows 0.
    Records().ReadName(code, [&](CName& name) {
      name.RCurrency(currency);
      owed = name.RDTotalBal();
    });
    // Set before the bank menu is built, because the currency filters handed to MakeBankMenuList
    // are given no currency as an argument.
    CopyPString(currency, sBank_Currency);
    if (auto* banks = dynamic_cast<CPopup*>(GetPane(items_.banks)))
      bankList = MakeBankMenuList(banks, debtor ? Currency_RealBank_Proc : Currency_Proc);
    if (auto* periods = dynamic_cast<CPopup*>(GetPane(items_.periods))) {
      AppendUnlockedPerNames(*periods, false, false);
      // A debtor refund starts from the current date as clamped by gPeriods, a creditor's from the
      // plain current date; the period offered first is the one that holds this date.
      const tDate date = debtor ? gPeriods.ClampedCurrentDate() : CurrentDate();
      SetDate(items_.date, int32_t(date));
      const int16_t item = UnlockedPerEncode(gPeriods.FindPeriod(date, true));
      periods->PSetDfltItem(item);
      SelectMenuItem(items_.periods, item);
    }
    if (items_.balance) SetFloat(items_.balance, owed);
    if (items_.reference) {
      // Comes after the bank menu is made, since the number is drawn for the bank chosen there and
      // the allocator is handed bankList.
      cheque.IChequeNumberAllocator(this, kCP);
      cheque.ObtainChequeNumber(items_.reference, items_.banks, bankList);
    }
    Str255 text;
    GetIndStringFromResource(text, kDescriptionList, debtor ? 7 : 8);
    SetTextString(items_.description, text);

    rowList = new CList;
    rowList->IList();
    // Iterating by reference is essential: each list item stores the address of the row in the
    // block, and a copied row would be gone after its turn. The items are appended in vector
    // order, which ItemHit relies on.
    for (tCreditRow& row : block->rows) {
      row.selected = true;
      rowList->Append(new CCreditRec(&row));
    }
    // The pane that the form resource supplies serves as the model for the list pane, which takes
    // over its item number, so clicks on rows reach ItemHit as items_.list.
    if (CPane* old = GetPane(items_.list, 0)) {
      pane = new CCListPane;
      pane->ICListPane(old, this, kRowColumnSet, rowList, items_.list);
      pane->SetDeletable(false);
      pane->SetSelectionMode(CListPane::kSelectable | CListPane::kClickToggles);
      pane->SelectAll();
    }
    // No click has happened yet, so this call works out the total and the state of OK for the rows
    // selected above.
    ItemHit(items_.list);
  }

  void ItemHit(int16_t item) override {
    CForm::ItemHit(item);
    if (item == items_.banks && items_.reference) cheque.BankPopupChanged(items_.reference, items_.banks, bankList);
    if (item == items_.date) SetItemEnable(kOKItem, GetDate(items_.date) != 0);
    if (item != items_.list || !block) return;
    double total = 0;
    for (size_t n = 0; n < block->rows.size(); ++n) {
      // Position n in the highlight is row n of the vector, both counted from zero. Without a pane
      // no row counts as selected and the total is 0.
      block->rows[n].selected = pane && pane->Highlight().Test(int32_t(n));
      if (block->rows[n].selected) total += block->rows[n].gross;
    }
    SetFloat(items_.total, total);
    // Rows of 120.50 and 30.00 give 150.50 and enable OK once a date is present. The absolute
    // value lets a negative total through as well, while a total that cancels out to zero keeps OK
    // off.
    SetItemEnable(kOKItem, std::fabs(total) >= 0.0001 && GetDate(items_.date) != 0);
  }

  bool ExitTextField(int16_t item) override {
    // Tells the allocator that the user has left the field, so that a number typed by hand can
    // replace the held one.
    if (items_.reference && item == items_.reference) cheque.UserExittedReferenceField(item);
    if (item == items_.date) {
      // The period follows the date when the date's period is one the pop-up offers.
      const tPeriod period = gPeriods.FindPeriod(tDate(GetDate(items_.date)), true);
      const int16_t menuItem = UnlockedPerEncode(period);
      // An item of zero or less means the pop-up does not offer the date's period; the period
      // chosen before then stays.
      if (menuItem > 0) SelectMenuItem(items_.periods, menuItem);
      ItemHit(items_.date);
    }
    return CForm::ExitTextField(item);
  }

  void CancelForm() override {
    // The number is given back before the form closes, while the reference and bank items it is
    // read from still exist.
    if (items_.reference) cheque.RelinquishChequeNumber(items_.reference, items_.banks, bankList);
    CForm::CancelForm();
  }

  void After() override {
    if (!block) return;
    // Brings the selected flags and the total up to date with the highlight, since MakeRefund goes
    // by those flags. Both refusals below return before CForm::After, leaving what the user typed
    // in place.
    ItemHit(items_.list);
    tRefundEntry entry;
    entry.kind = block->kind;
    entry.nameCode = block->nameCode;
    const int16_t bankItem = SelectedMenuItem(items_.banks);
    // Menu items count from 1, so both ends are checked before the name is fetched. Anything
    // outside the list leaves the bank empty, which is refused next.
    if (bankList && bankItem >= 1 && bankItem <= bankList->Count()) entry.bank = bankList->Text(bankItem);
    if (entry.bank.empty()) {
      Tell(CorrectionText(tCorrectionText::kRefundNoBank));
      return;
    }
    Str255 text;
    if (items_.reference) {
      GetTextString(items_.reference, text, 255);
      entry.reference = PToStd(text);
    }
    GetTextString(items_.description, text, 255);
    entry.description = PToStd(text);
    GetTextString(items_.analysis, text, 9);
    entry.analysis = PToStd(text);
    entry.date = tDate(GetDate(items_.date));
    // Reverses UnlockedPerEncode: the pop-up holds menu positions, and the entry needs the period
    // itself.
    entry.period = int16_t(UnlockedPerDecode(SelectedMenuItem(items_.periods)));
    std::string refusal;
    // A result of 0 means that nothing was written; the reason is shown and the user can correct
    // the entry and press OK again.
    if (MakeRefund(entry, block->rows, &refusal) == 0) {
      Tell(CorrectionText(tCorrectionText::kRefundNotMade, refusal));
      return;
    }
    block->made = true;
    // The number is the refund's now: nothing is held any more.
    if (items_.reference) cheque.IChequeNumberAllocator(this, kCP);
    CForm::After();
  }

 private:
  static void Tell(const std::string& text) {
    _SimpleAlert(CorrectionText(tCorrectionText::kRefundTitle).c_str(), text.c_str(), 0, nullptr,
                 nullptr, nullptr, nullptr, 0);
  }

  tRefundItems items_;
  tRefundBlock* block = nullptr;
  CStringList* bankList = nullptr;
  CList* rowList = nullptr;
  CCListPane* pane = nullptr;
  MChequeNumberAllocator cheque;
};

bool RunRefund(tRefundKind kind, CSelection* names) {
  // ModalRefund has asked for the privilege too, but ReturnChequeToDebtor and
  // ReceiveChequeFromCreditor come straight here. A missing or empty selection ends quietly.
  if (!Allowed(kAdjustmentsPrivilege, true) || !names || names->RecordsInSelection() == 0) return false;
  names->FirstRecord();
  Str255 code = {};
  names->FetchField(CName::kCode, code, sizeof code);
  tRefundBlock block;
  block.kind = kind;
  block.nameCode = PToStd(code);
  block.rows = GatherCredits(kind, block.nameCode);
  double total = 0;
  for (const tCreditRow& row : block.rows) total += row.gross;
  Str255 nameText = {}, money;
  Records().ReadName(code, [&](CName& name) { name.RName(nameText); });
  // The digits are written from the second byte on and the length is put in the first afterwards,
  // which makes a Pascal string: a total of 150.5 becomes the length 6 followed by 150.50.
  std::snprintf(reinterpret_cast<char*>(money + 1), 250, "%.2f", total);
  money[0] = uint8_t(std::strlen(reinterpret_cast<char*>(money + 1)));
  // Sets the code, name and total as alert parameters, so it has to come before the StdAlert
  // below.
  ParamText(code, nameText, money, nullptr);
  if (const int16_t message = RefundRefusal(kind, block.nameCode, block.rows)) {
    StdAlert(2, message);
    return false;
  }
  const bool debtor = kind == tRefundKind::kToDebtor;
  const tRefundItems& items = debtor ? kDebtorItems : kCreditorItems;
  ModalForm(new CRefundForm(items), items.form, &block, nullptr);
  // The answer of ModalForm is not used; made tells whether records were written and the lists
  // need refreshing.
  if (block.made) NotifyFilesChanged({kNameFile, kTransactionFile});
  return block.made;
}

// The names that hold credits of the kind: debtors' open credit notes and overpayments, or
// creditors' open credit notes.
CSelection* Candidates(tRefundKind kind) {
  const bool debtor = kind == tRefundKind::kToDebtor;
  CSelection* names = CSelection::New(kNameFile, "refund names");
  CSelection* trans = CSelection::New(kTransactionFile, "refund credits");
  auto* record = new CTransaction;
  record->IRecord(trans);
  Str255 type;
  StdToP(debtor ? "DII" : "CII", type);
  trans->Search(kSearchNew, kTransType, kRelEqual, type);
  CSelection* one = CSelection::New(kNameFile, "refund name");
  for (trans->FirstRecord(); !trans->EndSelection(); trans->NextRecord()) {
    record->Read();
    Str255 status, code;
    // Keeps the notes that GatherCredits would list: readable, of negative gross and with status
    // P. The type was already settled by the search.
    if (record->ReadError() != 0 || record->RGross() >= 0 || PToStd(record->RStatus(status)) != "P") continue;
    record->RDebtorCreditor(code);
    one->Search(kSearchNew, CName::kCode, kRelEqual, code);
    // A union holds a name once, however many credits led to it.
    names->Union(one);
  }
  if (debtor) {
    CSelection* payments = CSelection::New(kPaymentsFile, "refund overpayments");
    // Overpayments carry a negative invoice number in place of an invoice's sequence number, so a
    // search for values below zero finds them. Payments with invoice 0 are left out.
    payments->Search(kSearchNew, CPayment::kInvoiceID, kRelLess, int32_t(0));
    for (payments->FirstRecord(); !payments->EndSelection(); payments->NextRecord()) {
      int32_t invoice = 0;
      payments->FetchField(CPayment::kInvoiceID, &invoice, sizeof invoice);
      // Clearing the top bit recovers the sequence number of the name: 0x80000019 becomes 25.
      // Field 1 is the sequence number field.
      one->Search(kSearchNew, 1, kRelEqual, int32_t(uint32_t(invoice) & 0x7FFFFFFFu));
      names->Union(one);
    }
    payments->Dispose();
  }
  one->Dispose();
  record->Dispose();
  trans->Dispose();
  // The scratch selections are ended above; this one passes to the caller, who has to dispose of
  // it.
  return names;
}

bool ModalRefund(tRefundKind kind, CSelection* current) {
  if (!Allowed(kAdjustmentsPrivilege, true)) return false;
  const bool debtor = kind == tRefundKind::kToDebtor;
  Str255 verb;
  StdToP(debtor ? "Send Refund to Debtor" : "Receive Refund from Creditor", verb);
  ParamText(verb, nullptr, nullptr, nullptr);
  tSelectRecordPB pick;
  pick.candidates = Candidates(kind);
  pick.title = debtor ? "Send Refund to debtor..." : "Receive Refund from Creditor...";
  pick.prompt = debtor ? "Please select the debtor to whom you wish to refund any overpayment or clearing of a "
                         "credit note. Then click Continue..."
                       : "Please select the creditor from whom you have received reimbursement of an overpayment. "
                         "You should already have entered a credit note for the creditor to match the receipt.";
  pick.columnSet = debtor ? 1010 : 1009;
  pick.singleSelection = 1;
  // Other callers may pass a selection of another file or none at all, so the file is checked
  // before its first record is taken as the starting highlight. Reading it moves the caller's
  // selection to its first record.
  if (current && current->FileNum() == kNameFile && current->RecordsInSelection() > 0) {
    current->FirstRecord();
    pick.highlight = current->RecordNumber();
  }
  bool made = false;
  // After Continue the candidates hold just the chosen name, which RunRefund takes as its first
  // record. They are disposed once it has finished with them.
  if (SelectRecords(pick)) made = RunRefund(kind, pick.candidates);
  pick.candidates->Dispose();
  return made;
}

}  // namespace

bool ModalReturnCheque(CSelection* current) { return ModalRefund(tRefundKind::kToDebtor, current); }
bool ModalReimbursement(CSelection* current) { return ModalRefund(tRefundKind::kFromCreditor, current); }
bool ReturnChequeToDebtor(CSelection* names) { return RunRefund(tRefundKind::kToDebtor, names); }
bool ReceiveChequeFromCreditor(CSelection* names) { return RunRefund(tRefundKind::kFromCreditor, names); }

void InstallRefundCommands() {
  // No current selection is passed, so the chooser opens with no name highlighted when started by
  // command.
  RegisterCommandMaker(kReturnChequeCommand, {nullptr, [](int32_t) { return ModalReturnCheque(nullptr); }});
  RegisterCommandMaker(kReimbursementCommand, {nullptr, [](int32_t) { return ModalReimbursement(nullptr); }});
}
