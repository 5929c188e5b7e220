// The export of the bank payment file dialog and the marking of its payments.
//
// Whole file or none: every payment is checked and the whole file built in memory before
// the save panel opens, and the file replaces the chosen name in one step (a temporary
// sibling flushed and renamed), so the name holds either its earlier file or the complete
// new one. The marking follows the rename, every payment in one abortable database
// transaction: a failure there takes back every mark and says so, and the file stays.
#include <strings.h>

#include <exception>
#include <map>

#include "app/document/sessionstate.h"
#include "banking/bankingsettings.h"
#include "banking/paymentfiles/paymentfiles.h"
#include "banking/transfer/banktransfer.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/error.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xpopup.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "platform/files.h"
#include "posting/checks/doclog.h"
#include "posting/corrections/heldrecord.h"
#include "schema/schema.h"

// Turns the dialog's fields and the selected payments into a file and then marks the payments. A
// built-in format is checked and built before the save panel opens, while a custom report runs
// only after a path has been chosen. Both then go through WriteFile, and MarkPayments is reached
// only when that succeeds. refusal can be set even after the file is in place, so writtenPath is
// what tells whether a file was written. Building and marking each walk the payments' selection
// from its first record.
void (*gBankTransferPoint)(const char* where) = nullptr;

namespace {

constexpr tDBTransaction kExportMarksKind = 37;
constexpr int kXpayPart = 15;
constexpr char kSavePrompt[] = "Please name the transfer file";

void ReachedTransferPoint(const char* where) {
  if (gBankTransferPoint) gBankTransferPoint(where);
}

std::string CreditorAccountNumber(ConstStringPtr code) {
  Str255 number = {0};
  Records().ReadName(code, [&](CName& name) { name.RBankAccountNumber(number); });
  return PToStd(number);
}

}  // namespace

// The caller must have read the transaction just before. Each value is copied out of text before
// the next getter reuses it, while code has a buffer of its own because ReadName needs it after
// the others. If ReadName does not call back, the creditor's reference, account number and account
// name keep the values of a new tPayFilePayment.
tPayFilePayment CBankTransfer::WritePayment(CTransaction& transaction) {
  tPayFilePayment payment;
  Str255 text, code;
  payment.ourRef = PToStd(transaction.ROurRef(text));
  payment.creditorCode = PToStd(transaction.RDebtorCreditor(code));
  payment.analysis = PToStd(transaction.RAnalysis(text));
  payment.payee = PToStd(transaction.RLongToFor(text));
  payment.description = PToStd(transaction.RDescription(text));
  payment.gross = transaction.RGross();
  payment.date = transaction.RTransDate();
  Records().ReadName(code, [&](CName& creditor) {
    creditor.RTheirRef(text);
    payment.theirRef = PToStd(text);
    creditor.RBankAccountNumber(text);
    payment.payeeAccount = PToStd(text);
    creditor.RBankAccountName(text);
    payment.payeeAccountName = PToStd(text);
  });
  return payment;
}

std::optional<std::string> CBankTransfer::AskForFile(const std::string& defaultName) {
  // The panel starts in the document's folder: no start folder of an earlier panel, and the
  // file spec (`CFileSpec`) naming that folder.
  GotoNamedFolder(kDocumentFolder);
  Str255 prompt, name;
  StdToP(kSavePrompt, prompt);
  StdToP(defaultName, name);
  CFileSpec chosen;
  chosen.SpecifyInMagicFolder(kDocumentFolder, "", kSpecifyOnly);
  if (!chosen.AskSave(prompt, name, MakeFourCC("crap"))) return std::nullopt;
  return chosen.GetNativePathString();
}

bool CBankTransfer::WriteFile(const std::string& path, const std::string& bytes) {
  const OSErr error =
      platform::WriteWholeFile(path, bytes.data(), bytes.size(), MakeFourCC("TEXT"), gTextCreator, 0600);
  // The test point is reached before refusal or writtenPath is set, so code hooked there cannot
  // yet read the outcome from the dialog.
  ReachedTransferPoint(error != 0 ? "not written" : "written");
  if (error != 0) {
    refusal = "file error " + std::to_string(error);
    CError::CheckOSError(error);
    return false;
  }
  writtenPath = path;
  return true;
}

// Gives false, before WriteFile is called, for a missing block or pop-up, an unknown format, a
// refused build, a cancelled panel or a report without text; After then leaves the dialog
// unaccepted.
bool CBankTransfer::BankTransferExport() {
  auto* formats = dynamic_cast<CPopup*>(GetPane(kFormat));
  if (!block || !formats) return false;
  Str255 selected;
  formats->PGetDfItemStr(selected);
  const std::string formatName = PToStd(selected);

  tPayFileSettings settings;
  settings.ourAccount = OurAccount();
  settings.batch = GetFieldString(kBatch);
  settings.ourName = GetFieldString(kOurName);
  settings.userID = UserID();
  settings.date = tDate(GetDate(kDate));

  std::string bytes, defaultName;
  // A custom report of the format's name wins over a built-in format.
  CFileSpec report;
  if (gPaymentFileHooks.runTextReport) {
    // Rebuilds the file name that AddTransferLibToMenuCallback took apart: for the country letter
    // N, "Direct" becomes "N.Bank.Direct.crep". A change to the pattern must be made in both
    // places.
    Str255 reportName;
    StdToP(std::string(1, CountryCodefromNumber(country)) + ".Bank." + formatName + ".crep", reportName);
    report.SpecifyInMagicFolder(kScriptsFolder, reportName, kTestExists);
  }
  const bool custom = gPaymentFileHooks.runTextReport && report.Good() && report.GetFileType() == MakeFourCC("CREP");
  const tPayFileFormat* format = custom ? nullptr : FindPaymentFileFormat(country, formatName);
  if (!custom && !format) {
    refusal = "no format";
    return false;
  }
  std::vector<tPayFilePayment> payments;
  if (format) {
    CTransaction* transaction = block->payments;
    if (CSelection* selection = transaction ? transaction->Selection() : nullptr) {
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        transaction->Read();
        payments.push_back(WritePayment(*transaction));
      }
    }
    // A refusal is shown before the panel, so the user is not asked to name a file that cannot be
    // built.
    tPayFileBuild built = BuildPaymentFile(*format, settings, payments);
    if (!built.ok) {
      refusal = built.refusal.Title();
      ShowPaymentFileRefusal(built.refusal);
      return false;
    }
    bytes = std::move(built.bytes);
    defaultName = built.defaultName;
  }

  const std::optional<std::string> path = AskForFile(defaultName);
  if (!path) {
    refusal = "cancelled";
    return false;
  }
  // The ID is remembered as soon as a path is chosen, so it is kept even if the report or the
  // write then fails; format, our name and our account wait for After.
  if (!UserIsReadOnly()) RememberBankingUserID(country, settings.userID);
  if (custom) {
    tPaymentFileReport run;
    run.reportPath = report.GetNativePathString();
    run.payments = block->payments ? block->payments->Selection() : nullptr;
    run.account = settings.ourAccount;
    run.batch = settings.batch;
    run.ourName = settings.ourName;
    run.ourID = settings.userID;
    run.date = settings.date;
    // A report that gives no text ends the export here, before WriteFile replaces what the chosen
    // name holds.
    const std::optional<std::string> text = gPaymentFileHooks.runTextReport(run);
    if (!text) {
      refusal = "no text";
      return false;
    }
    bytes = *text;
  }
  if (!WriteFile(*path, bytes)) return true;
  MarkPayments();
  return true;
}

// Gives each payment's line on the bank account the creditor's account number as its description.
// Payments from the list also take the batch in their Analysis, and a differing old description is
// logged; for a payment run neither happens. Nothing is returned: a caller learns of a failed or
// partial marking from refusal.
void CBankTransfer::MarkPayments() {
  CTransaction* payments = block->payments;
  CSelection* selection = payments ? payments->Selection() : nullptr;
  if (!selection || UserIsReadOnly()) return;
  const bool fromRun = block->fromPaymentRun;
  Str255 batch;
  StdToP(GetFieldString(kBatch), batch);
  Str255 bankKey;
  // Detail lines are matched on the bank account's code with a hyphen after it, so "1100" is
  // searched as "1100-".
  StdToP(PToStd(block->bankAccount) + "-", bankKey);
  int32_t refused = 0;
  try {
    StAbortableTransaction marks(kExportMarksKind);
    // Declared after marks, so line is destroyed before the transaction object, both at the normal
    // end and when an exception leaves the block.
    Held<CDetail> line(kDetailFile);
    std::map<std::string, std::string> creditorAccounts;  // each creditor read once
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      const uint32_t sequence = selection->SequenceNumber();
      if (fromRun) {
        payments->Read();
      } else if (payments->TryReadWithLock()) {
        payments->WAnalysis(batch);
        payments->Write();
        selection->UnlockCurrentRecord();
      } else {
        // A locked payment misses only its batch. It is still read, without the lock, because its
        // creditor's code is needed for the bank line below.
        ++refused;
        payments->Read();
      }
      Str255 code;
      payments->RDebtorCreditor(code);
      auto known = creditorAccounts.find(PToStd(code));
      if (known == creditorAccounts.end())
        known = creditorAccounts.emplace(PToStd(code), CreditorAccountNumber(code)).first;
      const std::string& number = known->second;
      line.Selection()->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(sequence));
      line.Selection()->Search(kSearchNarrow, CDetail::kAccount, kRelEqual, bankKey);
      // The payment's lines were narrowed to those on the bank account. With none or several there
      // is no single line to describe, so they stay as they are.
      if (line.Selection()->RecordsInSelection() != 1) continue;
      line.Selection()->FirstRecord();
      if (!line->TryReadWithLock()) continue;
      Str255 old;
      line->RDescription(old);
      const std::string oldText = PToStd(old);
      // An old description is logged before it is overwritten, unless it is empty or equal but for
      // letter case. The log takes two parts of 15 characters: of a text of 32, the first 15 and
      // the next 15 are logged and the last two are not.
      if (!fromRun && !oldText.empty() && strcasecmp(oldText.c_str(), number.c_str()) != 0) {
        Str255 first, rest, seq;
        StdToP(oldText.substr(0, kXpayPart), first);
        StdToP(oldText.size() > size_t(kXpayPart) ? oldText.substr(kXpayPart, kXpayPart) : std::string(), rest);
        StdToP(std::to_string(sequence), seq);
        gLog->Log(MakeFourCC("xpay"), first, rest, seq);
      }
      Str255 description;
      StdToP(number, description);
      line->WDescription(description);
      line->Write();
      line.Selection()->UnlockCurrentRecord();
    }
    // Payments counted in refused do not stop the commit: the marks on the others are kept, and
    // the alert about the locked ones follows after the transaction.
    marks.Commit();
  } catch (const std::exception& problem) {
    // Returning from here also skips the lock alert below, which speaks of a marking that was
    // kept.
    refusal = problem.what();
    _SimpleAlert("The payments were not marked", (std::string("The payment file was written, but ") +
                                                   problem.what() + " No payment was marked.")
                                                      .c_str(),
                 2, nullptr, nullptr, nullptr, nullptr, 0);
    return;
  }
  if (refused > 0) {
    refusal = "locked";
    LockFailedAlert("Batch number not set for some transactions",
                    "The transactions were locked for writing by another user.");
  }
}
