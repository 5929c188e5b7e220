// The electronic payment files that online banking reads: seven New Zealand formats and
// the Australian ABA file, balanced and not. Each format is a row of one table: its name
// in the format menu, its country, its five writer operations and its default file name.
// BuildPaymentFile checks every payment and builds the whole file (header, records,
// trailer) in memory, so a payment that does not fit refuses the file before anything is
// written, and the caller writes the bytes in one go or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/dates.h"

// What the export knows of one payment: the transaction's texts and amount and its
// creditor's bank details, as stored. The writers conform copies; the block is not changed.
struct tPayFilePayment {
  std::string ourRef;            // the transaction's OurRef
  std::string creditorCode;      // the transaction's NameCode
  std::string analysis;          // the transaction's Analysis
  std::string payee;             // the transaction's ToFrom
  std::string description;       // the transaction's Description
  std::string theirRef;          // the creditor's TheirRef; may be empty
  std::string payeeAccount;      // the creditor's BankAccountNumber
  std::string payeeAccountName;  // the creditor's AccountName; may be empty
  double gross = 0;              // the transaction's Gross, whole hundredths
  tDate date = 0;                // the transaction's TransDate
};

// The dialog's settings for one export.
struct tPayFileSettings {
  std::string ourAccount;  // item 5 as typed: the originator's bank account number
  std::string batch;       // item 13
  std::string ourName;     // item 3, the originator name
  std::string userID;      // item 21: the Australian user ID, else the online-banking ID
  tDate date = 0;          // item 7, the file's date
  tDate today = 0;         // the day the file is made; 0: CurrentDate()
};

// Why a file was refused; each names its authored alert texts.
enum class tPayFileRefusalKind : int16_t {
  kNone = 0,
  kBatchBlank,        // ASB FastNet without a batch
  kBatchSeparator,    // ASB FastNet with "," or a double quote in the batch
  kAccountNotDigits,  // a part not plain digits, a part missing or one too many
  kAccountTooWide,    // a part with more digits than its place in the file
  kAccountEmpty,      // nothing to write as the account
  kAmountBelowCent,   // less than one cent
  kAmountTooWide,     // more digits of cents than the amount field holds
  kTotalTooWide,      // the file's total outruns its field
  kCountTooWide,      // more records than the file's counter holds
  kCheckSumTooWide,   // TSB's check sum outruns its field
  kRecordLength,      // a fixed record came out of another length (never expected)
  kUserIDInvalid,     // ABA: more than six characters, or others than letters and digits
};

// What a refusal is about.
enum class tPayFileSubject : int16_t {
  kPayment,     // one payment's field: the payee's account or the amount
  kOurAccount,  // our own bank account number (item 5)
  kFile,        // the file as a whole: its totals, counters and records
  kBatch,       // the batch (item 13)
  kUserID,      // the user ID (item 21)
};

// A refusal names the payment (empty for our own account or the totals) and the field.
struct tPayFileRefusal {
  tPayFileRefusalKind kind = tPayFileRefusalKind::kNone;
  tPayFileSubject subject = tPayFileSubject::kFile;
  std::string ourRef;        // the payment's OurRef
  std::string creditorCode;  // the payment's NameCode
  std::string field;         // the field's name as the alert shows it
  std::string value;         // the value that did not fit
  // The alert's title and text, its placeholders filled.
  std::string Title() const;
  std::string Text() const;
};

// Shows the refusal as an alert (logged without a user interface).
void ShowPaymentFileRefusal(const tPayFileRefusal& refusal);

struct tPayFileContext;
struct tPayFileHeader;

// A row of the format table. A writer operation answers 0, or non-zero with the refusal
// left in the context; a non-zero answer stops the export.
struct tPayFileFormat {
  const char* name;  // the format menu's text
  int16_t country;   // 0 New Zealand, 1 Australia
  int16_t (*Hello)(tPayFileContext& context);
  int16_t (*WriteHeader)(tPayFileContext& context, const tPayFileHeader& header);
  int16_t (*WritePayment)(tPayFileContext& context, const tPayFilePayment& payment, bool last);
  int16_t (*WriteTrailer)(tPayFileContext& context);
  int16_t (*Goodbye)(tPayFileContext& context);
  const char* defaultName;  // empty when Hello makes it (ABA: from our BSB)
};

// The nine rows, in the menu's order.
const std::vector<tPayFileFormat>& PaymentFileFormats();
// True when the format is offered in a document of that country.
bool PaymentFileFormatAvailable(const tPayFileFormat& format, int country);
// The row of the country whose name equals name ignoring case; null when none.
const tPayFileFormat* FindPaymentFileFormat(int country, std::string_view name);

// The result of BuildPaymentFile: the whole file, or the refusal and no bytes.
struct tPayFileBuild {
  bool ok = false;
  std::string bytes;        // the complete file
  std::string defaultName;  // the file name Hello offers for the save panel
  tPayFileRefusal refusal;
};

// Hello, then header, every payment in order and the trailer, each checked: the whole
// file in memory, or the first refusal.
tPayFileBuild BuildPaymentFile(const tPayFileFormat& format, const tPayFileSettings& settings,
                               const std::vector<tPayFilePayment>& payments);

// The file name Hello offers for the format and our account, without building the file;
// empty when Hello refuses (the refusal is then in the answer of BuildPaymentFile).
std::string PaymentFileDefaultName(const tPayFileFormat& format, const tPayFileSettings& settings);

// A payment's cents: its gross × 100 rounded half away from zero, the one figure its
// record and the totals use.
int64_t PaymentCents(double gross);

// Australian institutions by the first characters of a BSB: "CBA" for "06...", "BBL" for
// "633..." (three characters are tried before two), "???" when no row matches.
std::string GetInstitutionCodeFromBSB(std::string_view account);
// The ABA file's default name for the BSB: the row's own name ("CBA.EFT"), else the
// mnemonic and ".ABA"; "unknown_bank.ABA" when no row matches.
std::string GetFilenameFromBSB(std::string_view account);
