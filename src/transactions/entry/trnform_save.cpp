// Saving the entry window's transaction, then posting, lodging a deposit and printing as
// its toggles ask.
//
// A save is one abortable database transaction from its first write to its last: the
// record, its lines and system lines, the series it moved, the remembered values and the
// reminder messages are kept together or not at all. A refusal or failure part way takes
// everything back (the series and the document globals too) and puts the window's record,
// lines and reference back as the user typed them. Posting, the deposit and printing come
// after, each an operation of its own, so a saved transaction is never lost to a posting
// that fails. A receipt or payment of invoices is the exception: its allocations and its
// posting are part of the save (trnform_pay.cpp), kept or refused with it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/files/imagefiles.h"
#include "foundation/text/pstring.h"
#include "lists/grid/editclist.h"
#include "lists/stringlist.h"
#include "framework/forms/formicon.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/views/picture.h"
#include "model/transactions/detail.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/stringspace.h"
#include "model/ledgers/currency.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "transactions/entry/depositform.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnmemory.h"
#include "transactions/list/transsettings.h"

using namespace trnitem;

namespace {

// 72 is asked before posting anything but an order, 51 before posting a purchase order, 109 before
// writing to a posted transaction, and 136 on top of 72 for a journal of the stock-change kind.
constexpr tPrivilege kSavePostPrivilege = 72, kSaveModifyPostedPrivilege = 109,
                     kSavePostPOPrivilege = 51, kSaveStockChangePrivilege = 136;
constexpr int16_t kSaveUnbalancedAlert = 73;
// Both save paths translate the payment method pop-up through this table and field, so a menu item
// means the same stored value whether or not the transaction is posted.
constexpr int16_t kSaveMethodTable = 5, kSaveMethodField = 34;
constexpr tDBTransaction kSaveNewTransaction = tDBTransaction(30), kSaveExistingTransaction = tDBTransaction(31);
constexpr int16_t kSaveStockChangeKind = 6;
constexpr int16_t kSaveFirstTab = 1;

// An installed hook answers in place of Allowed, so both must take the same arguments.
bool SavePermits(tPrivilege privilege) {
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, false) : Allowed(privilege, false);
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be. TakeReference uses this to treat "inv12" and "INV12" as the same
// reference.
std::string SaveFolded(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Cuts by bytes before the conversion, since a Str255 holds at most 255. With a limit of 9,
// "ABCDEFGHIJKL" becomes "ABCDEFGHI"; shorter text passes unchanged.
void SaveToP(const std::string& text, size_t most, StringPtr out) { StdToP(text.substr(0, most), out); }

// A missing item, or one that is not a form icon, reads as 0, which the callers take as switched
// off.
int16_t SaveIconState(CForm& form, int16_t item) {
  auto* icon = dynamic_cast<MFormIcon*>(form.GetPane(item));
  return icon ? icon->IconState() : 0;
}

// The record, its lines and the typed reference as they stood before the writes, put back
// when the save is taken back so that the window shows what the user typed.
struct SaveSnapshot {
  // The record's raw bytes. Empty means that Take has not run, and PutBack then does nothing.
  std::vector<unsigned char> image;
  bool wasNew = false;
  // Copies owned by the snapshot until PutBack hands them to the sub-file or Drop disposes of
  // them. One of the two must run after Take, or the copies leak.
  std::vector<CObject*> lines;
  int16_t referenceItem = 0;
  std::string typedReference;

  // Must run before the first write, because IsNew and the image are needed as they were. A null
  // details leaves the line list empty, as for a posted transaction, whose lines are not
  // rewritten.
  void Take(CTransaction& trans, CSubFile* details, int16_t refItem, const std::string& typed) {
    image.assign(trans.ImageView(), trans.ImageView() + trans.ImageSize());
    wasNew = trans.IsNew();
    for (int32_t n = 1; details && n <= details->GetNumItems(); ++n) lines.push_back(details->NthRecord(n)->Copy());
    referenceItem = refItem;
    typedReference = typed;
  }
  // For a save that was committed: the copies are no longer wanted. Clearing the list makes a
  // second call harmless.
  void Drop() {
    for (CObject* line : lines) line->Dispose();
    lines.clear();
  }
  // Runs after the database transaction is aborted, so that the window's objects are brought back
  // in line with what the database then holds.
  void PutBack(CTrnForm& form, CTransaction& trans, CSubFile* details) {
    if (image.empty()) return;
    // The row a new record may have been given went with the abort, so the selection must not go
    // on pointing at it.
    if (wasNew && form.selection) form.selection->ClearSelection();
    // The copy overwrites the buffer in place and relies on the image having the size it had in
    // Take. It comes before NewKeepingImage, which works on the image it finds.
    std::memcpy(trans.ImageBuffer(), image.data(), image.size());
    if (wasNew) trans.NewKeepingImage();
    if (details) {
      // The current lines are disposed of and the copies take their place. The sub-file now owns
      // them, so the list is cleared without disposing, and the grid is given the sub-file again
      // because the rows it showed are gone.
      details->DisposeItems();
      for (CObject* line : lines) details->Append(line);
      lines.clear();
      if (form.Grid()) form.Grid()->SetList(details);
    }
    // Item 0 stands for no reference to restore, which is what SavePosted passes.
    if (referenceItem) form.SetFieldString(referenceItem, typedReference);
  }
};

// Deletes the reminder messages keyed by the sequence number (or the key of an unsaved
// transaction's schedule), or moves them to another.
void SaveRekeyMessages(int32_t from, int32_t to) {
  // Zero means there is no key, so nothing is searched, deleted or moved.
  if (from == 0) return;
  CSelection* messages = CSelection::New(kMessageFile, "reminders");
  messages->SearchRaw(kSearchNew, CMessage::kRef, kRelEqual, &from, nullptr);
  // A target of zero or less deletes the messages; a positive one moves them. For example, (40, 0)
  // removes the messages of 40, while (40, 52) makes them belong to 52.
  if (to <= 0) {
    if (messages->RecordsInSelection() > 0) messages->DeleteSelection();
  } else {
    // One record object serves the whole loop: it is bound to the selection, and Read and Write
    // act on whichever message the selection stands at.
    auto* message = new CMessage;
    message->IRecord(messages);
    for (messages->FirstRecord(); !messages->EndSelection(); messages->NextRecord()) {
      message->Read();
      message->WReference(to);
      message->Write();
    }
    message->Dispose();
  }
  messages->Dispose();
}

// The extension of stored image data by its content.
const char* SaveImageExtension(Handle data) {
  // Judges by leading bytes, not by a file name. The pointer comes from dereferencing the handle,
  // so it holds only while the handle's block stays where it is.
  const auto* bytes = reinterpret_cast<const uint8_t*>(*data);
  const auto length = size_t(GetHandleSize(data));
  if (IsPDFPicture(data)) return "pdf";
  if (IsPNG(bytes, length)) return "png";
  if (IsJPEG(bytes, length)) return "jpg";
  // The length is tested first so that short data is not read past its end. TIFF has two
  // signatures, one for each byte order, and memcmp is needed because the second contains a zero
  // byte.
  if (length >= 4 && (std::memcmp(bytes, "II*", 3) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0)) return "tif";
  if (length >= 3 && std::memcmp(bytes, "GIF", 3) == 0) return "gif";
  if (length >= 2 && std::memcmp(bytes, "BM", 2) == 0) return "bmp";
  // Content that matches none of the tests is still stored, under the commonest photo extension.
  return "jpg";
}

}  // namespace

// Null unless something sets it. The save calls it with a name after each stage ("series",
// "record", "lines", "end", then "saved", "deposit" and "linked"), so whoever sets it can act with
// exactly those writes made.
void (*gTrnSaveCrashPoint)(const char* where) = nullptr;

namespace {

// A failure inside the save's database transaction: the transaction is taken back. A
// refusal the user was already told of carries no alert of its own.
struct TrnSaveFailure {
  bool told = false;
};

void SaveCrashPoint(const char* where) {
  if (gTrnSaveCrashPoint) gTrnSaveCrashPoint(where);
}

void SaveStoreFailedAlert() {
  SimpleAlert("The transaction was not saved.",
              "The document refused a change. Nothing was written; the window keeps what you entered.", 2);
}

// In a Pascal string the first byte is the length and so also the index of the last character.
// "INV12" has length 5 and text[5] is '2', giving true; "INV-A" and an empty string give false.
bool SaveEndsInDigit(ConstStringPtr text) { return text[0] > 0 && std::isdigit(text[text[0]]); }

}  // namespace

// Chooses the save path by whether the record is posted, and closes only if that path succeeds. A
// read-only or unchanged window skips the saving but still reaches CloseAfterSave, so posting or
// printing can be asked for without an edit.
void CTrnForm::After() {
  CTransaction* trans = Trans();
  if (!trans) return;
  showBackorders = setAsideLines && setAsideLines->GetNumItems() > 0;
  if (showBackorders) {
    SelectTab(kTabs, kSaveFirstTab);
    ItemHit(kTabs);
  }
  const bool wasPosted = trans->IsPosted();
  if (readOnly) {
    DisplayCoachTipAsync("Read only mode: no changes made", 0);
  } else if (changed) {
    // Only a journal of type 0 may recur. Clearing the toggle before the save makes the save write
    // the record as not recurring and delete its reminders.
    if (transType == kJN && trans->RJournalType() != 0) SetCheck(kRecurring, false);
    // On failure valid is cleared and CloseAfterSave is not reached, so nothing is posted or
    // printed from a transaction that was not saved.
    if (!(wasPosted ? SavePosted() : SaveUnposted())) {
      valid = 0;
      return;
    }
  }
  CloseAfterSave();
}

// ---- a posted transaction: only what does not touch the books ----

bool CTrnForm::SavePosted() {
  // Applies the window's values twice. The first pass, on the record in memory, lets Modified tell
  // what changed; the second puts them into a freshly read and locked record, which is the one
  // written.
  CTransaction* trans = Trans();
  const bool hold = IsSet(kHold) && !payingInvoices;
  const bool recurring = IsSet(kRecurring);
  const int16_t colourItem = SelectedMenuItem(kColour);
  // Items up to 1 give colour 0 and later items count from 2, so item 2 is also 0 and item 5 is
  // colour 3. WriteUnposted uses the same rule, and the two must agree.
  const auto colour = int16_t(colourItem <= 1 ? 0 : colourItem - 2);
  Str255 flag, analysis, theirRef;
  SaveToP(GetFieldString(kFlag), 254, flag);
  SaveToP(GetFieldString(kAnalysis), 9, analysis);
  const bool hasTheirRef = transType == kCI || transType == kDI || transType == kCR || isOrder || transType == kQU;
  // On a kCI window the two reference items trade places: the kOurRef item holds what the record
  // keeps as their reference, and the kTheirRef item holds its own.
  SaveToP(GetFieldString(transType == kCI ? kOurRef : kTheirRef), 31, theirRef);
  const int16_t method = MenuItemToEnumeration(kSaveMethodTable, kSaveMethodField, SelectedMenuItem(kPayMethod));
  const auto dueDate = tDate(GetDate(kDueDate));

  // The window's values into the record, to see what changed.
  trans->WHold(hold);
  trans->WRecurring(recurring);
  trans->WColour(colour);
  trans->WFlag(flag);
  trans->WAnalysis(analysis);
  if (transType != kCP && transType != kCR) trans->WDueDate(dueDate);
  trans->WPaymentMethod(method);
  if (hasTheirRef && transType != kCR) trans->WTheirRef(theirRef);

  // Two kinds of evidence are joined: flags raised while the window was in use, and fields whose
  // value now differs from the record's.
  bool touched = attachmentChanged;
  for (bool each : fieldTouched) touched = touched || each;
  for (int16_t field : {kTransTheirRef, kTransDueDate, kTransRecurring, kTransFlag, kTransAnalysis, kTransHold,
                        kTransColour, kTransApprovedBy1, kTransApprovedBy2, kTransUserNum, kTransUserText,
                        kTransTaggedText, kTransPaymentMethod})
    touched = touched || trans->Modified(field);
  // Returning true without writing lets After go on to close the window. That is the way out when
  // nothing changed and when the user lacks the privilege.
  if (!touched || !SavePermits(kSaveModifyPostedPrivilege)) return true;
  // These four flags together decide three things: whether the user is asked, whether the
  // description and addresses are rewritten, and whether the record is marked as changed after
  // posting.
  const bool describing = fieldTouched[0] || fieldTouched[1] || fieldTouched[2] || fieldTouched[3];
  const bool dueChanged = trans->Modified(kTransDueDate);
  // Changes to hold, colour, flag or analysis alone are saved without a question.
  if (describing || fieldTouched[13] || trans->Modified(kTransTheirRef) || dueChanged) {
    if (!YesNoAlert("Are you sure you want to save the changes made to this posted transaction?", "", nullptr,
                    "Save changes", "Don't save"))
      return true;
  }
  if (!ValidationsOK()) return false;

  SaveSnapshot snapshot;
  snapshot.Take(*trans, nullptr, 0, {});
  // Some failed writes raise no exception and only add to this global count. Comparing it again
  // before the commit catches them.
  const uint32_t failures = gTableWriteFailures;
  StAbortableTransaction save(kSaveExistingTransaction);
  try {
    // What scripts and Get Info set in memory outlives the fresh read: the fields' bytes
    // as they stand in the image, whatever their types.
    constexpr int16_t kKeptFields[] = {kTransSpecialBank, kTransSpecialBranch, kTransSpecialAccount,
                                       kTransUserText,    kTransTaggedText,    kTransApprovedBy1,
                                       kTransApprovedBy2, kTransUserNum};
    // The read below replaces the whole image, so the bytes to be carried over must be copied out
    // first.
    const std::vector<unsigned char> before(trans->ImageView(), trans->ImageView() + trans->ImageSize());
    const int32_t keptFlags = trans->RFlags();
    // From here the record holds the database's values under a lock, which is why every field the
    // window may change is set again.
    trans->ReadWithLock();
    for (int16_t field : kKeptFields) {
      const int32_t at = trans->ImageOffset(field);
      const uint16_t length = trans->FieldSchema(field).length;
      // A field with no place in the image, or one that would run past the end of the copied
      // bytes, is passed over.
      if (at >= 0 && size_t(at) + length <= before.size())
        std::memcpy(trans->ImageBuffer() + at, before.data() + at, length);
    }
    trans->WHold(hold);
    trans->WRecurring(recurring);
    trans->WColour(colour);
    trans->WFlag(flag);
    trans->WAnalysis(analysis);
    // The scan bit comes from the window's record and every other bit from the fresh read. If the
    // attachment was removed here, the bit ends up clear even where the fresh record has it set.
    int32_t flags = (trans->RFlags() & ~fTrans_HasScan) | (keptFlags & fTrans_HasScan);
    trans->WDueDate(dueDate);
    if (hasTheirRef) trans->WTheirRef(theirRef);
    WriteUserFields(15);
    trans->WPaymentMethod(method);
    if (describing) WriteDescriptionAndMailingFields();
    if (describing || dueChanged) flags |= fTrans_ChangedAfterPosting;
    trans->WFlags(flags);
    trans->Write();
    SaveCrashPoint("record");
    // The deletion is inside the same database transaction, so an abort brings the reminders back
    // with the record.
    if (!recurring) SaveRekeyMessages(int32_t(selection->SequenceNumber()), 0);
    if (gTableWriteFailures != failures) throw TrnSaveFailure{};
    SaveCrashPoint("end");
    save.Commit();
  } catch (const TrnSaveFailure&) {
    save.Abort();
    snapshot.PutBack(*this, *trans, nullptr);
    SaveStoreFailedAlert();
    return false;
  } catch (const RecordNotWritten&) {
    save.Abort();
    snapshot.PutBack(*this, *trans, nullptr);
    SaveStoreFailedAlert();
    return false;
  }
  snapshot.Drop();
  transChanged = true;
  if (attachmentChanged) StorePicture();
  return true;
}

// The item numbers and the record's field numbers both run consecutively, so one offset steps
// through both. The limit given applies to the last five fields; the first three may take a full
// 255 bytes.
void CTrnForm::WriteUserFields(size_t longest) {
  CTransaction* trans = Trans();
  Str255 text;
  for (int16_t n = 0; n < 3; ++n) {
    SaveToP(GetFieldString(int16_t(kUser1 + n)), 255, text);
    trans->SetText(int16_t(kTransUser1 + n), text);
  }
  for (int16_t n = 0; n < 5; ++n) {
    SaveToP(GetFieldString(int16_t(kUser4 + n)), longest, text);
    trans->SetText(int16_t(kTransUser4 + n), text);
  }
}

// ---- a transaction not posted: written whole ----

bool CTrnForm::SaveUnposted() {
  // Checks and clean-up that can refuse come before the database transaction opens; every write
  // comes between its opening and Commit. Each way out between those two must go through takeBack.
  CTransaction* trans = Trans();
  // A payment of invoices keeps no lines typed by the user, so the sub-file is emptied and the
  // grid told before the checks run.
  if (payingInvoices) {
    if (details) details->DisposeItems();
    if (grid) grid->SetList(details);
  }
  if (!FinalValidityCheck()) return false;
  // What the user typed, put back when the save is taken back.
  const std::string typedDescription = GetFieldString(kDescription);
  // Read before the payment is prepared, so that takeBack can return the list to the number of
  // rows the user had.
  const int32_t typedRows = InvoiceRowCount(invoiceInfo);
  if (PaysInvoicesNow()) {
    if (!PrepareInvoicePayment()) return false;
  } else if (!payingInvoices) {
    // The dud lines go before anything is written, so that their refusal leaves the
    // series and the remembered values as they were.
    valid = 1;
    // RemoveDuds returns nothing and reports a refusal by clearing valid, which is why valid is
    // set just before the call.
    RemoveDuds();
    if (!valid) {
      ItemHit(kDetailFrame);
      return false;
    }
  }
  // Must be read before the write, after which the record is no longer new.
  const bool isNew = trans->IsNew();
  const int16_t refItem = transType == kCI ? kTheirRef : kOurRef;
  SaveSnapshot snapshot;
  // Taken after the dud lines are gone, so taking back the save does not bring them back.
  snapshot.Take(*trans, details, refItem, GetFieldString(refItem));
  const uint32_t failures = gTableWriteFailures;
  StAbortableTransaction save(isNew ? kSaveNewTransaction : kSaveExistingTransaction);
  uint32_t sequence = 0;
  // Aborts first, then restores the window, and alerts last, so the user reads the message with
  // everything already back in place. It returns false so that a catch can return its result
  // directly.
  auto takeBack = [&](bool told, const char* why) {
    save.Abort();
    snapshot.PutBack(*this, *trans, details);
    SetFieldString(kDescription, typedDescription);
    SetInvoiceRowCount(invoiceInfo, typedRows);
    if (!told) {
      if (why)
        SimpleAlert("The transaction was not saved.", why, 2);
      else
        SaveStoreFailedAlert();
    }
    return false;
  };
  try {
    // False means the step that refused has already told the user, so the failure is marked told
    // and no second alert follows.
    if (!WriteUnposted(isNew, &sequence)) throw TrnSaveFailure{true};
    if (gTableWriteFailures != failures) throw TrnSaveFailure{};
    SaveCrashPoint("end");
    save.Commit();
  } catch (const TrnSaveFailure& failure) {
    return takeBack(failure.told, nullptr);
  } catch (const RecordNotWritten&) {
    return takeBack(false, nullptr);
  } catch (const Exception& problem) {
    // A currency without a rate was shown where it was found.
    const char* why = problem.what();
    // A zero-rate error counts as already told. For others the exception's own message is shown,
    // or the general alert if that message is empty.
    return takeBack(problem.GetErrorCode() == kZeroRateError, *why ? why : nullptr);
  }
  snapshot.Drop();
  // The invoices listed leave the window with the save.
  if (invoiceList) {
    invoiceList->DisposeItems();
    invoiceTotals.AllRowsChanged();
    if (auto* list = dynamic_cast<CEditCList*>(invoicePane)) list->SetList(invoiceList);
  }
  // The number drawn for the window now belongs to the saved record.
  reservedRef[0] = 0;
  recurringSeq = 0;
  transChanged = true;
  // The attachment is a file outside the database transaction, so it is stored only after the
  // commit; an abort could not undo it. The sequence number that names it is also certain by then.
  if (attachmentChanged) StorePicture();
  return true;
}

// Fills the record from the window, then writes the record, its lines and any invoice allocations
// in that order, since the later ones need the sequence number the record gets. It must run inside
// SaveUnposted's database transaction: a false return or an exception relies on that to undo the
// earlier writes.
bool CTrnForm::WriteUnposted(bool isNew, uint32_t* sequence) {
  CTransaction* trans = Trans();
  const int16_t colourItem = SelectedMenuItem(kColour);
  trans->WColour(int16_t(colourItem <= 1 ? 0 : colourItem - 2));
  Str255 text;
  if (transType == kCI) {
    SaveToP(GetFieldString(kOurRef), 31, text);
    trans->WTheirRef(text);
  } else if (transType != kCP && transType != kJN) {
    SaveToP(GetFieldString(kTheirRef), 31, text);
    trans->WTheirRef(text);
  }
  SaveToP(GetFieldString(transType == kCI ? kTheirRef : kOurRef), kMaxReferenceLength, text);
  trans->WOurRef(text);
  if (isNew) {
    // Follows WOurRef, because TakeReference reads the typed reference back from the record and
    // may change it there.
    TakeReference(isNew);
    WriteTransSetting(TransSettingForType(tTransSettingId::kColourCI, transType), trans->RColour());
    if (transType == kCP || transType == kCR)
      SetTransOption(transType == kCP ? tTransSettingId::kPaymentsToName : tTransSettingId::kReceiptsFromName,
                     IsSet(kWithName));
  }

  trans->WTransDate(tDate(GetDate(trnitem::kDate)));
  if (transType == kJN) {
    double debits = 0, credits = 0;
    JournalTotals(&debits, &credits);
    // An unbalanced journal takes its larger side: debits of 100 and credits of 80 give a gross of
    // 100.
    trans->WGross(std::max(debits, credits));
  } else {
    trans->WGross(GetFloat(kGross));
  }
  WriteUserFields(255);
  SaveToP(GetFieldString(kFreightCode), 255, text);
  trans->WFreightCode(text);
  SaveToP(GetFieldString(kFreightDetail), 255, text);
  trans->WFreightDetail(text);
  trans->WFreightAmount(GetFloat(kFreightAmount));

  WriteDescriptionAndMailingFields();
  trans->WDueDate(tDate(GetDate(kDueDate)));
  SaveToP(GetFieldString(kAnalysis), 9, text);
  trans->WAnalysis(text);
  SaveToP(GetFieldString(kFlag), 5, text);
  trans->WFlag(text);
  SaveToP(GetFieldString(kSalesperson), 5, text);
  trans->WSalesPerson(text);
  trans->WHold(IsSet(kHold) && !payingInvoices);
  if (!isOrder) {
    const int16_t item = SelectedMenuItem(kPeriod);
    // The period menu has two possible contents, and the item number must be decoded against the
    // one that was shown, or the transaction lands in another period.
    trans->WPeriod(openPeriodsOnly ? OpenPerDecode(item) : UnlockedPerDecode(item));
  }
  trans->WPaymentMethod(MenuItemToEnumeration(kSaveMethodTable, kSaveMethodField, SelectedMenuItem(kPayMethod)));
  trans->WGSTAmount(payingInvoices ? 0 : sums[2]);
  if ((transType == kDI || transType == kCI) && trans->RPromptDiscountDueDate() != 0)
    trans->SetDouble(kTransPromptPaymentAmt,
                     trans->RGross() - promptDiscountPct / 100.0 * GetDiscountableGross(trans->RGross(), details));

  // The type with its state, the name and the contra account.
  Str255 name;
  SaveToP(GetFieldString(kName), 31, name);
  Str255 contra = {0};
  // The type's high byte is the first character and its low byte the second; the third, set below,
  // is the state. Bytes 'D' and 'I' with state 'I' make "DII". The last byte stays zero to end the
  // string.
  char typeText[4] = {char(transType >> 8), char(transType & 0xFF), 0, 0};
  switch (transType) {
    case kDI:
    case kCI:
      typeText[2] = 'I';
      Records().ReadName(name, [&](CName& nameRecord) {
        if (transType == kDI)
          nameRecord.RAccRec(contra);
        else
          nameRecord.RAccPay(contra);
      });
      trans->WDebtorCreditor(name);
      break;
    case kCP:
    case kCR: {
      const int16_t chosen = SelectedMenuItem(kBank);
      // A choice outside the list leaves bankCode as it was, so the contra account falls back to
      // the bank the window already had.
      if (bankList && chosen >= 1 && chosen <= bankList->Count()) {
        Str255 code;
        bankList->GetString(chosen, code);
        CopyPStringLL(code, bankCode, sizeof bankCode);
      }
      CopyPStringLL(bankCode, contra, sizeof contra);
      if (IsSet(kDefaultBank)) {
        Str255 currency;
        trans->RCurrency(currency);
        // An empty currency uses the general preferred bank for the type; any other keeps a
        // preferred bank of its own.
        if (currency[0] == 0)
          WriteTransText(transType == kCP ? tTransSettingId::kPreferredBank : tTransSettingId::kBankForReceipts,
                         bankCode);
        else
          SetPreferredBankForCurrency(currency, transType, bankCode);
      }
      trans->WDebtorCreditor(name);
      break;
    }
    case kJN:
      if (trans->RJournalType() != 0) typeText[2] = 'S';
      break;
    case kPO:
    case kSO:
      typeText[2] = trans->IsComplete() ? 'C' : 'I';
      trans->WDebtorCreditor(name);
      break;
    default:
      trans->WDebtorCreditor(name);
      break;
  }
  // A receipt or payment of invoices is typed by its state; one that clears through another
  // currency's bank is booked there.
  if (payingInvoices) typeText[2] = transType == kCP ? 'C' : 'D';
  if (PaysInvoicesNow() && paymentPlan.clearing) StdToP(paymentPlan.clearingBank, contra);
  Str255 type;
  StdToP(typeText, type);
  trans->WType(type);
  trans->WContra(contra);
  trans->WRecurring(IsSet(kRecurring));
  // Comes after the date and payment method are set, because RememberNewValues reads those two
  // from the record and not from the window.
  if (isNew) RememberNewValues();
  if (transType == kDI || transType == kCI || transType == kCP || transType == kCR)
    WriteTransSetting(TransSettingForType(tTransSettingId::kItemLayoutCI, transType), itemLayout);
  if (transType == kJN) WriteTransSetting(tTransSettingId::kJournalKind, trans->RJournalType());
  // The document globals the save changed go with it.
  Records().JournalGlobals();

  if (transType == kJN) AddStockJournalLine(trans->RJournalType());
  if (isOrder || payingInvoices) {
    CleanTransAndGetTotal(*trans, *details);
  } else {
    bool refused = false;
    // A refusal arrives through the last argument. Returning false here, before the record is
    // written, makes the caller take back the series and settings already changed.
    TransAddSystemLines(*trans, *details, nullptr, 0, &refused);
    if (refused) return false;
  }
  trans->Write();
  *sequence = selection->SequenceNumber();
  SaveCrashPoint("record");
  // A payment of invoices gets its lines from the posting routine.
  if (!payingInvoices) details->WriteSubRecords(*sequence);
  SaveCrashPoint("lines");
  // An existing transaction must keep its number, since its lines and reminders are found by it.
  // The exception this raises takes the save back.
  if (!isNew && int32_t(*sequence) != seqNum) QS_FAIL("sequence number sanity check failed");
  seqNum = int32_t(*sequence);

  // The schedule made while the transaction was new goes to the number it got.
  const bool recurring = IsSet(kRecurring);
  if (isNew && recurringSeq != 0 && recurringSeq != int32_t(*sequence))
    SaveRekeyMessages(recurringSeq, recurring ? int32_t(*sequence) : 0);
  if (!recurring) SaveRekeyMessages(int32_t(*sequence), 0);
  // The allocations need the sequence number, so they follow the record. If they fail, the record
  // just written goes too.
  if (PaysInvoicesNow() && !PayInvoices(*sequence)) return false;
  if (isOrder && processModeItem && SelectedMenuItem(processModeItem) == 3 && (transType == kSO || transType == kPO))
    trans->ReadWithLock();
  return true;
}

// A typed reference: a trailing backslash keeps it out of the series; one the user
// changed may restart the series from it.
void CTrnForm::TakeReference(bool isNew) {
  if (!isNew) return;
  CTransaction* trans = Trans();
  const int16_t refItem = transType == kCI ? kTheirRef : kOurRef;
  const unsigned char noBank[1] = {0};
  Str255 typed;
  trans->ROurRef(typed);
  if (typed[0] > 0 && typed[typed[0]] == '\\') {
    --typed[0];
    // A typed "A100\" is stored and shown as "A100". The number drawn for the window was not used,
    // so it is offered back to its series.
    trans->WOurRef(typed);
    SetFieldString(refItem, PToStd(typed));
    if (reservedRef[0]) NumberService::PutBackReferenceNumberIfShared(reservedSeries, reservedRef, bankCode);
    if (!(typed[0] > 0 && typed[typed[0]] == '\\')) return;
  } else if (SaveEndsInDigit(reservedRef) && !SaveEndsInDigit(typed)) {
    // With "INV12" reserved and "DEPOSIT" typed, the reference has no number for the series to go
    // on from. The reserved number is offered back and the series stays as it is.
    NumberService::PutBackReferenceNumberIfShared(reservedSeries, reservedRef, bankCode);
    return;
  }
  if (mode == kDuplicateMode && transType != kJN && TransOption(tTransSettingId::kDuplicateSkipsSeries)) return;
  const bool quoteSeries = transType == kSO || transType == kQU;
  if (quoteSeries) {
    Str255 freight;
    SaveToP(GetFieldString(kFreightCode), 31, freight);
    WriteTransText(tTransSettingId::kDefaultFreightCode, freight);
  }
  // The reserved reference was kept, apart from letter case, so there is no new starting point for
  // the series.
  if (SaveFolded(PToStd(typed)) == SaveFolded(PToStd(reservedRef))) return;
  if (!TransOption(TransSettingForType(tTransSettingId::kSeriesFollowsRefDI, transType))) return;
  // Sales orders and quotes share one series, so a reference typed on either can move the numbers
  // of both.
  const uint16_t series = quoteSeries ? uint16_t(kQU) : transType;
  // Only a kCP reference is tied to a bank; the other types pass an empty one.
  ConstStringPtr bank = transType == kCP ? static_cast<ConstStringPtr>(bankCode) : noBank;
  // The increment follows only when the series accepted the typed reference.
  if (NumberService::ChangeSequence(series, typed, bank)) NumberService::IncrementReferenceNumberAlways(series, bank);
  SaveCrashPoint("series");
}

// Keeps values for the next new transaction in two places: the date and payment method in
// gTrnEntryMemory, the texts in the settings. Orders and other transactions remember their dates
// apart.
void CTrnForm::RememberNewValues() {
  CTransaction* trans = Trans();
  TrnEntryMemory& memory = gTrnEntryMemory;
  (isOrder ? memory.lastOrderDate : memory.lastTransDate) = trans->RTransDate();
  if (transType == kCP || transType == kCR) memory.lastPayMethod = trans->RPaymentMethod();
  Str255 text;
  SaveToP(GetFieldString(kAnalysis), 31, text);
  WriteTransText(tTransSettingId::kDefaultAnalysis, text);
  SaveToP(GetFieldString(kFlag), 31, text);
  WriteTransText(tTransSettingId::kDefaultFlag, text);
  SaveToP(GetFieldString(kSalesperson), 31, text);
  WriteTransText(tTransSettingId::kDefaultDept, text);
  for (int16_t n = 0; n < 8; ++n) {
    // The eight fields are consecutive, as are their settings: n = 0 pairs the first field with
    // the first default and n = 7 the eighth with the eighth.
    SaveToP(GetFieldString(int16_t(kUser1 + n)), 31, text);
    WriteTransText(TransSettingOf(tTransSettingId::kDefaultUser1, n), text);
  }
}

// ---- after the save: posting, the deposit, printing, and closing ----

bool CTrnForm::RunDepositWindow(const char* prompt) {
  Str255 text;
  StdToP(prompt, text);
  const unsigned char none[1] = {0};
  // The prompt reaches the form through the first ParamText slot, so it must be set before the
  // form opens. The other three are emptied to leave no text from an earlier alert.
  ParamText(text, none, none, none);
  auto* deposit = new CDepositForm;
  return ModalForm(deposit, CDepositForm::kForm, Trans(), this);
}

// Stores the order's sequence number in the deposit. Runs while the deposit's transaction is still
// open, so a failure here also undoes the deposit. If no record has the deposit's number, nothing
// is written.
void CTrnForm::LinkDepositToOrder() {
  CSelection* deposit = CSelection::New(kTransactionFile, "deposit");
  const int32_t depositSeq = CDepositForm::outDepositSeq;
  deposit->SearchRaw(kSearchNew, 1, kRelEqual, &depositSeq, nullptr);
  deposit->FirstRecord();
  if (!deposit->EndSelection()) {
    auto* depositTrans = new CTransaction;
    depositTrans->IRecord(deposit);
    depositTrans->ReadWithLock();
    depositTrans->SetLong(kTransOriginatingOrderSeq, int32_t(selection->SequenceNumber()));
    depositTrans->Write();
    depositTrans->Dispose();
  }
  deposit->Dispose();
}

// Settles what to do from the toggles, then works in a fixed order: an order's deposit, posting,
// an invoice's deposit, printing, closing, the remembered layout and the notices. The window stays
// alive through all of it because its items and record are still read.
void CTrnForm::CloseAfterSave() {
  CTransaction* trans = Trans();
  const bool serviced = !readOnly && !UserIsReadOnly();
  bool posting;
  if (!isOrder) {
    posting = SaveIconState(*this, kPost) != 0 && !trans->IsPosted();
    // A payment of invoices is exempt because its posting was part of the save. Without the
    // privilege the deposit toggle goes off too, or the line below would switch posting on again.
    if (!payingInvoices && !SavePermits(kSavePostPrivilege)) {
      posting = false;
      SetCheck(kDeposit, false);
    }
    // A deposit is lodged against a posted transaction, so asking for one asks for posting as
    // well.
    if (IsSet(kDeposit)) posting = true;
  } else {
    const int16_t mode = processModeItem ? SelectedMenuItem(processModeItem) : 0;
    const bool depositMode = mode == 3 && (transType == kSO || transType == kPO);
    // Items from 2 up process the order, except that item 3 on a sales or purchase order means a
    // deposit. So item 3 posts a quote but opens the deposit window for a sales order.
    posting = mode >= 2 && !trans->IsComplete() && !depositMode;
    if (transType == kPO && !SavePermits(kSavePostPOPrivilege)) posting = false;
  }
  // Printing needs the print window's hook; without it the toggle stays off.
  const bool printing = gTrnEntryHooks.printTransaction && SaveIconState(*this, kPrint) != 0;
  SaveCrashPoint("saved");

  if (serviced && isOrder && processModeItem && SelectedMenuItem(processModeItem) == 3 &&
      (transType == kSO || transType == kPO)) {
    RunDepositWindow("\rPlease specify deposit amount:");
    // The deposit's own transaction stays open until the order and the deposit point at
    // each other: both are kept, or the deposit goes with any failure.
    try {
      SaveCrashPoint("deposit");
      trans->Write();
      if (CDepositForm::atomic != 0 && CDepositForm::outDepositSeq != 0) LinkDepositToOrder();
      SaveCrashPoint("linked");
      CDepositForm::CommitAtomic();
    } catch (...) {
      // The deposit is undone and the exception passed on, so the posting and closing below do not
      // run.
      CDepositForm::AbortAtomic();
      throw;
    }
  }

  if (posting || printing) {
    if (!accepted && xwindow) xwindow->Hide();
    CSelection* one = CSelection::New(kTransactionFile, "post");
    // The selection is reduced to this one record, since both the posting and the printing act on
    // whatever it holds.
    one->ClearSelection();
    one->AddToSelection(selection->RecordNumber());
    bool posted = false;
    // Type 0 stands in for everything that is not a journal, so the stock-change privilege is
    // asked for journals alone.
    const tJnType kind = transType == kJN ? trans->RJournalType() : tJnType(0);
    if (posting && !payingInvoices && serviced &&
        (kind != kSaveStockChangeKind || SavePermits(kSaveStockChangePrivilege))) {
      posted = PostTransactions(one, 0, -1);
      if (!posted) {
        // The last report gives the reason shown; with no reports, a general sentence stands in.
        const std::vector<PostingReport>& reports = LastPostingMessages();
        const std::string why = reports.empty() ? "The transaction was saved but not posted." : reports.back().text;
        SimpleAlert("The transaction was saved but not posted.", why.c_str(), 3);
      } else {
        // Posting changed the stored record, so the window's copy is read again before the deposit
        // window and the printing use it.
        trans->Read();
      }
    }
    if (posted && IsSet(kDeposit) && !payingInvoices && !isOrder)
      RunDepositWindow("The invoice has been posted to allow lodging of the deposit.\r\rPlease specify deposit "
                       "amount:");
    // A transaction whose posting was refused is not printed as if it had posted; a payment
    // of invoices was posted as it was saved.
    if (printing && (!posting || posted || payingInvoices)) {
      if (transType == kCP && payingInvoices)
        PrintPaymentAsCheque();
      else
        gTrnEntryHooks.printTransaction(this, one);
    }
    if (closing) CForm::After();
    one->Dispose();
  } else {
    CForm::After();
  }

  if (transType == kJN) {
    // One number holds both settings: 0 is neither shown, 1 the extra fields alone, and 3 the
    // extra fields with two levels of rows.
    WriteTransSetting(TransSettingForType(tTransSettingId::kWindowLayoutCI, kJN), extraRowLevel + extraLayerShown);
  } else if (transType == kCI || transType == kCP || transType == kCR || transType == kDI || transType == kPO ||
             transType == kQU || transType == kSO) {
    WriteTransSetting(TransSettingForType(tTransSettingId::kExpandedCI, transType), expanded);
    WriteTransSetting(TransSettingForType(tTransSettingId::kWindowLayoutCI, transType),
                      extraRowLevel + extraLayerShown);
  }
  if (gTrnEntryHooks.releaseReceiptingLocks) gTrnEntryHooks.releaseReceiptingLocks(this);
  if (mode != kExistingMode && record && !record->IsNew()) NotifyRecordAdded(selection->RecordNumber(), record);
  SendClosingMessage();
}

// ---- helpers ----

void CTrnForm::RemoveDuds() {
  if (!details) return;
  CStringSpace* space = Trans() ? Trans()->StringSpace() : nullptr;
  int32_t counted = 0;
  for (int32_t n = 1; n <= details->GetNumItems();) {
    auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
    Str255 account, code;
    line->RAccount(account);
    line->RStockCode(code);
    // Half a cent is the threshold, so a remainder such as 0.004 counts as no amount, whatever its
    // sign.
    const bool amount = std::fabs(line->RGross()) >= 0.005;
    const bool dud = account[0] == 0 && amount;
    // An order line needs an item code, so one without it goes even when it has an account.
    const bool noItem = isOrder && code[0] == 0;
    if (!dud && !noItem) {
      ++n;
      continue;
    }
    details->Remove(line);
    // The string space addresses lines by position, so it must drop the same n to stay in step
    // with the sub-file.
    if (space) space->RemoveLine(kDetailFile, int16_t(n));
    line->Dispose();
    if (dud || amount) ++counted;
  }
  // Lines without an amount go quietly and the save continues. One that carried an amount stops
  // it, because the user's figures would change unseen.
  if (counted == 0) return;
  if (grid) grid->SetList(details);
  valid = 0;
  StdAlert(2, kSaveUnbalancedAlert);
}

void CTrnForm::WriteDescriptionAndMailingFields() {
  CTransaction* trans = Trans();
  const std::string description = GetFieldString(kDescription);
  // The text is passed by length and limited to 1020 bytes, which also keeps the count within an
  // int16_t.
  trans->WLongDescription(description.data(), int16_t(std::min<size_t>(description.size(), 1020)));
  Str255 text = {0};
  if (IsSet(kOwnMailing)) SaveToP(GetFieldString(kMailing), 255, text);
  trans->WSpecialMailing(text);
  // The buffer still holds the mailing address; without emptying it, an order with no delivery
  // address of its own would be given that one.
  text[0] = 0;
  if (IsSet(kOwnDelivery)) SaveToP(GetFieldString(kDelivery), 255, text);
  trans->WSpecialDelivery(text);
  const std::string mailing = GetFieldString(kMailing);
  // With the address panel open, the name is the first line of the mailing address: "Shop\r1 High
  // St" gives "Shop". An address without a return is used whole, and an empty one falls back to
  // the kToFrom field.
  if (expanded && !mailing.empty())
    SaveToP(mailing.substr(0, mailing.find('\r')), 254, text);
  else
    SaveToP(GetFieldString(kToFrom), 254, text);
  trans->WLongToFor(text);
}

void CTrnForm::StorePicture() {
  CTransaction* trans = Trans();
  auto* picture = dynamic_cast<CQTPicture*>(GetPane(kAttachment));
  const auto sequence = int32_t(selection->SequenceNumber());
  // Documents are held in local files here, so the store is always beside them.
  if (sequence > 0) {
    // Starts as "file not found", which here means there was nothing to store. It stays so when
    // there is no picture, and the last step then removes any image kept for this number.
    OSErr stored = fnfErr;
    if (trans->RFlags() & fTrans_HasScan) {
      // A picture that came from a file is copied as that file; otherwise its data is written out
      // with an extension found from the content. The data handle belongs to this method and is
      // disposed of here.
      if (picture && picture->imageFromFile && picture->file.Good()) {
        stored = CopyTransactionImageFileForSeq(sequence, &picture->file);
      } else if (Handle data = picture ? picture->GetNativeData() : nullptr) {
        stored = CreateTransactionImageFileForSeq(sequence, *data, size_t(GetHandleSize(data)),
                                                  SaveImageExtension(data));
        DisposeHandle(data);
      }
      // Nothing to store is not reported as an error. Any other failure is only reported, as the
      // transaction itself is already committed.
      if (stored != noErr && stored != fnfErr) {
        const std::string why = "The attachment was not stored (error " + std::to_string(stored) +
                                "). The transaction was saved; attach the file again.";
        SimpleAlert("The attachment could not be stored.", why.c_str(), 2);
      }
    }
    // Without the flag, or with nothing to store, no image stays for the number.
    if (!(trans->RFlags() & fTrans_HasScan) || stored == fnfErr) RemoveTransactionImageFileForSeq(sequence);
  }
  if (picture) picture->ForgetPic();
  attachmentChanged = true;
}

// The payment run's preview prints it, view-only, when a cheque form printer is installed.
void CTrnForm::PrintPaymentAsCheque() {
  // Without the hook nothing is printed, and the rest of the closing goes on.
  if (gTrnEntryHooks.printPaymentAsCheque && selection)
    gTrnEntryHooks.printPaymentAsCheque(this, selection->SequenceNumber());
}
