// A new document with the receipt tests' book (ACME and a supplier SUPP in the base
// currency, EURO in EUR) under the program's list windows, the receivables' hooks and
// class makers, and modal windows played by steps: what the mini receipt, the overpayment
// chooser and the automatic statement receipt tests share. Overpayments are made as the
// batch windows make them: a receipt larger than what it pays.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "framework/forms/modal.h"
#include "lists/filters/xreclist.h"
#include "lists/grid/adhoctext.h"
#include "receivables/allocation/entrypane.h"
#include "lists/windows/filelist_fixture.h"
#include "model/ledgers/periods.h"
#include "model/transactions/payments.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "receivables/minireceipt/overpayments.h"
#include "receivables/minireceipt/receivemini.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "receivables/receivables.h"
#include "support/tempfolder.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/trnentryhooks.h"

namespace qs_test {

// The open invoices of a name as the entry window lists them: copies and their rows.
struct InvoiceRows {
  CXList* list = nullptr;
  Handle rows = nullptr;
  InvoiceRows() {
    list = new CXList;
    list->IList();
    rows = NewHandle(0);
  }
  ~InvoiceRows() {
    list->DisposeItems();
    list->Dispose();
    DisposeHandle(rows);
  }
  InvoiceRows(const InvoiceRows&) = delete;
  InvoiceRows& operator=(const InvoiceRows&) = delete;

  void Load(const std::string& name, bool receipt = true) {
    list->DisposeItems();
    SetInvoiceRowCount(rows, 0);
    Str255 code;
    StdToP(name, code);
    CSelection* found = SelectOutstandingInvoices(code, receipt);
    auto* invoice = new CTransaction;
    invoice->IRecord(found);
    int32_t n = 0;
    for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
      invoice->Read();
      SetInvoiceRowCount(rows, n + 1);
      tInvoiceRow* row = InvoiceRowAt(rows, n++);
      *row = tInvoiceRow{};
      row->sequence = found->SequenceNumber();
      auto* copy = static_cast<CTransaction*>(invoice->Copy());
      copy->WPayAmount(0);
      list->Append(copy);
    }
    invoice->Dispose();
    found->Dispose();
  }
  CTransaction* At(int32_t n) const { return dynamic_cast<CTransaction*>(list->NthItem(n + 1)); }
  int32_t Count() const { return list->GetNumItems(); }
  // The pay amount (and marks) typed for the invoice of that sequence number.
  void Pay(uint32_t sequence, double amount, bool writeOff = false, bool discount = false) {
    for (int32_t n = 0; n < Count(); ++n)
      if (InvoiceRowAt(rows, n)->sequence == sequence) {
        At(n)->WPayAmount(amount);
        int32_t flags = At(n)->RFlags() & ~(fTrans_WrittenOff | fTrans_PromptDiscountTaken);
        if (writeOff) flags |= fTrans_WrittenOff;
        if (discount) flags |= fTrans_PromptDiscountTaken;
        At(n)->WFlags(flags);
        return;
      }
    ADD_FAILURE() << "invoice " << sequence << " is not listed";
  }
};

// A pay amount typed into the grid's cell and left as the user does; whether it let go.
inline bool TypeInGrid(CEntryPane* grid, int32_t row, const std::string& text) {
  grid->GoToCell(LongPoint{row, CEntryPane::kPayColumn});
  CAdHocText* editor = grid->CurrentEditor();
  if (!editor) return false;
  editor->SetTextPtr(text.data(), text.size());
  editor->SetChanged(true);
  grid->DoCommand(kItemMessage | grid->itemNumber);
  return editor->Exit();
}
// A click in the middle of the grid's cell.
inline void ClickInGrid(CEntryPane* grid, int32_t row, int16_t column) {
  LongRect rect;
  grid->CellToRect(LongPoint{row, column}, rect);
  grid->DoClick(LongPoint{(rect.top + rect.bottom) / 2, (rect.left + rect.right) / 2}, nullptr);
}

class MiniReceiptFixture : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::HeadlessAlerts::Instance().Reset();
    ClearClassMakers();
    RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
    InstallReceivablesHooks();
    ASSERT_TRUE(folder.Made());
    clock.SetWallClock(1'700'000'000, 0);  // November 2023
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    gPeriods.Data()->OpenCount = 15;
    CSession::WriteGlobals(kPeriodsArea);
    MakeReceiptBook();
  }
  void TearDown() override {
    gTrnEntryHooks = {};
    gReceiveConfSimple = nullptr;
    ClearClassMakers();
    platform::HeadlessAlerts::Instance().Reset();
    FileListFixture::TearDown();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  }
  // A new document in an emptied folder, so that a property run (and each shorter run that
  // shrinking tries) starts from the same book.
  void Fresh() {
    MiniReceiptFixture::TearDown();
    std::filesystem::remove_all(folder.Path(""));
    std::filesystem::create_directories(folder.Path(""));
    MiniReceiptFixture::SetUp();
  }

  static uint32_t NameSequence(const std::string& code) {
    uint32_t sequence = 0;
    Walk<CName>(kNameFile, [&](CName& name, CSelection& s) {
      Str255 p;
      name.RCode(p);
      if (PText(p) == code) sequence = s.SequenceNumber();
    });
    return sequence;
  }

  // A receipt of the name that pays nothing: all of it is held as an overpayment. Answers
  // the overpayment's record number.
  static int32_t MakeOverpayment(const std::string& reference, const std::string& name, double gross) {
    {
      StSessionTransaction batch(22);
      const uint32_t cash = AddCashHeader(reference, name, gross);
      ChangeRecord<CTransaction>(kTransactionFile, cash, [&](CTransaction& t) {
        Str255 p;
        StdToP(name + " Ltd", p);
        t.WToFor(p);
      });
      Entry entry(reference, name, gross);
      std::string refusal;
      EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
    }
    int32_t slot = -1;
    CSelection* found = SelectOverpayments(NameSequence(name));
    for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) slot = found->RecordNumber();
    found->Dispose();
    return slot;
  }

  static std::vector<tPaymentLink> OverpaymentsOf(const std::string& name) {
    return PaymentsByInvoice(OverpaymentInvoiceID(NameSequence(name)));
  }

  static double AmtPaid(uint32_t sequence) {
    double paid = -1;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (s.SequenceNumber() == sequence) paid = t.RAmtPaid();
    });
    return paid;
  }

  static std::string Faults() { return Joined(BookFaults()) + Joined(PaymentFaults()); }

  static CForm* Top() { return ModalStackForm(stateTOS - 1); }

  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }

  ScriptedRunLoop loop;
  TempFolder folder{"minireceipt"};
};

}  // namespace qs_test
