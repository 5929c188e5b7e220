// A real document for the tests of posting's effects: names, products, jobs, transactions
// with their lines and Payments records written to it, and the effects of one transaction
// run as a batch runs them (checks, then each line from the last with its stock and job
// effects, then the name) through a batch context that writes its records at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "addrecord.h"
#include "app/document/globals.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "model/document_fixture.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/document/documentservices.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "posting/engine/postingcontext.h"
#include "schema/schema.h"
#include "support/pstr.h"

namespace qs_test {

// A job-sheet entry as a test reads it back.
struct tSheetEntry {
  std::string job, resource, account, costCentre, unit, memo;
  uint16_t type = 0, status = 0;
  double cost = 0, sell = 0, qty = 0;
  int32_t source = 0, dest = 0;
  int16_t flags = 0, period = 0;
  tDate date = 0;
};

// What running a transaction's effects came to.
struct tEffectsRun {
  std::string refusal;  // empty: posted
  posting::PostingMessage message;
};

class EffectsFixture : public DocumentFixture {
 protected:
  static constexpr tPeriod kPeriod = 903;
  static constexpr int16_t kCycle = 10;
  static constexpr tDBTransaction kPostingBatch = 25;

  void SetUp() override {
    DocumentFixture::SetUp();
    StdToP("NZD", globals.baseCurrency);
    tPerData& d = globals.periods;
    d.PeriodsPerYear = 12;
    d.CurrentPeriod = kPeriod;
    d.OpenCount = 3;
    d.EndDates[89] = MakeDate(31, 1, 2021);
    d.EndDates[90] = MakeDate(28, 2, 2021);
    d.EndDates[91] = MakeDate(31, 3, 2021);
    globals.settings.agingCycle = kCycle;
    gDocSettings = nullptr;
    BindDocumentServices(fs, &globals.periods);
    gGlobals.SetByte(4, kStocktakeByte, 0);
    gGlobals.SetByte(4, kKeepBillableByte, 0);
  }

  void TearDown() override {
    gGlobals.SetByte(4, kStocktakeByte, 0);
    gGlobals.SetByte(4, kKeepBillableByte, 0);
    UnbindDocumentServices();
    DocumentFixture::TearDown();
  }

  // The switches of the document globals the effects read.
  static constexpr uint32_t kStocktakeByte = 159;
  static constexpr uint32_t kKeepBillableByte = 165;

  template <class Record>
  static uint32_t Add(int16_t table, const std::function<void(Record&)>& fill) {
    return qs_test::AddRecord<Record>(table, fill);
  }

  // Lets `read` see the record whose field equals the code; false when none has it.
  template <class Record>
  static bool With(int16_t table, int16_t field, const std::string& code,
                   const std::function<void(Record&)>& read) {
    CSelection* selection = CSelection::New(table, "");
    auto* record = new Record;
    record->IRecord(selection);
    selection->Search(kSearchNew, field, kRelEqual, static_cast<ConstStringPtr>(P(code)));
    selection->FirstRecord();
    const bool found = !selection->EndSelection();
    if (found) {
      record->Read();
      read(*record);
    }
    record->Dispose();
    selection->Dispose();
    return found;
  }
  static int32_t Count(int16_t table) {
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    const int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }

  static uint32_t AddName(const std::string& code, const std::function<void(CName&)>& fill = {}) {
    return Add<CName>(kNameFile, [&](CName& name) {
      name.WCode(P(code));
      if (fill) fill(name);
    });
  }
  static uint32_t AddProduct(const std::string& code, const std::function<void(CProduct&)>& fill = {}) {
    return Add<CProduct>(kProductFile, [&](CProduct& product) {
      product.WCode(P(code));
      product.WType(P("P"));
      if (fill) fill(product);
    });
  }
  static uint32_t AddJob(const std::string& code, const std::function<void(CJob&)>& fill = {}) {
    return Add<CJob>(kJobFile, [&](CJob& job) {
      job.WCode(P(code));
      if (fill) fill(job);
    });
  }
  static uint32_t AddPayment(int32_t invoice, int32_t cash, double amount) {
    return Add<CPayment>(kPaymentsFile, [&](CPayment& payment) {
      payment.WInvoice(invoice);
      payment.WCash(cash);
      payment.WDate(MakeDate(15, 3, 2021));
      payment.WGross(amount);
    });
  }

  // A transaction of the type (two or three letters) with lines made by the fills, each
  // line already of the transaction's type and period.
  static uint32_t AddTransaction(const std::string& type, const std::function<void(CTransaction&)>& fill,
                                 const std::vector<std::function<void(CDetail&)>>& lineFills) {
    const uint32_t sequence = Add<CTransaction>(kTransactionFile, [&](CTransaction& trans) {
      trans.WType(P(type));
      trans.WOurRef(P("REF" + std::to_string(Count(kTransactionFile) + 1)));
      trans.WPeriod(kPeriod);
      trans.WTransDate(MakeDate(15, 3, 2021));
      if (fill) fill(trans);
    });
    CSelection* details = CSelection::New(kDetailFile, "");
    auto* lines = new CSubFile;
    lines->ISubFile(details, kDetailFile);
    for (const auto& lineFill : lineFills) {
      auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
      line->WType(Str2Type(P(type.substr(0, 2))));
      line->WPeriod(kPeriod);
      line->WDate(MakeDate(15, 3, 2021));
      line->SetFlags(fDetail_no_stock_effect, 0);
      lineFill(*line);
      lines->Append(line);
    }
    lines->WriteSubRecords(sequence);
    lines->DisposeAll();
    details->Dispose();
    return sequence;
  }

  // Lets `use` work on the stored transaction with the sequence number.
  static void WithTransaction(uint32_t sequence, const std::function<void(CTransaction&)>& use) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    selection->FirstRecord();
    trans->Read();
    use(*trans);
    trans->Dispose();
    selection->Dispose();
  }

  // One transaction of a batch, with the receivables and payables totals its checks found
  // and the ageing cycle current while it posts.
  struct tPosting {
    uint32_t sequence = 0;
    double receivables = 0;
    double payables = 0;
    int32_t paymentsSeq = -1;
    int16_t cycle = kCycle;
  };

  // The effects of the transactions as one batch runs them: one database transaction and one
  // context whose records are written when the batch ends, each transaction nested in it,
  // checked, then its lines from the last with their stock and job effects, then its name;
  // one refused, or ended by an exception, put back whole.
  std::vector<tEffectsRun> RunBatch(const std::vector<tPosting>& postings) {
    std::vector<tEffectsRun> runs;
    StAbortableTransaction batch(kPostingBatch);
    posting::PostingContext ctx;
    for (const tPosting& posting : postings) {
      globals.settings.agingCycle = posting.cycle;
      tEffectsRun& run = runs.emplace_back();
      WithTransaction(posting.sequence, [&](CTransaction& trans) {
        CSelection* details = CSelection::New(kDetailFile, "");
        auto* lines = new CSubFile;
        lines->ISubFile(details, kDetailFile);
        lines->ReadSubRecords(posting.sequence);
        ctx.trans = &trans;
        ctx.lines = lines;
        Str255 type;
        trans.RType(type);
        ctx.fullType = PToStd(type);
        ctx.receivables = posting.receivables;
        ctx.payables = posting.payables;
        ctx.paymentsSeq = posting.paymentsSeq;
        ctx.currentPeriod = kPeriod;

        StAbortableTransaction nested(kPostingBatch);
        ctx.BeginTransaction();
        run.refusal = posting::CheckStockEffects(ctx);
        if (run.refusal.empty()) run.refusal = posting::CheckJobEffects(ctx);
        if (run.refusal.empty()) run.refusal = posting::CheckNameEffects(ctx);
        if (run.refusal.empty()) {
          try {
            for (int32_t n = ctx.LineCount(); n >= 1; --n) {
              posting::PostStockEffects(ctx, *ctx.Line(n));
              posting::PostJobEffects(ctx, *ctx.Line(n));
            }
            posting::PostNameEffects(ctx);
            trans.WStatus(P("P"));
            trans.WriteCombined();
            ctx.CommitTransaction();
            nested.Commit();
          } catch (const posting::PostingRefusal& refusal) {
            run.refusal = refusal.text;
          } catch (const Exception& exception) {
            run.refusal = std::string("exception: ") + exception.what();
          }
        }
        if (nested.IsOpen()) {
          EXPECT_TRUE(nested.Abort());
          ctx.AbortTransaction();
        }
        run.message = ctx.Message();
        ctx.trans = nullptr;
        ctx.lines = nullptr;
        lines->DisposeAll();
        details->Dispose();
      });
    }
    ctx.Flush();
    batch.Commit();
    return runs;
  }
  tEffectsRun Run(uint32_t sequence, double receivables = 0, double payables = 0,
                  int32_t paymentsSeq = -1) {
    return RunBatch({{sequence, receivables, payables, paymentsSeq, globals.settings.agingCycle}})[0];
  }

  // Every record image of the tables the effects write, for byte-for-byte comparison.
  static std::vector<std::vector<unsigned char>> Snapshot() {
    std::vector<std::vector<unsigned char>> images;
    for (int16_t table : {kNameFile, kProductFile, kJobFile, kJobSheetFile, kInventoryFile,
                          kTransactionFile, kPaymentsFile}) {
      CSelection* selection = CSelection::New(table, "");
      selection->AllRecords();
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        std::vector<unsigned char> image(size_t(selection->BufferSize()));
        selection->LoadRecord(image.data());
        images.push_back(std::move(image));
      }
      selection->Dispose();
    }
    return images;
  }

  // The document as the database's structural check finds it: no problem at all.
  void ExpectSound() { EXPECT_EQ(Describe(CheckStructure(*fs)), ""); }

  static std::vector<tSheetEntry> SheetEntries() {
    std::vector<tSheetEntry> entries;
    CSelection* selection = CSelection::New(kJobSheetFile, "");
    auto* entry = new CJobEntry;
    entry->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      entry->Read();
      tSheetEntry e;
      Str255 text;
      entry->RJob(text), e.job = PToStd(text);
      entry->RResource(text), e.resource = PToStd(text);
      entry->RAccount(text), e.account = PToStd(text);
      entry->RCostCentre(text), e.costCentre = PToStd(text);
      entry->RUnit(text), e.unit = PToStd(text);
      entry->RDescription(text), e.memo = PToStd(text);
      e.type = entry->RType();
      e.status = entry->RStatus();
      e.cost = entry->RCostPrice();
      e.sell = entry->RSellPrice();
      e.qty = entry->RQty();
      e.source = entry->GetLong(CJobEntry::kSourceTransSeq);
      e.dest = entry->GetLong(CJobEntry::kDestTransSeq);
      e.flags = entry->GetShort(CJobEntry::kFlags);
      e.period = entry->RPeriod();
      e.date = entry->RDate();
      entries.push_back(e);
    }
    entry->Dispose();
    selection->Dispose();
    return entries;
  }

};

}  // namespace qs_test
