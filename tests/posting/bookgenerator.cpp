/*
 * Fills the open document with accounts, names, products, jobs and transactions drawn from a
 * seeded random source, and works out apart from the posting code what posting them should change.
 * GenerateBook writes the records and keeps the same facts in a Book; ExpectedBalances and
 * ExpectedEffects compute from those facts, while DocumentEffects and LedgerBalance read the
 * document back for comparison. Accounts, names, products and jobs come before the transactions
 * that use them, and an invoice before its payment, which needs its sequence number. The order and
 * number of random draws decide the book, so an added draw changes everything drawn after it.
 */
#include "posting/bookgenerator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxrate.h"
#include "model/business/product.h"
#include "model/records/recordqueries.h"
#include "model/business/servicerecords.h"
#include "model/business/stock.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "schema/schema.h"

namespace qs_test {

namespace {

constexpr tDBTransaction kTransGenerate = 25;

// The target must hold 256 bytes: the length byte and up to 255 characters.
void ToP(const std::string& text, StringPtr out) { CopyCtoPstr(text.c_str(), out, 255); }

// Writes one new record as one session transaction. The record is tied to its selection before
// New, filled, then written. The transaction object is declared first, so it ends after the record
// and selection are disposed.
template <class Record>
void WriteNew(int16_t table, const std::function<void(Record&)>& fill) {
  StSessionTransaction operation(kTransGenerate);
  CSelection* selection = CSelection::New(table, "");
  auto* record = new Record;
  record->IRecord(selection);
  record->New();
  fill(*record);
  record->Write();
  record->Dispose();
  selection->Dispose();
}

// Records of a table, each read in turn.
template <class Record>
void ForEachRecord(int16_t table, const std::function<void(Record&)>& use) {
  Walk<Record>(table, [&](Record& record, CSelection&) { use(record); });
}

std::string CodeOf(CRecord& record, int16_t field) {
  Str255 code;
  record.GetText(field, code);
  return PToStd(code);
}

// The products and jobs of the options, and the document switches that make posting keep
// stock by location and cost jobs.
void AddStockAndJobs(const BookOptions& options, Book* book) {
  // With neither asked for, the document's switches stay untouched too.
  if (options.products <= 0 && options.jobs <= 0) return;
  {
    StSessionTransaction operation(kTransGenerate);
    if (options.products > 0) gGlobals.Model().stockLocationTracking = true;
    if (options.jobs > 0) gGlobals.Model().settings.extendedJobCosting = true;
    // The switches were set on the model, so they are carried to the sections before the globals
    // are written.
    gGlobals.ModelToSections();
    CSession::WriteGlobals(kDocGlobalsArea);
  }
  Str255 p;
  // Runs one past the number of products: with 3 it writes P0, P1 and P2 as stocked, then CNT,
  // which is counted without a location. The second condition keeps CNT out when there are no
  // products.
  for (int32_t n = 0; n <= options.products && options.products > 0; ++n) {
    const std::string code = n < options.products ? "P" + std::to_string(n) : "CNT";
    const int32_t flag = n < options.products ? CProduct::kStocked : CProduct::kClearedWhenStocked;
    book->products[code] = AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
      ToP(code, p);
      product.WCode(p);
      product.SetFlags(flag, flag);
    });
  }
  for (int32_t n = 0; n < options.jobs; ++n) {
    const std::string code = "J" + std::to_string(n);
    AddRecord<CJob>(kJobFile, [&](CJob& job) {
      ToP(code, p);
      job.WCode(p);
      job.WMarkup(10);
    });
    book->jobs.push_back(code);
  }
}

// The invoice's paid amount as its Payments records make it: what a receipt pays it.
void PayInvoice(uint32_t sequence, double amount) {
  ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& invoice) {
    invoice.WAmtPaid(invoice.RAmtPaid() + amount);
    // The amounts are doubles, so paid in full means within 0.0001: 0.1 and 0.2 paid on a gross of
    // 0.3 complete it.
    if (std::fabs(invoice.RGross() - invoice.RAmtPaid()) < 0.0001) invoice.SetComplete();
  });
}

// Products and jobs on some of an invoice's lines other than its contra line, which becomes
// a system line: posting rebuilds it for an invoice with stock.
void DecorateInvoice(const BookOptions& options, const Book& book, std::mt19937& random, BookTransaction* bt) {
  for (size_t l = 1; l < bt->lines.size(); ++l) {
    BookLine& line = bt->lines[l];
    // The option is tested before the draw, so a book without products takes no number here. The
    // same holds for the jobs below.
    if (options.products > 0 && random() % 2 == 0) {
      // With 3 products the draw is 0 to 3: the first three pick P0 to P2 and 3 picks CNT.
      const uint32_t which = random() % uint32_t(options.products + 1);
      line.product = which < uint32_t(options.products) ? "P" + std::to_string(which) : "CNT";
      line.qty = double(1 + random() % 5);
      line.location = random() % 2 ? "A" : "B";
    }
    if (options.jobs > 0 && random() % 3 == 0) line.job = book.jobs[random() % book.jobs.size()];
  }
  if (options.products > 0) bt->lines.front().system = true;
}

void Add(std::map<std::string, double>& to, const std::string& key, double amount) { to[key] += amount; }

// Drops the amounts within a cent of zero.
template <class Map>
void DropZeros(Map& map) {
  // Erasing answers the next position, so the loop goes on without touching the removed entry.
  for (auto it = map.begin(); it != map.end();) it = std::fabs(it->second) < 0.005 ? map.erase(it) : std::next(it);
}

// Used on expected and found effects alike, so a balance that came to zero equals one that was
// never there. The job sheet is left whole, because its number of entries counts even when the
// amounts cancel.
void DropZeros(BookEffects* effects) {
  DropZeros(effects->debtors);
  DropZeros(effects->creditors);
  DropZeros(effects->inventory);
  DropZeros(effects->counts);
  DropZeros(effects->billed);
}

}  // namespace

// Writes an account and its ledger without a department, and notes both in the book when one is
// given. The book keys a ledger by code, dash and department, so account 1000 has the ledger
// "1000-".
void AddAccount(const std::string& code, uint16_t type, uint16_t system, const std::string& pandl, Book* book) {
  Str255 p;
  WriteNew<CAccount>(kAccountFile, [&](CAccount& account) {
    ToP(code, p);
    account.WCode(p);
    account.WType(type);
    account.WSystem(system);
    ToP(pandl, p);
    account.WPandL(p);
  });
  WriteNew<CLedger>(kLedgerFile, [&](CLedger& ledger) {
    ToP(code, p);
    ledger.WCode(p);
    // A zero length byte makes the empty string, here for no department.
    p[0] = 0;
    ledger.WDept(p);
    ledger.WType(type);
    ledger.WSystem(system);
  });
  if (book) {
    book->ledgers[code + "-"] = type;
    // ExpectedBalances looks up the closing account of a profit and loss ledger with at(), which
    // throws if it was not noted here.
    if (IsProfitAndLossType(type)) book->pandl[code] = pandl;
    if (system == TwoLetterCode("PL")) book->plLedger = code + "-";
  }
}

// The code serves as the name too. GenerateBook gives its D names a customer type and its C names
// a supplier type, with 0 for the other side.
void AddName(const std::string& code, int16_t customerType, int16_t supplierType) {
  WriteNew<CName>(kNameFile, [&](CName& name) {
    Str255 p;
    ToP(code, p);
    name.WCode(p);
    name.WName(p);
    name.WKind(1);
    name.WCustType(customerType);
    name.WSuppType(supplierType);
  });
}

// Fills a transaction and its lines without writing them. The record and the subfile must already
// be tied to their selections, and the type needs at least two characters.
void FillTransaction(CTransaction* trans, CSubFile* details, const std::string& ourRef, const std::string& type,
                     tPeriod period, const std::string& nameCode, const std::string& contra, double gross,
                     const std::vector<BookLine>& lines) {
  trans->New();
  Str255 p;
  ToP(ourRef, p);
  trans->WOurRef(p);
  ToP(type, p);
  trans->WType(p);
  trans->WPeriod(period);
  ToP(nameCode, p);
  trans->WDebtorCreditor(p);
  ToP(contra, p);
  trans->WContra(p);
  trans->WGross(gross);
  // Lines carry just the first two letters, packed high byte first: "CRD" and "CR" both give
  // 0x4352.
  const uint16_t shortType = uint16_t((uint8_t(type[0]) << 8) | uint8_t(type[1]));
  for (const BookLine& line : lines) {
    Str255 key;
    ToP(line.key, key);
    Str255 none = {0};
    // A generated line has one side at zero, so debit plus credit is its positive amount: a credit
    // of 12.50 passes 0, 12.50 and the amount 12.50. These lines carry no tax and an empty tax
    // code.
    CDetail* made = AddSimpleLine(*details, key, line.debit, line.credit, 0, line.debit + line.credit, none,
                                  shortType, int16_t(line.period));
    made->WPeriod(int16_t(line.period));
    made->WType(shortType);
    // The first argument picks the bits and the second gives their values, so a second argument of
    // 0 clears them, as for the stock flag below.
    if (line.system) made->SetFlags(kSystemLine, kSystemLine);
    if (!line.product.empty()) {
      ToP(line.product, key);
      made->WStockCode(key);
      made->WStockQty(line.qty);
      ToP(line.location, key);
      made->WLocation(key);
      made->SetFlags(fDetail_no_stock_effect, 0);  // a new line starts without one
    }
    if (!line.job.empty()) {
      ToP(line.job, key);
      made->WJobCode(key);
    }
  }
}

// Owns a transaction, its lines and the two selections they work through, tied together here so
// that a caller can fill them at once.
TransactionRecords::TransactionRecords()
    : selection(CSelection::New(kTransactionFile, "")),
      trans(new CTransaction),
      lineSelection(CSelection::New(kDetailFile, "")),
      lines(new CSubFile) {
  trans->IRecord(selection);
  lines->ISubFile(lineSelection, kDetailFile);
}

// Lines and transaction go before the selections they were tied to.
TransactionRecords::~TransactionRecords() {
  lines->DisposeAll();
  lineSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
}

namespace {

// Filled as AddTransaction fills it, then changed by more, and written with its lines.
uint32_t AddFilledTransaction(const std::string& ourRef, const std::string& type, tPeriod period,
                              const std::string& nameCode, const std::string& contra, double gross,
                              const std::vector<BookLine>& lines, const std::function<void(CTransaction&)>& more) {
  // Declared before the records, so they are disposed while the session transaction is still open,
  // on an exception as well.
  StSessionTransaction operation(kTransGenerate);
  TransactionRecords records;
  FillTransaction(&records.Trans(), &records.Lines(), ourRef, type, period, nameCode, contra, gross, lines);
  // Runs after the filling, so it can replace what was set there; an empty function is skipped.
  if (more) more(records.Trans());
  return WriteTransactionAndDetails(records.Trans(), records.Lines());
}

}  // namespace

uint32_t AddTransaction(const std::string& ourRef, const std::string& type, tPeriod period,
                        const std::string& nameCode, const std::string& contra, double gross,
                        const std::vector<BookLine>& lines) {
  return AddFilledTransaction(ourRef, type, period, nameCode, contra, gross, lines, nullptr);
}

// The period comes from the date. The name code stays empty, and the payee is written as text on
// the transaction instead.
uint32_t AddTransactionOn(tDate date, const std::string& payee, const std::string& ourRef, const std::string& type,
                          const std::string& contra, double gross, const std::vector<BookLine>& lines) {
  return AddFilledTransaction(ourRef, type, gPeriods.FindPeriod(date, true), "", contra, gross, lines,
                              [&](CTransaction& trans) {
                                trans.WTransDate(date);
                                Str255 text;
                                StdToP(payee, text);
                                trans.WToFor(text);
                              });
}

// Writes a transaction with taxed lines in the current period, whatever its date, and with no
// contra line. Gross and tax are the sums over the lines unless a gross is given.
uint32_t AddTaxTransaction(const std::string& type, const std::string& ref, tDate date,
                           const std::vector<BookTaxLine>& lines, int32_t flags,
                           const std::string& currency, const double* grossGiven) {
  // Looks at two letters, so CPC counts as a purchase like CP. A purchase puts its net on the
  // debit side and everything else, journals included, on the credit side.
  const bool purchase = type[0] == 'C' && (type[1] == 'I' || type[1] == 'P');
  double gross = 0, tax = 0;
  for (const auto& l : lines) {
    gross += l.net + l.tax;
    tax += l.tax;
  }
  // A receipt or payment of invoices has no tax lines, so its sum would be 0; the caller passes
  // the total paid.
  if (grossGiven != nullptr) gross = *grossGiven;
  StSessionTransaction operation(kTransGenerate);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* t = new CTransaction;
  t->IRecord(selection);
  t->New();
  Str255 p;
  ToP(type, p);
  t->WType(p);
  ToP(ref, p);
  t->WOurRef(p);
  t->WTransDate(date);
  t->WPeriod(int16_t(gPeriods.CurrentPeriod()));
  t->WGross(gross);
  t->WGSTAmount(tax);
  t->WFlags(flags);
  ToP(currency, p);
  t->WCurrency(p);
  ToP("P", p);
  t->WStatus(p);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* details = new CSubFile;
  details->ISubFile(lineSelection, kDetailFile);
  const uint16_t shortType = uint16_t((uint8_t(type[0]) << 8) | uint8_t(type[1]));
  for (const auto& l : lines) {
    Str255 account, code;
    ToP(l.account, account);
    ToP(l.code, code);
    AddSimpleLine(*details, account, purchase ? l.net : 0, purchase ? 0 : l.net, l.tax, l.net + l.tax,
                  code, shortType, int16_t(gPeriods.CurrentPeriod()));
  }
  const uint32_t sequence = WriteTransactionAndDetails(*t, *details);
  details->DisposeAll();
  lineSelection->Dispose();
  t->Dispose();
  selection->Dispose();
  return sequence;
}

// Links an invoice to the receipt or payment that settles it. Both are sequence numbers answered
// when those transactions were added, so they are written first.
uint32_t AddPayment(uint32_t invoice, uint32_t cash, double amount, tDate date, int16_t cycle) {
  tPaymentLink link;
  link.invoice = int32_t(invoice);
  link.cash = int32_t(cash);
  link.date = date;
  link.amount = amount;
  link.gstCycle = cycle;
  StSessionTransaction operation(kTransGenerate);
  return AddPaymentLink(link);
}

void AddTaxCode(const std::string& code, double percent, const std::string& received,
                const std::string& paid) {
  WriteNew<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
    Str255 text;
    ToP(code, text);
    r.WCode(text);
    r.WRate1(percent);
    r.WRate2(percent);
    r.WType(kTaxValueAdded);
    ToP(received, text);
    r.WAccountIn(text);
    ToP(paid, text);
    r.WAccountEx(text);
  });
}

// The tax book: its own random source, so that the rest of the book is as without it.
void AddTaxBook(const BookOptions& options, Book* book) {
  // A document that has them already (a second tax book) keeps its accounts.
  Str255 code;
  ToP("2200", code);
  // Account 2200 stands for all three: if it is there, none is added.
  if (!Records().ReadAccount(code, [](CAccount&) {})) {
    AddAccount("2200", TwoLetterCode("CL"), TwoLetterCode("GR"), "", book);
    AddAccount("2210", TwoLetterCode("CA"), TwoLetterCode("GP"), "", book);
    AddAccount("2300", TwoLetterCode("CL"), 0, "", book);
  }
  {
    // Rates already in the document go first, so a second tax book can write the same codes
    // without doubling them.
    StSessionTransaction operation(kTransGenerate);
    CSelection* rates = CSelection::New(kTaxRateFile, "");
    rates->AllRecords();
    rates->DeleteSelection();
    rates->Dispose();
  }
  AddTaxCode("G", 15, "2200", "2210");
  AddTaxCode("Z", 0, "2200", "2210");
  if (options.taxSecondary) {
    AddTaxCode("Q", 8, "2200", "2210");
    WriteNew<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
      Str255 text;
      ToP("GQ", text);
      r.WCode(text);
      // GQ has no rate of its own: it combines G at 15 and Q at 8, which is the 23 per cent used
      // for its lines below.
      r.WType(kTaxCombined);
      ToP("G+Q", text);
      r.WCombination(text);
    });
  }
  std::mt19937 random(options.seed * 104729u + 3u);
  const tDate end = options.taxCycleEnd;
  // The remainder is 0 to 40, so dates fall from 20 days before the cycle's end to 20 days after,
  // in steps of 86,400 seconds.
  auto dateNear = [&] { return tDate(int64_t(end) + (int64_t(random() % 41) - 20) * 86400); };
  // Whole cents from the first amount up to just under the second: cents(1, 500) gives 1.00 to
  // 499.99.
  auto cents = [&](int from, int to) { return double(from * 100 + int(random() % uint32_t((to - from) * 100))) / 100; };
  struct Open {
    uint32_t sequence;
    double left;
    tDate date;
  };
  std::vector<Open> openSales, openPurchases;
  // Writes the transaction, then its payments, which need its sequence number, and keeps it in the
  // book. It works on a copy, so the caller's own bt never gets the number.
  auto record = [&](BookTransaction bt) {
    const double* gross = nullptr;
    double zero = 0;
    if (bt.storedType == "CRD" || bt.storedType == "CPC") {
      for (const auto& p : bt.payments) zero += p.second;
      gross = &zero;
    }
    bt.sequence = AddTaxTransaction(bt.storedType, bt.ourRef, bt.date, bt.taxLines, bt.flags, bt.currency, gross);
    for (const auto& [invoice, amount] : bt.payments) AddPayment(invoice, bt.sequence, amount, bt.date);
    book->transactions.push_back(std::move(bt));
  };
  auto lines = [&](bool sale) {
    std::vector<BookTaxLine> made;
    const int n = 1 + int(random() % 3);
    for (int i = 0; i < n; ++i) {
      const double net = cents(1, 500);
      const bool zeroRated = random() % 4 == 0;
      // Drawn only with the option, so that a book without it stays as it was.
      if (!zeroRated && options.taxSecondary && random() % 3 == 0) {
        // Tax rounded to the cent: a net of 33.33 times 23 is 766.59, rounded to 767, so 7.67.
        made.push_back({"GQ", net, std::round(net * 23) / 100, sale ? "4000-" : "6000-"});
        continue;
      }
      made.push_back({zeroRated ? "Z" : "G", net, zeroRated ? 0 : std::round(net * 15) / 100,
                      sale ? "4000-" : "6000-"});
    }
    return made;
  };
  // Settles part or all of some open invoices on the date.
  auto settle = [&](std::vector<Open>& open, bool all, tDate date, BookTransaction& bt) {
    for (Open& o : open) {
      // Less than half a cent left counts as settled. Unless all are wanted, about half of the
      // rest are passed over.
      if (o.left < 0.005 || (!all && random() % 2)) continue;
      // Pays the whole or half to the nearest cent: of 10.02 left, half pays 5.01.
      const double amount = all || random() % 2 ? o.left : std::round(o.left * 50) / 100;
      bt.payments.push_back({o.sequence, amount});
      o.left -= amount;
      // Moves the date on to the latest invoice paid, so that no invoice is settled before its own
      // date.
      bt.date = std::max(bt.date, std::max(date, o.date));
    }
    // Settled invoices draw nothing more: dropped, so that a large book is not made in
    // quadratic time, and the same book is made.
    std::erase_if(open, [](const Open& o) { return o.left < 0.005; });
  };
  for (int32_t i = 0; i < options.taxTransactions; ++i) {
    BookTransaction bt;
    bt.ourRef = "X" + std::to_string(i + 1);
    bt.date = dateNear();
    // Eight kinds in turn: two sales invoices, a purchase invoice, a direct receipt, a direct
    // payment, a receipt of sales invoices, a payment of purchase invoices and a journal.
    switch (i % 8) {
      case 0:
      case 1:
      case 2:
        bt.type = bt.storedType = i % 8 == 2 ? "CI" : "DI";
        bt.taxLines = lines(bt.type == "DI");
        if (i == 8) bt.currency = "EUR";  // one foreign invoice
        record(bt);
        {
          // Read back from the book, since the sequence number was set on the copy there.
          const BookTransaction& made = book->transactions.back();
          double gross = 0;
          for (const auto& l : made.taxLines) gross += l.net + l.tax;
          (made.type == "DI" ? openSales : openPurchases).push_back({made.sequence, gross, made.date});
        }
        break;
      case 3:
        bt.type = bt.storedType = "CR";
        bt.taxLines = lines(true);
        record(bt);
        break;
      case 4:
        bt.type = bt.storedType = "CP";
        bt.taxLines = lines(false);
        if (random() % 3 == 0) bt.flags = fTrans_DebtorReimburse;  // a refund to a customer
        record(bt);
        break;
      case 5:
        bt.type = "CR";
        bt.storedType = "CRD";
        settle(openSales, false, bt.date, bt);
        // With no invoice picked nothing is written and the reference is skipped: without X6 the
        // next is still X7.
        if (!bt.payments.empty()) record(bt);
        break;
      case 6:
        bt.type = "CP";
        bt.storedType = "CPC";
        settle(openPurchases, false, bt.date, bt);
        if (!bt.payments.empty()) record(bt);
        break;
      default:
        bt.type = bt.storedType = "JN";
        // A journal between two tax-side ledgers with no tax code; 5 and -5 cancel, so its gross
        // is 0.
        bt.taxLines = {{"", 5, 0, "2200-"}, {"", -5, 0, "2300-"}};
        record(bt);
    }
  }
  // Everything still open is paid after the cycle.
  for (auto* open : {&openSales, &openPurchases}) {
    BookTransaction bt;
    const bool sales = open == &openSales;
    bt.type = sales ? "CR" : "CP";
    bt.storedType = sales ? "CRD" : "CPC";
    bt.ourRef = sales ? "XR" : "XP";
    // Invoices are dated at most 20 days after the end, so this date stands and the payments fall
    // outside the cycle.
    bt.date = end + 30 * 86400;
    settle(*open, true, bt.date, bt);
    if (!bt.payments.empty()) record(bt);
  }
}

// Writes the whole book and answers what was written. There must be at least one name when
// transactions are asked for, because the name is drawn by remainder.
Book GenerateBook(const BookOptions& options) {
  Book book;
  const uint16_t BK = TwoLetterCode("BK"), AR = TwoLetterCode("AR"), AP = TwoLetterCode("AP"),
                 PL = TwoLetterCode("PL");
  AddAccount("1000", TwoLetterCode("CA"), BK, "", &book);
  AddAccount("1100", TwoLetterCode("CA"), AR, "", &book);
  AddAccount("2100", TwoLetterCode("CL"), AP, "", &book);
  AddAccount("3000", TwoLetterCode("EQ"), PL, "", &book);
  AddAccount("3100", TwoLetterCode("EQ"), 0, "", &book);
  // Profit and loss accounts close either into the ledger marked PL or into a plain equity
  // account, so both ways of closing a year can be tested.
  const std::string closing = options.closeIntoPL ? "3000" : "3100";
  AddAccount("4000", TwoLetterCode("SA"), 0, closing, &book);
  AddAccount("4500", TwoLetterCode("IN"), 0, closing, &book);
  AddAccount("5000", TwoLetterCode("CS"), 0, closing, &book);
  AddAccount("6000", TwoLetterCode("EX"), 0, closing, &book);
  AddAccount("6100", TwoLetterCode("EX"), 0, "3900", &book);  // its P&L account is missing
  for (int32_t n = 0; n < options.names; ++n) {
    AddName("D" + std::to_string(n), 2, 0);
    AddName("C" + std::to_string(n), 0, 2);
  }
  // Comes before the transactions, whose lines pick from the jobs listed here.
  AddStockAndJobs(options, &book);
  std::mt19937 random(options.seed);
  // The additions draw from a generator of their own, so that the book without them stays
  // as it was.
  std::mt19937 extra(options.seed * 7919u + 17u);
  std::map<std::string, std::vector<std::pair<uint32_t, double>>> unpaid;  // debtor's sound invoices
  const tPeriod first = gPeriods.FirstOpen(), current = gPeriods.CurrentPeriod();
  std::vector<tPeriod> periods;
  // Collects the periods from the first open one to the current one, stopping at 101. The first is
  // added before the test, so the list is never empty and the remainder below is valid.
  for (tPeriod p = first;; p = gPeriods.Offset(p, 1)) {
    periods.push_back(p);
    if (p >= current || periods.size() > 100) break;
  }
  const char* types[] = {"DI", "CI", "CR", "CP", "JN"};
  const std::vector<std::string> plAccounts = {"4000", "4500", "5000", "6000", "6100"};
  for (int32_t t = 0; t < options.transactions; ++t) {
    BookTransaction bt;
    bt.type = types[t % 5];
    bt.ourRef = "G" + std::to_string(t + 1);
    const tPeriod period = periods[random() % periods.size()];
    // There is at least one line besides the contra line, even when the option asks for 0 or 1.
    const int32_t others = std::max(1, options.linesPerTransaction - 1);
    double total = 0;
    std::string name, contra;
    for (int32_t l = 0; l < others; ++l) {
      // From 0.01 to 1000.00 in whole cents.
      const double amount = double(1 + random() % 100000) / 100;
      const std::string account = plAccounts[random() % plAccounts.size()];
      total += amount;
      BookLine line{account + "-", period, 0, 0};
      (bt.type == "DI" || bt.type == "CR" ? line.credit : line.debit) = amount;
      bt.lines.push_back(line);
    }
    if (bt.type == "DI") name = "D" + std::to_string(random() % options.names), contra = "1100";
    if (bt.type == "CI") name = "C" + std::to_string(random() % options.names), contra = "2100";
    if (bt.type == "CR") name = "D" + std::to_string(random() % options.names), contra = "1000";
    if (bt.type == "CP") name = "C" + std::to_string(random() % options.names), contra = "1000";
    if (bt.type == "JN") contra = "3100";
    // The contra line takes the total on the other side: a sales invoice with credits of 10 and 20
    // gets a debit of 30 on 1100-.
    BookLine balancing{contra + "-", period, 0, 0};
    (bt.type == "DI" || bt.type == "CR" ? balancing.debit : balancing.credit) = total;
    // Goes in front, where DecorateInvoice expects the contra line.
    bt.lines.insert(bt.lines.begin(), balancing);
    const bool invoice = bt.type == "DI" || bt.type == "CI";
    if (invoice) DecorateInvoice(options, book, extra, &bt);
    std::string storedType = bt.type;
    if (options.payments && bt.type == "CR") {
      // A receipt of some of the debtor's open invoices, when it has any.
      double paid = 0;
      std::vector<std::pair<uint32_t, double>>& open = unpaid[name];
      for (auto it = open.begin(); it != open.end();) {
        // Leaves about one open invoice in three for a later receipt.
        if (extra() % 3 == 0) {
          ++it;
          continue;
        }
        bt.payments.push_back(*it);
        paid += it->second;
        it = open.erase(it);
      }
      if (!bt.payments.empty()) {
        total = paid;
        storedType = "CRD";
        // The drawn income lines give way to bank against receivables for the sum paid. They were
        // still drawn, so later transactions come out the same with or without payments.
        bt.lines = {{"1000-", period, paid, 0}, {"1100-", period, 0, paid}};
      }
    }
    // With faultyEvery at 10, transactions 10, 20 and 30 are spoiled: 9 / 10 gives 0, unbalanced;
    // 19 / 10 gives 1, a missing account; 29 / 10 gives 2, a missing name. The next three repeat
    // the pattern.
    if (options.faultyEvery > 0 && (t + 1) % options.faultyEvery == 0) {
      switch ((t / options.faultyEvery) % 3) {
        case 0:
          bt.fault = "unbalanced";
          // One more on the debit side of the last line, so the lines no longer sum to zero.
          bt.lines.back().debit += 1;
          break;
        case 1:
          bt.fault = "account";
          bt.lines.back().key = "9999-";
          break;
        default:
          bt.fault = "name";
          name = "NOSUCH";
          // A journal draws no name of its own, so it also gets a line on a ledger that does not
          // exist.
          if (bt.type == "JN") bt.lines.back().key = "9998-";
          break;
      }
    }
    // A receipt of invoices is stored as CRD while the book keeps the type CR. A journal's contra
    // field stays empty, though its line on 3100- is there.
    bt.sequence = AddTransaction(bt.ourRef, storedType, period, name, bt.type == "JN" ? "" : contra, total, bt.lines);
    bt.name = name;
    for (const auto& paid : bt.payments) {
      const int32_t cash = int32_t(bt.sequence), paidInvoice = int32_t(paid.first);
      const auto amount = paid.second;  // not a structured binding: the lambda captures it
      AddRecord<CPayment>(kPaymentsFile, [&](CPayment& payment) {
        payment.WInvoice(paidInvoice);
        payment.WCash(cash);
        payment.WGross(amount);
      });
      // The payment record does not by itself change the invoice here, so its paid amount is
      // raised as well.
      PayInvoice(paid.first, amount);
    }
    // Spoiled invoices are left out, so receipts settle sound ones alone.
    if (options.payments && bt.type == "DI" && bt.fault.empty()) unpaid[name].push_back({bt.sequence, total});
    book.transactions.push_back(std::move(bt));
  }
  if (options.tax) AddTaxBook(options, &book);
  return book;
}

// The running balance of each ledger and period once the given transactions are posted, debits
// positive. A ledger or period that no line reaches has no entry.
std::map<std::string, std::map<tPeriod, double>> ExpectedBalances(const Book& book,
                                                                  const std::vector<const BookTransaction*>& posted) {
  std::map<std::string, std::map<tPeriod, double>> balances;
  const tPeriod current = gPeriods.CurrentPeriod();
  // A balance carries forward, so the amount goes into each period from the first to the last,
  // both included.
  auto add = [&](const std::string& key, tPeriod from, tPeriod to, double amount) {
    for (tPeriod p = from;; p = gPeriods.Offset(p, 1)) {
      balances[key][p] += amount;
      if (p >= to) break;
    }
  };
  for (const BookTransaction* t : posted) {
    for (const BookLine& line : t->lines) {
      const double amount = line.debit - line.credit;
      const auto type = book.ledgers.find(line.key);
      // A key without a ledger is treated as a balance sheet ledger, so it needs no closing
      // account.
      const bool pl = type != book.ledgers.end() && IsProfitAndLossType(type->second);
      // Balance sheet ledgers, and profit and loss of the current year, simply carry on to the
      // current period.
      if (!pl || CPeriods::PYearOf(line.period) == CPeriods::PYearOf(current)) {
        add(line.key, line.period, current, amount);
        continue;
      }
      // To its year's last period, then into the P&L ledger from the next year on.
      tPeriod last = line.period;
      while (CPeriods::PMonthOf(gPeriods.Offset(last, 1)) != 1) last = gPeriods.Offset(last, 1);
      // For example, a sale of 100 on 4000- in month 11 of last year gives -100 there in months 11
      // and 12, then -100 on the closing ledger from month 1 of this year to the current period.
      add(line.key, line.period, last, amount);
      // Drops the trailing dash, since closing accounts are noted by account code.
      const std::string account = line.key.substr(0, line.key.size() - 1);
      std::string target = book.pandl.at(account) + "-";
      // Account 6100 names 3900, which has no ledger, so its balance goes to the ledger marked PL.
      if (!book.ledgers.count(target)) target = book.plLedger;
      add(target, gPeriods.Offset(last, 1), current, amount);
    }
  }
  return balances;
}

// Counts by adding true as 1, so a test can tell whether a book holds the receipts, stock lines
// and job lines it means to try.
BookMix MixOf(const Book& book) {
  BookMix mix;
  for (const BookTransaction& t : book.transactions) {
    mix.receipts += !t.payments.empty();
    for (const BookLine& line : t.lines) {
      mix.stockLines += !line.product.empty();
      mix.jobLines += !line.job.empty();
    }
  }
  return mix;
}

// What the posted transactions should do to names, stock and jobs, worked out from their lines
// alone.
BookEffects ExpectedEffects(const Book&, const std::vector<const BookTransaction*>& posted) {
  BookEffects effects;
  for (const BookTransaction* t : posted) {
    // Receipts, payments and journals match neither, so they move no stock and reach no job.
    const bool sale = t->type == "DI", purchase = t->type == "CI";
    for (const BookLine& line : t->lines) {
      // The generated book's receivables and payables ledgers.
      if (!t->name.empty() && line.key == "1100-") Add(effects.debtors, t->name, line.debit - line.credit);
      if (!t->name.empty() && line.key == "2100-") Add(effects.creditors, t->name, line.credit - line.debit);
      if (!line.product.empty() && (sale || purchase)) {
        // A sale of 3 takes 3 out and a purchase of 3 brings 3 in.
        const double q = sale ? -line.qty : line.qty;
        if (line.product == "CNT")
          Add(effects.counts, line.product, q);
        else
          effects.inventory[{line.product, line.location}] += q;
      }
      if (!line.job.empty() && (sale || purchase)) {
        // One side of the line is zero, so the sum is its amount.
        const double net = line.debit + line.credit;
        if (sale) Add(effects.billed, line.job, net);
        // Kept by job and transaction: two lines of one invoice on the same job give a count of 2
        // and the sum of both.
        auto& entry = effects.sheet[{line.job, t->sequence}];
        entry.first += 1;
        // A sale goes in negative and a purchase positive, while the billed amount above stays
        // positive.
        entry.second += sale ? -net : net;
      }
    }
  }
  DropZeros(&effects);
  return effects;
}

// Reads the same effects back from the document's records, in the form ExpectedEffects gives, so
// that CompareEffects can set them side by side.
BookEffects DocumentEffects(const Book& book) {
  // Every name, counted product and job of the document; the book's products' inventory.
  BookEffects effects;
  ForEachRecord<CName>(kNameFile, [&](CName& name) {
    const std::string code = CodeOf(name, CName::kCode);
    // Posting may spread a debtor's balance over the ages, and the expectation knows just the
    // total, so the four are added.
    effects.debtors[code] = name.RDCurrent() + name.RDBal30() + name.RDBal60() + name.RDBal90();
    effects.creditors[code] = name.RCCurrent();
  });
  for (const auto& [code, sequence] : book.products)
    for (const tInventoryEntry& entry : ProductDocument().InventoryOf(sequence))
      effects.inventory[{code, entry.location}] += entry.qty;
  ForEachRecord<CProduct>(kProductFile, [&](CProduct& product) {
    // Products without this flag are compared by inventory at each location instead.
    if (product.TestFlags(CProduct::kClearedWhenStocked)) effects.counts[CodeOf(product, CProduct::kCode)] = product.RCount();
  });
  ForEachRecord<CJob>(kJobFile, [&](CJob& job) { effects.billed[CodeOf(job, CJob::kCode)] = job.RBilled(); });
  ForEachRecord<CJobEntry>(kJobSheetFile, [&](CJobEntry& entry) {
    Str255 job;
    entry.RJob(job);
    auto& sum = effects.sheet[{PToStd(job), uint32_t(entry.GetLong(CJobEntry::kSourceTransSeq))}];
    sum.first += 1;
    sum.second += entry.RCostPrice();
  });
  DropZeros(&effects);
  return effects;
}

// Answers a list of differences as text, empty when both agree. Amounts less than half a cent
// apart count as equal.
std::string CompareEffects(const BookEffects& expected, const BookEffects& found) {
  std::string differences;
  auto compare = [&](const char* what, const auto& want, const auto& got, auto describe) {
    for (const auto& [key, value] : want) {
      const auto at = got.find(key);
      if (at == got.end() || std::fabs(at->second - value) >= 0.005)
        differences += std::string(" ") + what + " " + describe(key) + " want " + std::to_string(value) + " got " +
                       (at == got.end() ? std::string("none") : std::to_string(at->second));
    }
    // The first loop finds missing and wrong amounts; this one finds keys that were not expected
    // at all.
    for (const auto& [key, value] : got)
      if (!want.count(key))
        differences += std::string(" ") + what + " " + describe(key) + " unexpected " + std::to_string(value);
  };
  auto plain = [](const std::string& key) { return key; };
  compare("debtor", expected.debtors, found.debtors, plain);
  compare("creditor", expected.creditors, found.creditors, plain);
  compare("inventory", expected.inventory, found.inventory,
          [](const std::pair<std::string, std::string>& key) { return key.first + "@" + key.second; });
  compare("count", expected.counts, found.counts, plain);
  compare("billed", expected.billed, found.billed, plain);
  // The sheet holds pairs of count and sum, so it is compared apart from the plain amounts; both
  // parts must agree.
  for (const auto& [key, want] : expected.sheet) {
    const auto at = found.sheet.find(key);
    if (at == found.sheet.end() || at->second.first != want.first || std::fabs(at->second.second - want.second) >= 0.005)
      differences += " sheet " + key.first + "/" + std::to_string(key.second) + " want " +
                     std::to_string(want.first) + " entries";
  }
  for (const auto& [key, got] : found.sheet)
    if (!expected.sheet.count(key))
      differences += " sheet " + key.first + "/" + std::to_string(key.second) + " unexpected";
  return differences;
}

// The stored balance of one ledger at a period, by its full key such as "1000-". Without such a
// ledger the answer is NAN, which equals nothing, itself included, so a caller tests for it with
// isnan.
double LedgerBalance(const std::string& concat, tPeriod p) {
  CSelection* selection = CSelection::New(kLedgerFile, "");
  auto* ledger = new CLedger;
  ledger->IRecord(selection);
  Str255 key;
  ToP(concat, key);
  double balance = NAN;
  const int16_t index = selection->KeyNumber(CLedger::kConcat);
  uint32_t slot = 0;
  // The key must be there exactly once; Lookup then gives the record's slot, which is put into the
  // selection to be read.
  if (selection->Exists(index, key) == 1 && selection->Lookup(index, key, 0, &slot, sizeof slot)) {
    selection->AddToSelection(int32_t(slot));
    selection->FirstRecord();
    ledger->Read();
    balance = ledger->RBalance(p);
  }
  ledger->Dispose();
  selection->Dispose();
  return balance;
}

}  // namespace qs_test
