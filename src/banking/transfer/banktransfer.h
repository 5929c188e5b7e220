// The bank payment file dialog (form 15447): a batch of supplier payments written to a file
// for online banking, in a built-in format or by a custom payment-file report, and then
// marked: each transaction takes the batch in its Analysis and its bank line the payee's
// account number as its description. The whole file is checked and built before the save
// panel opens, written under a temporary name and renamed, and only then marked, all
// payments in one abortable database transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CFileSpec;
class CPopup;
class CSelection;
class CTransaction;
struct tPayFilePayment;
enum tNodeKind : int16_t;

// What the two callers hand the dialog.
struct tBankTransferPB : public CObject {
  CTransaction* payments = nullptr;  // bound to the selection of the payments; the caller's
  unsigned char bankAccount[16] = {0};  // P-string: the code of the account they are drawn on
  unsigned char batch[16] = {0};        // P-string, at most 9: the batch offered
  tDate date = 0;                       // the date offered
  bool fromPaymentRun = false;          // the last step of the supplier payment run
};

// A custom payment-file report and what it is run with.
struct tPaymentFileReport {
  std::string reportPath;
  CSelection* payments = nullptr;  // exactly the payments, in order
  std::string account;             // Banking_Account
  std::string batch;               // Banking_Batch
  std::string ourName;             // Banking_OurName
  std::string ourID;               // Banking_OurID
  tDate date = 0;                  // Banking_Date
};

// Custom formats are reports the report engine runs in its text output mode. None
// installed: no custom format is listed.
struct PaymentFileHooks {
  // The report's text, or none when it produced nothing.
  std::function<std::optional<std::string>(const tPaymentFileReport& report)> runTextReport;
};
extern PaymentFileHooks gPaymentFileHooks;

// A folder walk's callback adding the custom formats of the document's country to the
// format pop-up (the context): "N.Bank.ANZ Direct.crep" adds "ANZ Direct". Always lets the
// walk go on.
uint8_t AddTransferLibToMenuCallback(void* popup, CFileSpec* item, int16_t depth, tNodeKind kind);

// Test points of the export: "written" once the file is in place, before the marking;
// "not written" when writing it failed.
extern void (*gBankTransferPoint)(const char* where);

class CBankTransfer : public CForm {
 public:
  static constexpr int16_t kForm = 15447;
  enum : int16_t {
    kTitle = 1, kFormat = 2, kOurName = 3, kExport = 4, kOurAccount = 5, kDate = 7, kBatch = 13, kNote = 16,
    kCancel = 17, kFrame = 18, kUserIDHeading = 19, kAccountHint = 20, kUserID = 21, kUserIDLabel = 22, kUserIDHint = 23,
  };
  static constexpr int16_t kOurNameLimit = 26, kOurAccountLimit = 22, kBatchLimit = 9;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Setup(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void HitCancel() override;

  // Every creditor's bank account number conforms; false, after alert 198, at the first
  // that does not.
  bool PreFlight();
  // Writes the file and marks the payments; whether the dialog may close.
  bool BankTransferExport();
  // The payment as the writers see it: the transaction just read and its creditor.
  tPayFilePayment WritePayment(CTransaction& transaction);

  // Marks the payments of the file just written (the batch of item 13), all in one
  // abortable database transaction; nothing for a read-only user.
  void MarkPayments();

  // Why the last Export did not close the dialog, or what went wrong after the file was
  // written; empty when all went well.
  const std::string& Refusal() const { return refusal; }
  // The file the last export wrote; empty when none.
  const std::string& WrittenPath() const { return writtenPath; }

 private:
  std::string OurAccount();
  std::string UserID();
  // The save panel in the document's folder; the chosen path, or none when cancelled.
  std::optional<std::string> AskForFile(const std::string& defaultName);
  // The whole file under the chosen name; false (after the system's alert) when it failed.
  bool WriteFile(const std::string& path, const std::string& bytes);
  void StoreOurAccount();

  tBankTransferPB* block = nullptr;
  int country = 0;
  std::string refusal;
  std::string writtenPath;
};

// Runs the dialog modally over the block; true when it was accepted.
bool RunBankTransfer(tBankTransferPB& block);
// Fills the transactions list's Electronic Payments command and the supplier payment
// run's payment file step.
void InstallBankTransferHooks();
