// A book for the bank payment file dialog's tests: the generated book of the banking tests
// in a New Zealand document, its creditors C0 to C2 given bank details, and posted
// supplier payments from the bank 1000 made as the tests ask. The dialog opens headless
// over a block of the chosen payments; the save panel and the alerts are scripted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "banking/transfer/banktransfer.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/panels.h"
#include "posting/checks/doclog.h"
#include "receivables/banking_fixture.h"

namespace qs_test {

// The bank 1000's account number as the fixture stores it.
inline constexpr char kOurAccount[] = "01-0202-0303030-004";

// SetCreditors writes all three texts to the creditor with this code, so an empty string clears
// what the name held before.
struct TransferCreditor {
  std::string code, account, theirRef, accountName;
};

// A test makes payments, puts them in a block, opens the dialog on it and exports. The fixture
// owns one block and one window at a time.
class BankTransferTest : public BankingTest {
 protected:
  void SetUp() override {
    BankingTest::SetUp();
    // The loop is a member of the test, so TearDown unhooks it before the object goes.
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessPanels::Instance().Reset();
    savedCountry = gCountryCode;
    // Tests may switch the country at will, since TearDown puts back the value saved here.
    gCountryCode = kCountryNewZealand;
    period = gPeriods.CurrentPeriod();
    today = gPeriods.ClampedCurrentDate();
    // Between them the three cover an empty and a filled reference, an empty and a filled account
    // name, a name with a comma and an ampersand, and suffixes of two and three digits.
    SetCreditors({{"C0", "12-3456-0012345-00", "", "Acme, Supplies & Co."},
                  {"C1", "06-0101-0654321-123", "INV-2023/77", ""},
                  {"C2", "02-0500-1234567-01", "REF3", "Third Payee"}});
    SetBankAccountNumber("1000", kOurAccount);
  }
  void TearDown() override {
    // The window and the block's records go first, while the book and the hooks they may use still
    // stand.
    Close();
    gCountryCode = savedCountry;
    // Tests install lambdas that capture the test object; left in place they would be called after
    // it is destroyed.
    gPaymentFileHooks = {};
    gBankTransferPoint = nullptr;
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessPanels::Instance().Reset();
    ResetModalStack();
    BankingTest::TearDown();
  }

  // The one record of the table with the code, changed and written.
  template <class Record>
  static void ChangeByCode(int16_t table, int16_t codeField, const std::string& code,
                           const std::function<void(Record&)>& change) {
    Str255 pcode;
    StdToP(code, pcode);
    CSelection* selection = CSelection::New(table, "");
    selection->Search(kSearchNew, codeField, kRelEqual, pcode);
    // A missing or doubled code fails the test here with nothing written. The ASSERT leaves just
    // this helper, so its caller carries on.
    ASSERT_EQ(selection->RecordsInSelection(), 1) << code;
    selection->FirstRecord();
    auto* record = new Record;
    record->IRecord(selection);
    // The record is read whole before the change, so the fields the caller leaves alone are
    // written back as they were.
    record->Read();
    change(*record);
    record->Write();
    // The record reads through the selection, so it is disposed first.
    record->Dispose();
    selection->Dispose();
  }
  static void SetCreditors(const std::vector<TransferCreditor>& creditors) {
    // One transaction spans all the creditors; ChangeByCode opens none, so whoever calls it must
    // hold one.
    StSessionTransaction operation(25);
    for (const TransferCreditor& c : creditors) {
      ChangeByCode<CName>(kNameFile, CName::kCode, c.code, [&](CName& name) {
        Str255 text;
        StdToP(c.account, text);
        name.WBankAccountNumber(text);
        StdToP(c.theirRef, text);
        name.WTheirRef(text);
        StdToP(c.accountName, text);
        name.WBankAccountName(text);
      });
    }
  }
  // An empty number clears the field, which is how a test gets a bank account without one.
  static void SetBankAccountNumber(const std::string& code, const std::string& number) {
    StSessionTransaction operation(25);
    ChangeByCode<CAccount>(kAccountFile, CAccount::kCode, code, [&](CAccount& account) {
      Str255 text;
      StdToP(number, text);
      account.WBankAccountNum(text);
    });
  }
  // Reads the stored account, not the dialog's field. An unknown code gives the same empty string
  // as an account with no number.
  static std::string BankAccountNumber(const std::string& code) {
    std::string number;
    Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
      Str255 text;
      a.RCode(text);
      if (PToStd(text) != code) return;
      a.RBankAccountNum(text);
      number = PToStd(text);
    });
    return number;
  }

  // A posted supplier payment from the bank 1000; its bank line's description as given.
  uint32_t Payment(const std::string& ref, const std::string& creditor, double gross,
                   const std::string& description = "", const std::string& lineText = "") {
    uint32_t sequence = 0;
    {
      // The braces end this transaction before the payment is posted and before SetBankLineText
      // opens its own.
      StSessionTransaction operation(25);
      // Two lines that balance: for a gross of 10, 0 and 10 on 1000-, then 10 and 0 on 6000-.
      sequence = AddTransaction(ref, "CP", period, creditor, "1000", gross,
                                {{"1000-", period, 0, gross}, {"6000-", period, gross, 0}});
      ChangeTransaction(sequence, [&](CTransaction* t) {
        Str255 text;
        StdToP(description, text);
        t->WDescription(text);
        StdToP(creditor, text);
        t->WToFor(text);
        t->WTransDate(today);
      });
    }
    CSelection* one = SelectedTransaction(sequence);
    // EXPECT and not ASSERT, because gtest's ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(PostTransactions(one, 0, -1)) << ref;
    one->Dispose();
    // Set after posting, straight on the stored line. An empty text means the line is left alone,
    // not cleared.
    if (!lineText.empty()) SetBankLineText(sequence, lineText);
    return sequence;
  }
  static void SetBankLineText(uint32_t sequence, const std::string& text) {
    StSessionTransaction operation(25);
    CSelection* lines = CSelection::New(kDetailFile, "");
    lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(sequence));
    Str255 key;
    StdToP("1000-", key);
    // Narrowing works on the lines found by the parent search, so it has to come second; it leaves
    // the one line on the bank and drops the one on 6000-.
    lines->Search(kSearchNarrow, CDetail::kAccount, kRelEqual, key);
    ASSERT_EQ(lines->RecordsInSelection(), 1);
    lines->FirstRecord();
    auto* line = new CDetail;
    line->IRecord(lines);
    line->Read();
    Str255 ptext;
    StdToP(text, ptext);
    line->WDescription(ptext);
    line->Write();
    line->Dispose();
    lines->Dispose();
  }

  // The payment's Analysis and its bank line's description.
  struct Marks {
    std::string analysis, line;
  };
  // Reads the tables afresh at each call, so it shows the state at that moment; what is not found
  // stays an empty string.
  static Marks MarksOf(uint32_t sequence) {
    Marks marks;
    ReadTransaction(sequence, [&](CTransaction& t) {
      Str255 text;
      marks.analysis = PToStd(t.RAnalysis(text));
    });
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      Str255 key;
      d.RConcatKey(key);
      if (PToStd(key) != "1000-" || uint32_t(d.GetLong(CDetail::kParentSeq)) != sequence) return;
      // The key has been compared by now, so its buffer is reused for the description.
      d.RDescription(key);
      marks.line = PToStd(key);
    });
    return marks;
  }
  // The sentences of the 'xpay' records.
  static std::vector<std::string> XpayRecords() {
    std::vector<std::string> found;
    Walk<CLogEntry>(kLogFile, [&](CLogEntry& r, CSelection&) {
      if (r.REvent() != MakeFourCC("xpay")) return;
      Str255 sentence;
      r.Fetch(-1, sentence);
      found.push_back(PToStd(sentence));
    });
    return found;
  }

  // The block over the payments, in the order given.
  tBankTransferPB& Block(const std::vector<uint32_t>& sequences, const std::string& batch = "",
                         bool fromRun = false) {
    // The previous record and selection are released here, so a window still open on them should
    // be closed first.
    DisposeBlock();
    selection = SelectedTransactions(sequences);
    record = new CTransaction;
    record->IRecord(selection);
    // Starts from a fresh block so that nothing set for an earlier dialog carries over.
    block = tBankTransferPB{};
    // The block only points to the record; DisposeBlock releases it.
    block.payments = record;
    StdToP("1000", block.bankAccount);
    StdToP(batch, block.batch);
    block.date = today;
    block.fromPaymentRun = fromRun;
    return block;
  }
  void DisposeBlock() {
    if (record) record->Dispose();
    if (selection) selection->Dispose();
    // Cleared so that a second call does nothing, as when a test calls Close and TearDown calls it
    // again.
    record = nullptr;
    selection = nullptr;
  }

  CBankTransfer* Open() {
    CloseWindow();
    window = new CBankTransfer;
    // The dialog disposes of itself when an export or Cancel ends it, so its disposal is watched
    // from the start and IsOpen asks the watch, not the window.
    DetectDisposal(window);
    if (!window->IForm(CBankTransfer::kForm, &block, nullptr)) {
      ForgetDisposal(window);
      // A refused form is forgotten here, so callers get null and a later Close does not touch it.
      window = nullptr;
    }
    return window;
  }
  void CloseWindow() {
    if (window && !Disposed(window)) window->Dispose();
    if (window) ForgetDisposal(window);
    window = nullptr;
  }
  void Close() {
    // The window goes before the payments it was opened on.
    CloseWindow();
    DisposeBlock();
  }
  bool IsOpen() const { return window && !Disposed(window); }
  // Export pressed with the save panel answered: the file saved in the test's folder under
  // its default name, or the name given.
  void Export(const std::string& name = {}) {
    // Queued before the button is pressed, because the panel is answered from the queue during
    // HitDefault.
    platform::HeadlessPanels::Instance().QueueSave(folder.Root(), name);
    window->HitDefault();
  }
  std::string SavedPath(const std::string& name) const { return folder.Root() + "/" + name; }
  // Binary mode keeps each CR LF as written. A missing file reads as empty, so absence needs its
  // own check.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // A button's title.
  std::string TitleOf(int16_t item) {
    Str255 title;
    window->GetTextString(item, title, 255);
    return PToStd(title);
  }
  // Covers the alerts since the last Reset, message and informative text joined by a slash.
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
      texts.push_back(alert.messageText + " / " + alert.informativeText);
    return texts;
  }

  ScriptedRunLoop loop;
  tCountryLocalisation savedCountry = 0;
  tPeriod period = 0;
  tDate today = 0;
  CSelection* selection = nullptr;
  CTransaction* record = nullptr;
  // IForm is given this member's address, so it must stay in place while the window is open.
  tBankTransferPB block;
  // May still hold the address of a disposed window; ask IsOpen before using it.
  CBankTransfer* window = nullptr;
};

}  // namespace qs_test
