// Typing a transaction into the entry window as the save tests and their crash helper need
// it: the debtor, the reference, account lines and the toggles, then accepting it the way
// OK does once the window's checks passed.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formicon.h"
#include "database/session.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/taxtable.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "transactions/entry/trndetails.h"
#include "schema/schema.h"
#include "framework/forms/modal.h"
#include "model/transactions/refnumbers.h"
#include "transactions/entry/depositform.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace qs_test {

// Image bytes the tests recognise whole: a PNG and a JPEG signature padded out.
inline const std::string kNewPicture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40000, 'n');
inline const std::string kJpegPicture = std::string("\xff\xd8\xff\xe0", 4) + std::string(40000, 'j');
inline const std::string kOldPicture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40000, 'o');

// A debtor on credit (an ordinary name) whose receivables are in 1100; its name is the code
// when none is given.
inline void AddDebtor(const std::string& code, const std::string& longName = "", int16_t terms = 0) {
  AddRecord<CName>(kNameFile, [&](CName& name) {
    Str255 p;
    StdToP(code, p);
    name.WCode(p);
    StdToP(longName.empty() ? code : longName, p);
    name.WName(p);
    name.WKind(1);
    name.WCustType(2);
    StdToP("1100", p);
    name.WAccRec(p);
    name.WDebtorTerms(terms);
  });
}

struct TypedLine {
  std::string account;
  double amount = 0;
};

// The lines replace the window's; the amount field takes their total.
inline void TypeLines(CTrnForm* form, const std::vector<TypedLine>& lines) {
  form->details->DisposeItems();
  double total = 0;
  for (const TypedLine& typed : lines) {
    Str255 account;
    StdToP(typed.account, account);
    const unsigned char noTax[1] = {0};
    // A journal's lines debit a positive amount and credit a negative one.
    const bool journal = form->transType == kJN;
    const bool debit = journal ? typed.amount > 0
                               : form->transType == kCI || form->transType == kCP || form->transType == kPO;
    const double amount = journal ? std::fabs(typed.amount) : typed.amount;
    AddSimpleLine(*form->details, account, debit ? amount : 0, debit ? 0 : amount, 0, typed.amount, noTax,
                  form->transType, 0);
    total += typed.amount;
  }
  if (form->Grid()) form->Grid()->SetList(form->details);
  form->SumColumns();
  form->SetFloat(trnitem::kGross, total);
  form->changed = 1;
}

inline void SetToggle(CTrnForm* form, int16_t item, bool on) {
  if (auto* icon = dynamic_cast<MFormIcon*>(form->GetPane(item))) icon->SetIconState(on ? 1 : 0);
}

// A new invoice to the name with five lines of sales.
inline void TypeInvoice(CTrnForm* form, const std::string& name, const std::string& reference, int count = 5) {
  form->SetFieldString(trnitem::kName, name);
  if (!reference.empty()) form->SetFieldString(trnitem::kOurRef, reference);
  std::vector<TypedLine> lines;
  for (int n = 1; n <= count; ++n) lines.push_back({"4000", 10.0 * n});
  TypeLines(form, lines);
}

// The stock a stock journal needs: a stock account 1300, the part BOLT (10 held, worth 50)
// and the product FRAME made of it.
inline void AddJournalStock() {
  AddAccount("1300", TwoLetterCode("CA"), 0, "", nullptr);
  for (const char* code : {"BOLT", "FRAME"})
    AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
      Str255 text;
      StdToP(code, text);
      product.WCode(text);
      product.WType(reinterpret_cast<ConstStringPtr>("\1P"));
      product.SetFlags(CProduct::kStocked, CProduct::kStocked);
      StdToP("1300", text);
      product.WStockAcct(text);
      if (std::string(code) == "BOLT") {
        product.WSOHCurrent(10);
        product.WStockValue(50);
      }
    });
}

// A value-added tax code T15 at 15 % from any date, collected into 2200 and claimed from
// 2210, both made with their ledgers.
inline void AddTaxCode15() {
  AddAccount("2200", TwoLetterCode("CL"), 0, "", nullptr);
  AddAccount("2210", TwoLetterCode("CA"), 0, "", nullptr);
  AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& rate) {
    Str255 text;
    StdToP("T15", text);
    rate.WCode(text);
    rate.WRate1(15);
    rate.WRate2(15);
    rate.WType(kTaxValueAdded);
    StdToP("2200", text);
    rate.WAccountIn(text);
    StdToP("2210", text);
    rate.WAccountEx(text);
  });
  if (gTaxTab) gTaxTab->ReadTaxRates();
}

// Every tax code of the document collects into one account and is claimed from another,
// both made as liability and asset ledgers, so that taxed lines post.
inline void CollectTaxCodesInto(const char* collected, const char* claimed) {
  AddAccount(collected, TwoLetterCode("CL"), 0, "", nullptr);
  if (std::string(claimed) != collected) AddAccount(claimed, TwoLetterCode("CA"), 0, "", nullptr);
  {
    StSessionTransaction codes(25);
    Walk<CTaxRate>(kTaxRateFile, [&](CTaxRate& rate, CSelection&) {
      Str255 text;
      StdToP(collected, text);
      rate.WAccountIn(text);
      StdToP(claimed, text);
      rate.WAccountEx(text);
      rate.Write();
    });
  }
  if (gTaxTab) gTaxTab->ReadTaxRates();
}

inline void SetAccountTaxCode(const std::string& code, const std::string& taxCode) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kAccountFile, "account");
  auto* account = new CAccount;
  account->IRecord(selection);
  Str255 text;
  StdToP(code, text);
  if (selection->LoadRecordByCode(text, nullptr, 0, CAccount::kCode, account)) {
    StdToP(taxCode, text);
    account->WGstType(text);
    account->Write();
  }
  account->Dispose();
  selection->Dispose();
}

// What a sales order with a deposit needs: the deposit product DEP (sold, on 4000 taxed
// at 15 %), the
// product WIDGET the order sells, DEP as the orders' deposit product, receipts banked in
// 1000 and numbered from R000100.
inline void AddOrderDepositSetup() {
  AddTaxCode15();
  SetAccountTaxCode("4000", "T15");
  for (const char* code : {"DEP", "WIDGET"})
    AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
      Str255 text;
      StdToP(code, text);
      product.WCode(text);
      product.SetFlags(0x4, 0x4);  // sold
      StdToP("4000", text);
      product.WSalesAcct(text);
      product.WCOGSAcct(text);
    });
  Str255 text;
  StdToP("DEP", text);
  WriteTransText(tTransSettingId::kSODepositProduct, text);
  StdToP("1000", text);
  WriteTransText(tTransSettingId::kBankForReceipts, text);
  StdToP("R000100", text);
  NumberService::ChangeSequence(kCR, text, text);
}

// A sales order to the name of one WIDGET at the price, to be processed with a deposit
// (process mode 3) when it is saved.
inline void TypeOrderWithDeposit(CTrnForm* form, const std::string& name, double price) {
  form->SetFieldString(trnitem::kName, name);
  TypeLines(form, {{"4000", price}});
  if (auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(1))) {
    Str255 code;
    StdToP("WIDGET", code);
    line->WStockCode(code);
    line->WOrderQty(1);
    line->WStockPrice(price);
  }
  form->SelectMenuItem(form->processModeItem, 3);
}

// The modal loop's step that answers the deposit window with the amount, as the user does:
// OK, and Cancel when OK was refused and the window stayed.
inline void AnswerDepositWindow(double amount) {
  for (int n = kModalStackSize - 1; n >= 0; --n)
    if (auto* deposit = dynamic_cast<CDepositForm*>(ModalStackForm(n))) {
      deposit->SetFloat(CDepositForm::kAmount, amount);
      DetectDisposal(deposit);
      deposit->HitDefault();
      if (!Disposed(deposit)) deposit->HitCancel();
      return;
    }
}

// A stock journal made as the user makes one: the kind's tab clicked (tab 2, parts used for
// manufacture), the product made and its quantity typed into their fields, and the parts
// used typed as item lines credited from their stock account.
struct TypedPart {
  std::string product, account;
  double quantity = 0, value = 0;
};
inline void TypeStockJournal(CTrnForm* form, const std::string& made, double quantity,
                             const std::vector<TypedPart>& parts) {
  form->SelectTabQuietly(2);
  form->ItemHit(trnitem::kTabs);
  form->SetFieldString(trnitem::kJournalProduct, made);
  form->ItemHit(trnitem::kJournalProduct);
  form->SetFloat(trnitem::kJournalQuantity, quantity);
  form->ItemHit(trnitem::kJournalQuantity);
  std::vector<TypedLine> lines;
  for (const TypedPart& part : parts) lines.push_back({part.account, -part.value});
  TypeLines(form, lines);
  for (size_t n = 0; n < parts.size(); ++n) {
    auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(int32_t(n + 1)));
    if (!line) continue;
    Str255 code;
    StdToP(parts[n].product, code);
    line->WStockCode(code);
    line->WStockQty(-parts[n].quantity);
  }
  if (form->Grid()) form->Grid()->SetList(form->details);
  form->SumColumns();
}

// The sequence number of the first transaction with the reference; 0 when none.
inline uint32_t FindByReference(const std::string& reference) {
  CSelection* all = CSelection::New(kTransactionFile, "all");
  all->AllRecords();
  auto* trans = new CTransaction;
  trans->IRecord(all);
  uint32_t found = 0;
  for (all->FirstRecord(); !all->EndSelection() && !found; all->NextRecord()) {
    trans->Read();
    Str255 ref;
    if (PToStd(trans->ROurRef(ref)) == reference) found = all->SequenceNumber();
  }
  trans->Dispose();
  all->Dispose();
  return found;
}

// OK once the checks passed: the save, with the window closing after it.
inline bool Accept(CTrnForm* form) {
  form->valid = 1;
  form->changed = 1;
  form->closing = 1;
  form->After();
  return form->valid != 0;
}

}  // namespace qs_test
