// The data repairs of the Diagnostics window's Repair menu. Each runs inside one abortable
// database transaction of the repairs kind: a record that cannot be written, or anything
// thrown, takes the whole repair back, so the document is either repaired or as it was.
// Records are reached through generic record objects by field name, so that no record
// class's own writing rules (which keep users from changing system fields) get in the way
// of a repair that must change exactly the fields it names.
#include "posting/checks/repairs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/progress.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "parser/formulasearch.h"
#include "platform/files.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/anybank.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/engine/posting.h"
#include "posting/engine/postingcontext.h"
#include "posting/checks/doclog.h"
#include "posting/checks/versioncheck.h"
#include "schema/schema.h"

namespace {

constexpr double kRepairTolerance = 0.0001;
constexpr uint32_t kSerialTracked = 0x01000000, kBatchTracked = 0x02000000, kKeepsStock = 0x8;
constexpr uint32_t kFirstNumberCode = 1000000;
constexpr int16_t kProgressMessage = 3;

void RepairLine(MDiagnosticFeedback* feedback, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  my_vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (feedback == nullptr) {
    ConsoleOutput("%s", text);
    return;
  }
  Str255 line;
  StdToP(text, line);
  feedback->LogError(line);
}

int16_t RepairFieldOf(int16_t table, const char* name) {
  Str255 p;
  StdToP(name, p);
  int16_t field = FindFieldNum(table, p);
  if (field < 4) ConsoleOutput("[ERROR] no field %s in table %d", name, int(table));
  return field;
}

std::string RepairText(const CRecord& record, int16_t field) {
  Str255 text;
  record.GetText(field, text);
  return PToStd(text);
}

void SetText(CRecord& record, int16_t field, const std::string& text) { record.SetText(field, std::string_view(text)); }

// A selection of a table with a generic record bound to it, ended with the scope.
struct Walk {
  explicit Walk(int16_t table) : selection(CSelection::New(table, "")), record(new CGenericRecord(table)) {
    record->IRecord(selection);
    selection->AllRecords();
  }
  ~Walk() {
    record->Dispose();
    selection->Dispose();
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Visits every record of the selection, read; visit answers false to end the walk.
  void Each(const std::function<bool(CGenericRecord&)>& visit) {
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record->Read();
      if (record->ReadError() != noErr) continue;
      if (!visit(*record)) break;
    }
  }

  CSelection* selection;
  CGenericRecord* record;
};

// The repair's transaction: taken back when the repair throws, returns an error or a write
// was refused on the way.
class RepairTransaction {
 public:
  explicit RepairTransaction(MDiagnosticFeedback* feedback = nullptr)
      : transaction(kTransRepair), failures(gTableWriteFailures), feedback(feedback) {}

  OSErr Finish(OSErr error) {
    if (error == noErr && gTableWriteFailures != failures) error = ioErr;
    if (error != noErr) {
      transaction.Abort();
      ConsoleOutput("[ERROR] The repair failed (%d): nothing was changed", int(error));
      return error;
    }
    transaction.Commit();
    return noErr;
  }

  template <class Body>
  OSErr Run(Body body) {
    OSErr error = noErr;
    try {
      error = body();
    } catch (const std::exception& e) {
      Stopped(e.what());
      error = paramErr;
    } catch (const posting::PostingRefusal& refusal) {
      // A balance the repair would take beyond what a ledger holds.
      Stopped(refusal.text.c_str());
      error = paramErr;
    }
    return Finish(error);
  }

 private:
  void Stopped(const char* why) {
    if (feedback) RepairLine(feedback, "The repair stopped: %s. Nothing was changed.", why);
    ConsoleOutput("[ERROR] The repair stopped: %s", why);
  }

  StAbortableTransaction transaction;
  uint32_t failures;
  MDiagnosticFeedback* feedback;
};

// Reads the current record of the walk for a privileged update, lets change alter it and
// writes every field back.
void Rewrite(CGenericRecord& record, const std::function<void(CGenericRecord&)>& change) {
  record.ReadForPrivilegedUpdate();
  change(record);
  record.WriteCombined();
}

}  // namespace

// ---- Profit and loss roll-over ------------------------------------------------------------

OSErr FixYearEndPL(MDiagnosticFeedback* feedback) {
  RepairLine(feedback, "End of Year Rollover Check ...");
  const tPeriod first = gPeriods.FirstPerOfYear(gPeriods.CurrentPeriod());
  const std::vector<std::string> plAccounts = Records().ProfitAndLossAccounts();
  if (plAccounts.empty()) {
    RepairLine(feedback, "No Profit & Loss Account ...\r... please create a Profit & Loss account and rerun.");
    return noErr;
  }
  const std::string defaultCode = plAccounts.front();
  RepairTransaction repair(feedback);
  return repair.Run([&]() -> OSErr {
    // Broken links first: a PandL naming no account closes into the first P&L account.
    std::set<std::string> codes;
    const int16_t code = RepairFieldOf(kAccountFile, "Code"), type = RepairFieldOf(kAccountFile, "Type"),
                  pandl = RepairFieldOf(kAccountFile, "PandL");
    Walk accounts(kAccountFile);
    accounts.Each([&](CGenericRecord& a) {
      codes.insert(RepairText(a, code));
      return true;
    });
    accounts.Each([&](CGenericRecord& a) {
      if (!IsProfitAndLossType(a.GetTwoLetter(type)) || codes.count(RepairText(a, pandl))) return true;
      RepairLine(feedback, "... %s had invalid PL acct %s", RepairText(a, code).c_str(), RepairText(a, pandl).c_str());
      Rewrite(a, [&](CGenericRecord& r) { SetText(r, pandl, defaultCode); });
      return true;
    });

    int corrected = 0;
    for (const std::string& pl : plAccounts) {
      Str255 plCode;
      StdToP(pl, plCode);
      double sum = 0;
      int here = 0;
      for (const std::string& source : Records().PandLSourceAccounts(plCode)) {
        Str255 sourceCode;
        StdToP(source, sourceCode);
        // A profit and loss ledger starts each year at zero: its first balance is its movement.
        Records().UpdateLedgersOf(sourceCode, [&](CLedger& ledger) {
          const double difference = ledger.RBalance(first) - CalcActual(ledger, first);
          if (std::fabs(difference) < kRepairTolerance) return;
          sum += difference;
          ++here;
          PostLineSpecial(-difference, ledger, first);
        });
      }
      if (here == 0) continue;
      bool posted = false;
      Records().UpdateLedgersOf(plCode, [&](CLedger& ledger) {
        if (!posted) PostLineSpecial(sum, ledger, first);
        posted = true;
      });
      RepairLine(feedback, "... P&L Acct %s adjusted %f\r", pl.c_str(), sum);
      corrected += here;
    }
    if (corrected > 0) RepairLine(feedback, "%d IN/EX accounts corrected.", corrected);
    RepairLine(feedback, "\r=== End of End of Year Rollover Check ===");
    Str255 text;
    StdToP("FixPL", text);
    gLog->Log(MakeFourCC("cust"), text);
    return noErr;
  });
}

// ---- Serial inventory --------------------------------------------------------------------

OSErr FixSerialQuantities(MDiagnosticFeedback* feedback) {
  const int16_t productSeq = RepairFieldOf(kInventoryFile, "ProductSeq"), location = RepairFieldOf(kInventoryFile, "Location"),
                identifier = RepairFieldOf(kInventoryFile, "Identifier"), qty = RepairFieldOf(kInventoryFile, "Qty"),
                startQty = RepairFieldOf(kInventoryFile, "StockTakeStartQty"),
                newQty = RepairFieldOf(kInventoryFile, "StockTakeNewQty");
  const int16_t productCode = RepairFieldOf(kProductFile, "Code"), productFlags = RepairFieldOf(kProductFile, "Flags");

  // The products by sequence number: code and flags.
  struct Product {
    std::string code;
    uint32_t flags = 0;
  };
  std::map<int32_t, Product> products;
  {
    Walk walk(kProductFile);
    walk.Each([&](CGenericRecord& p) {
      products[int32_t(walk.selection->SequenceNumber())] = {RepairText(p, productCode), uint32_t(p.GetLong(productFlags))};
      return true;
    });
  }
  // Every inventory record, by record number.
  struct Inventory {
    int32_t product;
    std::string location, identifier;
    double qty, start, counted;
  };
  std::map<int32_t, Inventory> records;
  {
    Walk walk(kInventoryFile);
    walk.Each([&](CGenericRecord& r) {
      records[walk.selection->RecordNumber()] = {r.GetLong(productSeq), RepairText(r, location), RepairText(r, identifier),
                                                 r.GetDouble(qty), r.GetDouble(startQty), r.GetDouble(newQty)};
      return true;
    });
  }
  // The plain records (no identifier) of each product and location.
  std::map<std::pair<int32_t, std::string>, std::vector<int32_t>> plain;
  for (const auto& [number, r] : records)
    if (r.identifier.empty()) plain[{r.product, r.location}].push_back(number);

  // What each record becomes. A product with two plain records at a location it has a
  // serial record at is left as it is, logged: which of them holds its stock is unknown.
  std::map<int32_t, Inventory> changes;
  std::set<int32_t> leftAlone;
  for (const auto& [number, r] : records) {
    if (r.identifier.empty()) continue;
    auto found = products.find(r.product);
    const Product product = found != products.end() ? found->second : Product{};
    if ((product.flags & kKeepsStock) && (product.flags & (kSerialTracked | kBatchTracked))) continue;
    if (!r.location.empty() && plain[{r.product, r.location}].size() > 1) {
      if (leftAlone.insert(r.product).second)
        RepairLine(feedback, "Product %s has %d plain inventory records at loc=%s: left unchanged", product.code.c_str(),
             int(plain[{r.product, r.location}].size()), r.location.c_str());
      continue;
    }
  }
  for (const auto& [number, r] : records) {
    if (r.identifier.empty() || leftAlone.count(r.product)) continue;
    auto found = products.find(r.product);
    const Product product = found != products.end() ? found->second : Product{};
    if ((product.flags & kKeepsStock) && (product.flags & (kSerialTracked | kBatchTracked))) continue;
    RepairLine(feedback, "Non-serialised product %s has inventory record loc=%s serial=%s %f", product.code.c_str(),
         r.location.c_str(), r.identifier.c_str(), r.qty);
    Inventory changed = r;
    auto& plains = plain[{r.product, r.location}];
    if (!r.location.empty() && plains.empty()) {
      RepairLine(feedback, "Clearing serial ident %s", r.identifier.c_str());
      changed.identifier.clear();
      plains.push_back(number);  // now the plain record of its place
    } else if (!r.location.empty()) {
      int32_t into = plains.front();
      Inventory target = changes.count(into) ? changes[into] : records[into];
      RepairLine(feedback, "Location record exists: merging with loc %s = %f + %f = %f", r.location.c_str(), target.qty, r.qty,
           target.qty + r.qty);
      target.qty += r.qty;
      target.start += r.start;
      target.counted += r.counted;
      changes[into] = target;
      changed = {0, r.location, r.identifier, 0, 0, 0};
    } else {
      changed = {0, r.location, "", 0, 0, 0};
    }
    changes[number] = changed;
  }

  RepairTransaction repair(feedback);
  return repair.Run([&]() -> OSErr {
    Walk walk(kInventoryFile);
    walk.Each([&](CGenericRecord& r) {
      auto change = changes.find(walk.selection->RecordNumber());
      if (change == changes.end()) return true;
      const Inventory& to = change->second;
      Rewrite(r, [&](CGenericRecord& w) {
        w.SetLong(productSeq, to.product);
        SetText(w, identifier, to.identifier);
        w.SetDouble(qty, to.qty);
        w.SetDouble(startQty, to.start);
        w.SetDouble(newQty, to.counted);
      });
      return true;
    });
    walk.selection->Search(kSearchNew, productSeq, kRelEqual, int32_t(0));
    if (walk.selection->RecordsInSelection() > 0) walk.selection->DeleteSelection();
    return noErr;
  });
}

// ---- Re-coding ---------------------------------------------------------------------------

namespace {

// Where a table's codes are named elsewhere: the table and its field holding the code.
struct tCodeUse {
  int16_t table;
  const char* field;
};

OSErr ReCode(int16_t table, int16_t sourceField, bool productsOnly, const char* tableName,
             const std::vector<tCodeUse>& uses) {
  const tFileSchema& schema = gSchema8.tables[table];
  if (sourceField < 4 || sourceField >= schema.fieldCount || schema.fields[sourceField].type != kString) return paramErr;
  const int16_t code = RepairFieldOf(table, "Code");
  const int16_t type = productsOnly ? RepairFieldOf(table, "Type") : int16_t(-1);

  RepairTransaction repair;
  return repair.Run([&]() -> OSErr {
    Walk walk(table);
    std::set<std::string> codes;
    walk.Each([&](CGenericRecord& r) {
      codes.insert(RepairText(r, code));
      return true;
    });
    std::set<int32_t> chosen;
    walk.Each([&](CGenericRecord& r) {
      if (!productsOnly || RepairText(r, type) == "P") chosen.insert(walk.selection->RecordNumber());
      return true;
    });
    Str255 parameter;
    StdToP(tableName, parameter);
    ParamText(parameter, nullptr, nullptr, nullptr);
    ProgressOpen(kProgressMessage, int32_t(chosen.size()), false);
    struct Closer {
      ~Closer() { ProgressClose(); }
    } closer;
    uint32_t counter = kFirstNumberCode;
    std::map<std::string, std::string> renamed;  // old code to new
    walk.Each([&](CGenericRecord& r) {
      if (!chosen.count(walk.selection->RecordNumber())) return true;
      Str255 fresh;
      r.GetText(sourceField, fresh);
      CleanText(fresh);
      UpperStringUTF8(fresh);
      std::string newCode = PToStd(fresh), oldCode = RepairText(r, code);
      if (!newCode.empty() && codes.count(newCode)) {
        ConsoleOutput("[ERROR] Can't recode %s to %s. Code already exists", oldCode.c_str(), newCode.c_str());
        return true;
      }
      if (newCode.empty()) {
        while (codes.count(std::to_string(counter))) ++counter;
        newCode = std::to_string(counter++);
      }
      Rewrite(r, [&](CGenericRecord& w) {
        SetText(w, code, newCode);
        SetText(w, sourceField, oldCode);
      });
      codes.erase(oldCode);
      codes.insert(newCode);
      renamed[oldCode] = newCode;
      ProgressUpdate();
      return true;
    });
    // Every record naming an old code names the new one, so none names a code that is gone.
    for (const tCodeUse& use : uses) {
      const int16_t field = RepairFieldOf(use.table, use.field);
      if (field < 4) continue;
      Walk lines(use.table);
      lines.Each([&](CGenericRecord& l) {
        auto to = renamed.find(RepairText(l, field));
        if (to != renamed.end()) Rewrite(l, [&](CGenericRecord& w) { SetText(w, field, to->second); });
        return true;
      });
    }
    return noErr;
  });
}

}  // namespace

OSErr ReCodeProducts(int16_t field) {
  return ReCode(kProductFile, field, true, "Products",
                {{kDetailFile, "Detail.StockCode"}, {kBuildFile, "Build.PartCode"}, {kJobSheetFile, "Resource"}});
}

OSErr ReCodeJobs(int16_t field) {
  return ReCode(kJobFile, field, false, "Jobs", {{kDetailFile, "Detail.JobCode"}, {kJobSheetFile, "Job"}});
}

// ---- Quebec tax code ---------------------------------------------------------------------

namespace {

// The posted purchases' expensed tax, by period and account.
using tExpensedTax = std::map<tPeriod, std::map<std::string, double>>;

bool IsPurchaseType(const CTransaction& trans) {
  const uint16_t type = trans.RShortType();
  return type == kCP || type == kCI;
}

// The correcting payment of one period, written and posted; false when it was refused.
bool PostQuebecCorrection(MDiagnosticFeedback* feedback, tPeriod period, const std::map<std::string, double>& amounts,
                          ConstStringPtr bank) {
  double sum = 0, magnitude = 0;
  for (const auto& [account, amount] : amounts) {
    sum += amount;
    magnitude += std::fabs(amount);
  }
  if (magnitude < kRepairTolerance) return true;
  const tPeriod into =
      gPeriods.PeriodIsOpen(period) && !gPeriods.PeriodIsLocked(period) ? period : gPeriods.FirstOpen(true);
  Str255 description, text, code;
  StdToP("Correction de la TVQ", description);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->New();
  StdToP("CP", text);
  trans->WType(text);
  trans->WPeriod(int16_t(into));
  trans->WTransDate(CurrentDate());
  trans->WGross(0);
  trans->WDescription(description);
  trans->WContra(bank);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  Str255 none, q;
  StdToP("*", none);
  StdToP("Q", q);
  for (const auto& [account, amount] : amounts) {
    StdToP(account, code);
    AddSimpleLine(*lines, code, -amount, 0, 0, -amount, none, kCP, int16_t(into));
  }
  // The input credit is carried as Q's tax on a line of its own, so that a return built
  // from the lines' taxes claims it; completing the payment adds the control line into
  // Q's paid account. The bank line takes the payment's Gross of 0 rather than balancing
  // the other lines, which leave out that control line.
  Str255 paid;
  gTaxTab->GetTaxPaidAccount(q, paid);
  if (paid[0] == 0) {
    RepairLine(feedback, "Tax code Q has no tax paid account");
    lines->DisposeAll();
    lineSelection->Dispose();
    trans->Dispose();
    selection->Dispose();
    return false;
  }
  StdToP(amounts.rbegin()->first, code);
  CDetail* taxLine = AddSimpleLine(*lines, code, 0, 0, sum, sum, q, kCP, int16_t(into));
  taxLine->SetText(CDetail::kDescription, description);
  trans->WGSTAmount(sum);
  Str255 flag;
  StdToP("magic", flag);
  trans->WFlag(flag);
  TransAddSystemLines(*trans, *lines, nullptr, 0);
  flag[0] = 0;
  trans->WFlag(flag);
  const uint32_t sequence = WriteTransactionAndDetails(*trans, *lines);
  lines->DisposeAll();
  lineSelection->Dispose();
  trans->Dispose();

  // Posted on its own, nested in the repair's transaction: a refusal takes the repair back.
  selection->AllRecords();
  CSelection* just = CSelection::New(kTransactionFile, "");
  just->ClearSelection();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
    if (selection->SequenceNumber() == sequence) {
      just->AddToSelection(selection->RecordNumber());
      break;
    }
  selection->Dispose();
  const bool posted = just->RecordsInSelection() == 1 && PostTransactions(just, 0, -1);
  just->Dispose();
  if (!posted) {
    for (const PostingReport& report : LastPostingMessages()) RepairLine(feedback, "%s", report.text.c_str());
    return false;
  }
  Str255 from, to;
  gPeriods.ShortName(period, from);
  gPeriods.ShortName(into, to);
  char money[64];
  std::snprintf(money, sizeof money, "%.2f", sum);
  RepairLine(feedback, "Corrected %s by %s, posted into %s", PToStd(from).c_str(), money, PToStd(to).c_str());
  return true;
}

}  // namespace

OSErr DoQuebecFix(MDiagnosticFeedback* feedback) {
  Str255 q;
  StdToP("Q", q);
  CTaxRate* rate = gTaxTab ? gTaxTab->GetTaxRateRec(q) : nullptr;
  if (rate == nullptr) {
    RepairLine(feedback, "There is no tax code Q: nothing was changed");
    return noErr;
  }
  // The purchases: none may be unposted, the posted ones' periods by sequence number.
  std::map<uint32_t, tPeriod> purchases;
  bool unposted = false;
  {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      trans->Read();
      if (trans->ReadError() != noErr || !IsPurchaseType(*trans)) continue;
      Str255 status;
      trans->RStatus(status);
      if (status[0] >= 1 && status[1] == 'U') unposted = true;
      if (trans->IsPosted()) purchases[selection->SequenceNumber()] = tPeriod(trans->RPeriod());
    }
    trans->Dispose();
    selection->Dispose();
  }
  if (unposted) {
    SimpleAlert("Please post or remove unposted transactions",
                "QST repair can not proceed while there are unposted transactions");
    return noErr;
  }
  tExpensedTax expensed;
  {
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* line = new CDetail;
    line->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      line->Read();
      if (line->ReadError() != noErr) continue;
      auto parent = purchases.find(uint32_t(line->GetLong(CDetail::kParentSeq)));
      const double tax = line->RExpensedTax();
      if (parent == purchases.end() || tax == 0) continue;
      Str255 code;
      line->RAccDept(code);
      expensed[parent->second][PToStd(code)] += tax;
    }
    line->Dispose();
    selection->Dispose();
  }

  const tTaxType oldType = rate->RType();
  RepairTransaction repair(feedback);
  const OSErr result = repair.Run([&]() -> OSErr {
    // The record changed in place: rewriting the whole table (delete and create) is
    // more than an abort can put back at the same addresses.
    bool found = false;
    Walk rates(kTaxRateFile);
    rates.Each([&](CGenericRecord& r) {
      Str255 code;
      r.GetText(kTaxRateTaxCode, code);
      if (code[0] != 1 || (code[1] != 'Q' && code[1] != 'q')) return true;
      Rewrite(r, [](CGenericRecord& w) { w.SetShort(kTaxRateType, kTaxValueAdded); });
      found = true;
      return true;
    });
    if (!found) return paramErr;
    rate->WType(kTaxValueAdded);
    RepairLine(feedback, "Q code changed from Sales Tax type to G.S.T. type");
    Str255 bank;
    AnyBankAccount(kCP, bank);
    const tPeriod current = gPeriods.CurrentPeriod();
    tPeriod period = GetOldestPeriod();
    for (int guard = 0; guard < kBalanceSlots && period < current; ++guard) {
      period = gPeriods.Offset(period, 1);
      auto found = expensed.find(period);
      if (found == expensed.end()) continue;
      if (!PostQuebecCorrection(feedback, period, found->second, bank)) return ioErr;
    }
    Str255 text;
    StdToP("Fix Q code", text);
    gLog->Log(MakeFourCC("cust"), text);
    return noErr;
  });
  // The table in memory follows the records the abort put back.
  if (result != noErr) rate->WType(oldType);
  return result;
}

// ---- The window's own repairs ------------------------------------------------------------

OSErr ClearDeltaSystemTypes() {
  const int16_t department = RepairFieldOf(kLedgerFile, "Department"), system = RepairFieldOf(kLedgerFile, "System");
  RepairTransaction repair;
  return repair.Run([&]() -> OSErr {
    Walk ledgers(kLedgerFile);
    ledgers.Each([&](CGenericRecord& l) {
      if (RepairText(l, department) == "~~DEL" && l.GetTwoLetter(system) != TwoLetterCode("  "))
        Rewrite(l, [&](CGenericRecord& w) { w.SetTwoLetter(system, TwoLetterCode("  ")); });
      return true;
    });
    return noErr;
  });
}

OSErr FixInvoiceCompletion(int32_t* count) {
  *count = 0;
  const int16_t type = RepairFieldOf(kTransactionFile, "Type");
  RepairTransaction repair;
  return repair.Run([&]() -> OSErr {
    const std::pair<const char*, const char*> kinds[] = {{"DII", "DIC"}, {"CII", "CIC"}};
    for (const auto& kind : kinds) {
      const char* const from = kind.first;  // not a structured binding: the lambda captures it
      const char* const to = kind.second;
      Walk transactions(kTransactionFile);
      std::string formula = std::string("Type = \"") + from + "\" and Status = \"P\" and AmtPaid = Gross";
      // The formula names the fields of the table's own record class.
      CRecord* names = MakeNativeRecord(kTransactionFile);
      names->IRecord(nullptr);
      bool parsed =
          SearchFormula(static_cast<CFilesystemSelection*>(transactions.selection), names, formula.c_str(), nullptr);
      names->Dispose();
      if (!parsed) return paramErr;
      transactions.Each([&](CGenericRecord& t) {
        if (!t.TryReadWithLock()) return true;  // one that cannot be locked is skipped
        SetText(t, type, to);
        t.WriteCombined();
        t.Unlock();
        ++*count;
        return true;
      });
    }
    return noErr;
  });
}

OSErr FixInexactZeroStockQuantities(MDiagnosticFeedback* feedback) {
  const int16_t code = RepairFieldOf(kProductFile, "Code"), flags = RepairFieldOf(kProductFile, "Flags"),
                onHand = RepairFieldOf(kProductFile, "StockOnHand"), value = RepairFieldOf(kProductFile, "StockValue");
  RepairTransaction repair(feedback);
  return repair.Run([&]() -> OSErr {
    int checked = 0;
    Walk products(kProductFile);
    products.Each([&](CGenericRecord& p) {
      if (!(uint32_t(p.GetLong(flags)) & kKeepsStock)) return true;
      ++checked;
      const double soh = p.GetDouble(onHand), worth = p.GetDouble(value);
      const bool valueBesideNone = soh == 0 && (worth != 0 || std::isnan(worth));
      const bool almostNone = soh != 0 && soh > -0.0000001 && soh < 0.0000001;
      if (!valueBesideNone && !almostNone) return true;
      Rewrite(p, [&](CGenericRecord& w) {
        w.SetDouble(onHand, 0);
        w.SetDouble(value, 0);
      });
      RepairLine(feedback, "Corrected inexact zero SOH and value for %s", RepairText(p, code).c_str());
      return true;
    });
    RepairLine(feedback, "%d product(s) checked", checked);
    return noErr;
  });
}
