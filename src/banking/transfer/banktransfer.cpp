// The bank payment file dialog: its set-up by country, the account number conformed as it
// is left, Stop from the payment run, and accepting: the creditors' numbers checked, the
// export, then the choices remembered and our account stored in the bank account.
#include "banking/transfer/banktransfer.h"

#include <strings.h>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/bankingsettings.h"
#include "banking/paymentfiles/paymentfiles.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/heldrecord.h"
#include "schema/schema.h"

// Takes the payment file dialog from set-up to acceptance. IForm puts the heading's texts in
// place, Setup binds the caller's block and fills the fields for the country, and After runs the
// creditor check and the export and then stores what the user chose. These steps share the block,
// the country and the payments' selection; the check walks that selection from its first record
// and leaves its position moved. Failure reasons gather in refusal, which After clears at the
// start of an attempt.
PaymentFileHooks gPaymentFileHooks;

namespace {

constexpr int16_t kInvalidCreditorAccountAlert = 198;
constexpr int16_t kNoElectronicFileAlert = 224;
constexpr int16_t kNoFormatAlert = 236;
constexpr int16_t kPreFlightWidth = 20;
constexpr int16_t kConformedWidth = 21;
constexpr int16_t kRememberedNameLimit = 31;
constexpr int16_t kAustralianIDLimit = 6, kCanadianIDLimit = 10, kOtherIDLimit = 31;
constexpr char kNewZealandAccountForm[] = "NN-NNNN-nNNNNNN-nNN";
constexpr char kPaymentRunTitle[] = "Export payments to online banking";

// Country 17 gets the same user ID limit, label and account hint as kCountryCanada.
bool IsCanada(int country) { return country == kCountryCanada || country == 17; }

// The text conformed with the country's account kind; none when a part is missing.
std::optional<std::string> ConformedAccount(const std::string& text, int16_t width, int country) {
  Str255 copy;
  StdToP(text, copy);
  if (!TrimStr(copy, width, CountryBankAcctOut(country), nullptr)) return std::nullopt;
  return PToStd(copy);
}

// The number is zeroed first, so a code for which ReadAccount does not call back yields an empty
// string instead of stack contents; Setup then shows the country's template.
std::string BankAccountNumberOf(ConstStringPtr code) {
  Str255 number = {0};
  Records().ReadAccount(code, [&](CAccount& account) { account.RBankAccountNum(number); });
  return PToStd(number);
}

// The field limited to `limit` characters and showing as much of the text as fits.
void SetLimitedField(CForm& form, int16_t item, size_t limit, std::string text) {
  if (auto* field = dynamic_cast<CXEditText*>(form.GetPane(item)))
    field->SetLengthLimit(int32_t(limit));
  if (text.size() > limit) text.resize(limit);
  form.SetFieldString(item, text);
}

}  // namespace

// ---- the custom formats ----

uint8_t AddTransferLibToMenuCallback(void* context, CFileSpec* item, int16_t, tNodeKind kind) {
  auto* popup = static_cast<CPopup*>(context);
  if (kind != kNodeFile || !item || !popup || item->GetFileType() != MakeFourCC("CREP")) return 0;
  Str255 real;
  item->GetRealName(real);
  std::string name = PToStd(real);
  // With the prefix "N.Bank." the file "N.Bank.Direct.crep" first becomes "Direct.crep", whose
  // fifth character from the end is a dot, and then "Direct". A file of another country fails the
  // comparison, which ignores case.
  const std::string prefix = std::string(1, CountryCodefromNumber(gCountryCode)) + ".Bank.";
  if (strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) return 0;
  name.erase(0, prefix.size());
  // More than five characters are required, so that the index cannot fall below zero and something
  // is left as the title.
  if (name.size() > 5 && name[name.size() - 5] == '.') name.erase(name.size() - 5);
  if (name.empty()) return 0;
  // One item whatever the name holds (";" would split an appended definition).
  Str255 title;
  StdToP(name, title);
  popup->PAppendMenu("-");
  popup->PSetItem(popup->MenuItemCount(), title);
  return 0;
}

// ---- set-up ----

bool CBankTransfer::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  // The heading's ^0 to ^2, which the form fills as it is built: the caller's count in
  // words and total; the noun follows the payments themselves (the list's own second text
  // is a verb for its messages).
  if (auto* given = dynamic_cast<tBankTransferPB*>(data)) {
    // The caller's texts are read back so that count and total can be set again around the new
    // noun. Exactly one selected payment gives the singular; zero, several or no selection give
    // "payments".
    Str255 count, unused, total, rest;
    GetParamText(count, unused, total, rest);
    CSelection* payments = given->payments ? given->payments->Selection() : nullptr;
    const bool one = payments && payments->RecordsInSelection() == 1;
    SetAlertParams(PToStd(count), one ? "payment" : "payments", PToStd(total));
  }
  return CForm::IForm(formNumber, data, caller);
}

// Fills the fields from the block, the remembered choices and the country. Without a
// tBankTransferPB or a format pop-up, or with no format to offer, it sets cancelled and returns
// with the later fields unset. Only the block's address is kept, so the caller's block must
// outlive the dialog.
void CBankTransfer::Setup(CObject* data) {
  CForm::Setup(data);
  block = dynamic_cast<tBankTransferPB*>(data);
  country = gCountryCode;
  auto* formats = dynamic_cast<CPopup*>(GetPane(kFormat));
  if (!block || !formats) {
    cancelled = 1;
    return;
  }
  formats->PDelAllItems();
  // Custom formats come first, the user's folder before the standard one, and the built-in formats
  // follow. The remembered choice is an item number, so a change in this order or in what is
  // listed makes a stored number select another format.
  if (gPaymentFileHooks.runTextReport) {
    for (CFileSpec* folder : {&gUserScriptsFolderSpec, &gStandardScriptsFolderSpec}) {
      if (folder->parentRef[0] == '\0') continue;
      CFileSpec walk;
      walk.Specify(folder);
      TraverseFolder(formats, &walk, 0, 0, AddTransferLibToMenuCallback);
    }
  }
  for (const tPayFileFormat& format : PaymentFileFormats())
    if (PaymentFileFormatAvailable(format, country)) formats->PAppendMenu(format.name);
  if (formats->MenuItemCount() == 0) {
    StdAlert(2, kNoFormatAlert);
    cancelled = 1;
    return;
  }
  formats->PSetDfltItem(BankingPaymentFormatItem());

  if (country == kCountryNewZealand) {
    HideItem(kUserID);
    HideItem(kUserIDLabel);
    HideItem(kUserIDHint);
    HideItem(kUserIDHeading);
    if (CPane* frame = GetPane(kFrame); frame && window) {
      LongRect bounds;
      frame->GetFrame(bounds);
      window->ChangeSize(int32_t(bounds.right - bounds.left), int32_t(bounds.bottom - bounds.top));
    }
  } else if (country == kCountryAustralia) {
    SetLimitedField(*this, kUserID, kAustralianIDLimit, BankingUserID(country));
  } else if (IsCanada(country)) {
    SetLimitedField(*this, kUserID, kCanadianIDLimit, BankingUserID(country));
    SetTextCString(kUserIDLabel, "User ID:");
    SetFieldString(kUserIDHint, "Your online banking ID number assigned by your bank");
  } else {
    SetLimitedField(*this, kUserID, kOtherIDLimit, BankingUserID(country));
    SetTextCString(kUserIDLabel, "User ID:");
    SetFieldString(kUserIDHint, "Online banking ID number assigned by your bank (if any)");
  }

  SetDate(kDate, int32_t(block->date));
  std::string ourName = BankingOurName();
  if (ourName.empty()) {
    Str255 company;
    gGlobals.Text(7, gtext::kName, company);
    ourName = PToStd(company);
  }
  SetLimitedField(*this, kOurName, kOurNameLimit, ourName);

  if (country != kCountryNewZealand) {
    if (IsCanada(country)) {
      SetFieldString(kAccountHint, "(5 digit branch transit number followed by 11 digit account number)");
    } else {
      SetFieldString(kAccountHint,
                     "(specify as " + PToStd(CountryBankFormat0(country)) + " including hyphens)");
    }
  }
  std::string ours = BankAccountNumberOf(block->bankAccount);
  // StoreOurAccount recognises this template by comparing with the same CountryBankFormat0 text,
  // so the two must change together.
  if (ours.empty()) ours = PToStd(CountryBankFormat0(country));
  SetLimitedField(*this, kOurAccount, kOurAccountLimit, ours);
  SetLimitedField(*this, kBatch, kBatchLimit, PToStd(block->batch));

  // With the date item disabled, the export, which reads the date from that item, uses the one the
  // payment run handed over.
  if (block->fromPaymentRun) {
    DisableItem(kDate);
    SetFieldString(kTitle, kPaymentRunTitle);
    SetTextCString(kCancel, "Stop");
  }
  if (UserIsReadOnly()) DisableItem(kNote);
}

// ---- fields and buttons ----

bool CBankTransfer::ExitTextField(int16_t item) {
  if (item != kOurAccount) return CForm::ExitTextField(item);
  // A number that does not conform is left as typed, and the user may still leave the field, since
  // the result is true either way.
  if (const auto conformed = ConformedAccount(GetFieldString(kOurAccount), kConformedWidth, country))
    SetFieldString(kOurAccount, *conformed);
  return true;
}

void CBankTransfer::HitCancel() {
  if (block && block->fromPaymentRun) StdAlert(4, kNoElectronicFileAlert);
  CForm::HitCancel();
}

std::string CBankTransfer::OurAccount() { return GetFieldString(kOurAccount); }

// Setup hides the field for New Zealand, so whatever its pane holds is kept out of the file
// settings and the remembered ID.
std::string CBankTransfer::UserID() { return country == kCountryNewZealand ? std::string() : GetFieldString(kUserID); }

// Reads each payment before calling WritePayment, which works on the record just read. Only the
// question whether the number conforms counts here: the conformed text is dropped and no record is
// changed. The first misfit ends the walk with an alert and a refusal, while a missing or empty
// selection passes.
bool CBankTransfer::PreFlight() {
  CTransaction* payments = block ? block->payments : nullptr;
  CSelection* selection = payments ? payments->Selection() : nullptr;
  if (!selection) return true;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    payments->Read();
    const tPayFilePayment payment = WritePayment(*payments);
    if (ConformedAccount(payment.payeeAccount, kPreFlightWidth, country)) continue;
    const std::string expected =
        country == kCountryNewZealand ? kNewZealandAccountForm : PToStd(CountryBankFormat0(country));
    SetAlertParams("", payment.creditorCode, payment.payeeAccount, expected);
    StdAlert(2, kInvalidCreditorAccountAlert);
    refusal = "account of " + payment.creditorCode;
    return false;
  }
  return true;
}

// PreFlight goes first, and its failure keeps BankTransferExport from running, so no save panel
// opens over a bad creditor number. A false from either clears valid and skips CForm::After, and
// the format, our name and our account are then not stored.
void CBankTransfer::After() {
  refusal.clear();
  writtenPath.clear();
  if (!PreFlight() || !BankTransferExport()) {
    valid = 0;
    return;
  }
  // A user who may only look changes nothing in the document.
  if (UserIsReadOnly()) {
    CForm::After();
    return;
  }
  if (auto* formats = dynamic_cast<CPopup*>(GetPane(kFormat))) {
    std::string name = GetFieldString(kOurName);
    if (name.size() > size_t(kRememberedNameLimit)) name.resize(size_t(kRememberedNameLimit));
    RememberBankingChoices({formats->PGetDfltItem(), name});
  }
  StoreOurAccount();
  CForm::After();
}

// Writes our number to the bank account only when it differs: the country's template, or a number
// equal to the stored one but for letter case, returns before a record is locked. It runs after
// the export, so a locked account record costs only this update, not the file.
void CBankTransfer::StoreOurAccount() {
  const std::string typed = OurAccount();
  // The country's template shown for a bank account without a number is no number.
  if (typed == PToStd(CountryBankFormat0(country))) return;
  if (strcasecmp(typed.c_str(), BankAccountNumberOf(block->bankAccount).c_str()) == 0) return;
  Held<CAccount> account(kAccountFile);
  account.Selection()->Search(kSearchNew, CAccount::kCode, kRelEqual, block->bankAccount);
  // A count other than one, such as a code that matches no account, leaves the accounts as they
  // are without an alert.
  if (account.Selection()->RecordsInSelection() != 1) return;
  account.Selection()->FirstRecord();
  if (!account->TryReadWithLock()) {
    LockFailedAlert("Could not store bank account number", "Another user had the account record locked for writing");
    return;
  }
  Str255 number;
  StdToP(typed, number);
  // The transaction is opened only once the record lock is held, so a locked record ends in the
  // alert above with none started.
  StSessionTransaction store(kTransChangePreferences);
  account->WBankAccountNum(number);
  account->Write();
  account.Selection()->UnlockCurrentRecord();
}

bool RunBankTransfer(tBankTransferPB& block) { return ModalForm(new CBankTransfer, CBankTransfer::kForm, &block, nullptr); }
