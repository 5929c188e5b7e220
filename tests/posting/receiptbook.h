// The books the receipt tests, their crash helper and the receipts bench work on: the
// generated chart of accounts with what receipts need beside it (a second receivables
// control, tax collected and paid at 15 %, write-off and discount accounts, a currency EUR
// at 2.0 with its receivables and bank accounts, their delta ledgers and the gain
// accounts), a customer ACME, a supplier SUPP and a customer EURO who is invoiced in EUR;
// posted invoices made to order; receipts and payments made as the batch windows make
// them: the cash transaction's header written, then the creation routine of its currency.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/offledger.h"
#include "model/records/recordqueries.h"
#include "model/ledgers/periods.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"

namespace qs_test {

inline constexpr double kEuroPeriodRate = 2.0;

// Every table a receipt writes.
inline const std::vector<int16_t> kReceiptTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile,
                                                    kNameFile};

inline std::string PText(ConstStringPtr text) { return PToStd(text); }

inline void AddLedgerOnly(const std::string& code, const std::string& dept, uint16_t type) {
  AddRecord<CLedger>(kLedgerFile, [&](CLedger& ledger) {
    Str255 p;
    StdToP(code, p);
    ledger.WCode(p);
    StdToP(dept, p);
    ledger.WDept(p);
    ledger.WType(type);  // a delta ledger has no System
  });
}

// Changes the account of the code and writes it, when there is one.
inline void ChangeAccount(const std::string& code, const std::function<void(CAccount&)>& change) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  Str255 p;
  StdToP(code, p);
  if (selection->LoadRecordByCode(p, nullptr, 0, CAccount::kCode, account)) {
    change(*account);
    account->Write();
  }
  account->Dispose();
  selection->Dispose();
}

inline void SetAccountFields(const std::string& code, const std::string& currency, const std::string& taxCode) {
  ChangeAccount(code, [&](CAccount& account) {
    Str255 p;
    StdToP(currency, p);
    account.SetText(CAccount::kCurrency, p);
    StdToP(taxCode, p);
    account.WGstType(p);
  });
}

inline void AddCustomer(const std::string& code, const std::string& recAccount, const std::string& currency,
                        int16_t customerType = 2, int16_t supplierType = 0) {
  AddRecord<CName>(kNameFile, [&](CName& name) {
    Str255 p;
    StdToP(code, p);
    name.WCode(p);
    name.WName(p);
    name.WKind(1);
    name.WCustType(customerType);
    name.WSuppType(supplierType);
    StdToP(recAccount, p);
    name.WAccRec(p);
    StdToP("2100", p);
    name.WAccPay(p);
    StdToP(currency, p);
    name.WCurrency(p);
  });
}

// A generated book (only its chart without transactions) and the accounts, names, tax
// code and currency receipts need.
inline Book MakeReceiptBook(int32_t transactions = 0, bool payments = false) {
  BookOptions options;
  options.transactions = transactions;
  options.payments = payments;
  options.names = 4;
  Book book = GenerateBook(options);
  const uint16_t CA = TwoLetterCode("CA"), CL = TwoLetterCode("CL"), EX = TwoLetterCode("EX"),
                 IN = TwoLetterCode("IN");
  AddAccount("1110", CA, TwoLetterCode("AR"), "", &book);
  AddAccount("2200", CL, TwoLetterCode("GR"), "", &book);
  AddAccount("2210", CA, TwoLetterCode("GP"), "", &book);
  AddAccount("6900", EX, 0, "3100", &book);
  AddAccount("6950", EX, 0, "3100", &book);
  AddAccount("6960", EX, 0, "3100", &book);  // untaxed discounts
  AddAccount("4900", IN, 0, "3100", &book);
  AddAccount("4950", IN, 0, "3100", &book);
  AddAccount("1150", CA, TwoLetterCode("AR"), "", &book);
  AddAccount("1160", CA, TwoLetterCode("AR"), "", &book);
  AddAccount("1050", CA, TwoLetterCode("BK"), "", &book);
  for (const char* code : {"1150", "1160", "1050"}) {
    AddLedgerOnly(code, "~~DEL", CA);
    book.ledgers[std::string(code) + "-~~DEL"] = CA;
  }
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
  AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& rate) {
    Str255 text;
    StdToP("*", text);
    rate.WCode(text);
    rate.WType(kTaxValueAdded);
  });
  if (gTaxTab) gTaxTab->ReadTaxRates();
  SetAccountFields("6900", "", "T15");
  SetAccountFields("6950", "", "T15");
  SetAccountFields("6960", "", "*");
  for (const char* code : {"1150", "1160", "1050"}) SetAccountFields(code, "EUR", "");
  AddRecord<COffLedger>(kOffLedgerFile, [](COffLedger& currency) {
    Str255 p;
    currency.SetText(COffLedger::kKind, kCurrencyKind);
    StdToP("EUR", p);
    currency.SetText(COffLedger::kName, p);
    for (int16_t slot = 0; slot < kBalanceSlots; ++slot) currency.SetSlotValue(slot, kEuroPeriodRate);
    StdToP("4900", p);
    currency.WLinkedR(p);
    StdToP("4950", p);
    currency.WLinkedU(p);
  });
  {
    StSessionTransaction operation(25);
    gGlobals.Model().multiCurrencyEnabled = true;
    StdToP("NZD", gGlobals.Model().baseCurrency);
    gGlobals.ModelToSections();
    CSession::WriteGlobals(kDocGlobalsArea);
  }
  {
    StSessionTransaction operation(25);
    for (int32_t n = 0; n < options.names; ++n) {
      Str255 code, account;
      StdToP("D" + std::to_string(n), code);
      StdToP("1100", account);
      Records().UpdateName(code, [&](CName& name) { name.WAccRec(account); });
    }
  }
  AddCustomer("ACME", "1100", "");
  AddCustomer("SUPP", "1100", "", 0, 2);
  AddCustomer("EURO", "1150", "EUR");
  return book;
}

// A posted invoice of the name: gross on its control account, tax on the tax account
// (collected on a sale, claimed on a purchase), the rest on sales or expenses. A foreign
// one is entered as the transaction window stores it, every amount in its currency, and
// posting adds the lines that carry it in the base currency.
// Answers its SequenceNumber; 0 when posting refused it.
struct InvoiceSpec {
  std::string ourRef, name, contra = "1100";
  double gross = 0, tax = 0;
  bool purchase = false;
  std::string currency = "";
  double rate = 0;
  tDate date = 0;
  std::string theirRef = "";
};

inline uint32_t AddPostedInvoice(const InvoiceSpec& spec) {
  const tPeriod period = gPeriods.CurrentPeriod();
  std::vector<BookLine> lines;
  const bool sale = !spec.purchase;
  BookLine control{spec.contra + "-", period, 0, 0};
  (sale ? control.debit : control.credit) = spec.gross;
  control.system = !spec.currency.empty();  // rebuilt by posting for a foreign invoice
  lines.push_back(control);
  const double net = spec.gross - spec.tax;
  BookLine income{std::string(sale ? "4000" : "6000") + "-", period, 0, 0};
  (sale ? income.credit : income.debit) = net;
  lines.push_back(income);
  if (spec.tax != 0) {
    BookLine tax{std::string(sale ? "2200" : "2210") + "-", period, 0, 0};
    (sale ? tax.credit : tax.debit) = spec.tax;
    lines.push_back(tax);
  }
  const uint32_t sequence =
      AddTransaction(spec.ourRef, sale ? "DII" : "CII", period, spec.name, spec.contra, spec.gross, lines);
  ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    StdToP(spec.currency, p);
    t.WCurrency(p);
    t.WExchangeRate(spec.rate);
    t.WTransDate(spec.date ? spec.date : CurrentDate());
    StdToP(spec.theirRef.empty() ? "T" + spec.ourRef : spec.theirRef, p);
    t.WTheirRef(p);
  });
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
  const bool posted = PostTransactions(selection, 0, -1);
  selection->Dispose();
  return posted ? sequence : 0;
}

// The header of a receipt (CRD) or supplier payment (CPC) as a batch writes it before
// the creation routine adds its lines.
inline uint32_t AddCashHeader(const std::string& ourRef, const std::string& name, double gross, bool receipt = true,
                              const std::string& bank = "1000", const std::string& currency = "") {
  const uint32_t sequence =
      AddTransaction(ourRef, receipt ? "CRD" : "CPC", gPeriods.CurrentPeriod(), name, bank, gross, {});
  ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    StdToP(currency, p);
    t.WCurrency(p);
    t.WTransDate(CurrentDate());
  });
  return sequence;
}

// A batch entry, disposed with the scope.
class Entry {
 public:
  Entry(const std::string& reference, const std::string& name, double gross, const std::string& currency = "")
      : info(new CTempChqInfo) {
    info->ITempChqInfo();
    StdToP(reference, info->reference);
    StdToP(name, info->nameCode);
    StdToP(currency, info->currency);
    info->WGross(gross);
    info->date = CurrentDate();
  }
  ~Entry() { info->Dispose(); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  CTempChqInfo* operator->() const { return info; }
  CTempChqInfo& operator*() const { return *info; }

  CTempChqInfo* info;
};

inline tRecConfPB ReceiptConf(const std::string& bank = "1000", double rate = 0) {
  tRecConfPB conf;
  StdToP(bank, conf.bankAccount);
  conf.period = gPeriods.CurrentPeriod();
  conf.date = CurrentDate();
  StdToP("6900", conf.writeOffAccount);
  StdToP("6950", conf.discountAccount);
  conf.exchangeRate = rate;
  return conf;
}

// The routine of the entry's currency, as every caller chooses it.
inline bool CreateByCurrency(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt,
                             std::string* refusal) {
  return entry.currency[0] == 0 ? CreateInvoicePaymentDetails(cashSeq, entry, conf, receipt, refusal)
                                : CreateInvoicePaymentDetailsMultiCurrency(cashSeq, entry, conf, receipt, refusal);
}

// Every invoice and credit note whose AmtPaid differs from its Payments records' sum.
inline std::vector<std::string> PaidAmountFaults() {
  std::map<int32_t, double> paid;
  Walk<CPayment>(kPaymentsFile, [&](CPayment& payment, CSelection&) {
    if (payment.RInvoice() > 0) paid[payment.RInvoice()] += payment.RGross();
  });
  std::vector<std::string> faults;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 type;
    const std::string kind = PToStd(t.RType(type));
    if (kind.size() < 3 || (kind.substr(0, 2) != "DI" && kind.substr(0, 2) != "CI")) return;
    const double recorded = paid[int32_t(s.SequenceNumber())];
    if (std::fabs(t.RAmtPaid() - recorded) >= 0.005)
      faults.push_back("invoice " + std::to_string(s.SequenceNumber()) + " has paid " + std::to_string(t.RAmtPaid()) +
                       " but its Payments records add up to " + std::to_string(recorded));
  });
  return faults;
}

// The detail lines of a transaction in line order: account, debit, credit, Sort.
struct LineSeen {
  std::string account;
  double debit = 0, credit = 0, gross = 0;
  int32_t sort = 0;
  uint16_t flags = 0;
  std::string taxCode, description;
  double tax = 0;
  int32_t statement = 0;     // the bank reconciliation mark
  int32_t recordNumber = 0;  // in the Detail table
};
inline std::vector<LineSeen> LinesOf(uint32_t sequence) {
  std::vector<LineSeen> seen;
  CSelection* selection = CSelection::New(kDetailFile, "");
  int32_t parent = int32_t(sequence);
  selection->SearchRaw(kSearchNew, CDetail::kParentSeq, kRelEqual, &parent, nullptr);
  auto* line = new CDetail;
  line->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    line->Read();
    Str255 p;
    LineSeen l;
    line->RConcatKey(p);
    l.account = PToStd(p);
    l.debit = line->RDebit();
    l.credit = line->RCredit();
    l.gross = line->RGross();
    l.sort = line->GetShort(CDetail::kSort);
    l.flags = line->TestFlags(0xFFFF);
    line->RTaxRate(p);
    l.taxCode = PToStd(p);
    line->RDescription(p);
    l.description = PToStd(p);
    l.tax = line->RTax();
    l.statement = line->RReconSeq();
    l.recordNumber = selection->RecordNumber();
    seen.push_back(l);
  }
  line->Dispose();
  selection->Dispose();
  return seen;
}

}  // namespace qs_test
