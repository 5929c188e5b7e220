// The name check: customers and suppliers by code, with the offer to widen a name's type,
// sundry masters cloned into new names, and head offices matching their branches.
#include <algorithm>
#include <cstring>

#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/rform.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/checksupport.h"
#include "lists/checks/codechecks.h"
#include "model/ledgers/currency.h"
#include "model/business/names.h"
#include "schema/schema.h"

using namespace codecheck;

namespace {

// Resolves a typed customer or supplier code to one name record and writes its code back into the
// field. CheckName loops: it searches, narrows by type, and then offers a type change, opens a
// choice list or accepts the record. A changed type, a cloned sundry master or a head office sends
// it round again with new search text, so the result passes the same tests as typed text. The
// record forms and the loop communicate through gNewestName, gNewNameTypes, gOTFName and
// gLastSlot, which must be set before a form opens.
constexpr int16_t kCreateNames = 102, kModifyNames = 103;
// Bounds the head-office repeats: each must find a new record to go on.
constexpr int kMaxHeadOfficeRounds = 8;

// Copies the length byte and the text, so the target needs from[0] + 1 bytes, at most 256. A null
// target is skipped.
void CopyP(ConstStringPtr from, unsigned char* to) {
  if (to) std::memcpy(to, from, size_t(from[0]) + 1);
}

// The name's type asked to change: 1 changed, 0 try again (fail), 2 show choices.
int OfferTypeChange(CSelection* names, short custType, short suppType, const std::string& code) {
  OwnedRecord<CName> owned(names);
  CName& name = *owned.get();
  // The caller passes the selection as it was before narrowing by type, with exactly one record in
  // it.
  names->SeekToIndex(0);
  name.Read();
  Str255 present, wanted, fullName;
  name.GetText(CName::kName, fullName);
  GetNameTypeStr(name.RCustType(), name.RSuppType(), reinterpret_cast<ConstStringPtr>("\005 and "), present);
  GetNameTypeStr(custType, suppType, reinterpret_cast<ConstStringPtr>("\004 or "), wanted);
  // The four values fill ^0 to ^3 in this order, so the wording of the alert depends on it.
  SetAlertParams(code, PToStd(fullName), PToStd(present), PToStd(wanted));
  const int16_t answer = SimpleAlert("^0 is a ^2 and I was expecting a ^3.",
                                     "To make ^0 a ^3 click Change It. (They will still be a ^2 as well). To try a "
                                     "different code, click Try Again. To get a list of ^3s, click Show Choices.",
                                     3, nullptr, "Change It", "Try Again", "Show Choices...");
  if (answer == 3) return 2;
  // Try Again and a missing modify privilege both give 0, which the caller turns into a refusal of
  // the typed code.
  if (answer != 1 || !codecheck::Allowed(kModifyNames)) return 0;
  Str255 receivable, payable, recCurrency, payCurrency;
  name.RAccRec(receivable);
  name.RAccPay(payable);
  GetCurrencyForAccount(receivable, recCurrency);
  GetCurrencyForAccount(payable, payCurrency);
  // The type changes only when the name's receivable and payable accounts are in the same
  // currency.
  if (PToStd(recCurrency) != PToStd(payCurrency)) {
    SimpleAlert("Could not change type", "Control account for currency unavailable");
    return 0;
  }
  // The lock is taken before the types are compared and written, and a record that can't be locked
  // is left as it was.
  if (!name.TryReadWithLock()) {
    LockFailedAlert("Could not change type", "Another user has the record locked");
    return 0;
  }
  {
    StSessionTransaction changing(kTransModifyRecord);
    // The larger value wins, so a type is raised but never lowered: wanted 1 on a present 2 stays
    // 2, and wanted 2 on a present 0 becomes 2.
    name.WCustType(std::max<int16_t>(custType, name.RCustType()));
    name.WSuppType(std::max<int16_t>(suppType, name.RSuppType()));
    name.Write();
  }
  name.Unlock();
  return 1;
}

}  // namespace

// Builds the wording from both types: 2 and 1 with the joiner " and " give "debtor and supplier",
// 0 and 1 give "supplier", and 0 and 0 give "<other>". The joiner is a Pascal string and is added
// only between two words.
void GetNameTypeStr(short custType, short suppType, unsigned char const* joiner, unsigned char* out) {
  std::string text;
  if (custType == 2) text = "debtor";
  else if (custType == 1) text = "customer";
  if (suppType != 0 && !text.empty() && joiner) text += PToStd(joiner);
  if (suppType == 2) text += "creditor";
  else if (suppType == 1) text += "supplier";
  if (text.empty()) text = "<other>";
  StdToP(text, out);
}

// Makes a new name from a sundry master by running the name form on copies of the selection and
// record. On success the caller's selection holds the new record and master has been read from it,
// so the caller can take the new code from master.
bool CloneSundry(CName* master) {
  CSelection* names = master->Selection();
  if (!names) return false;
  names->Tabularise();
  names->PrevRecord();
  master->SetSundryNumber();
  Str255 code;
  master->RCode(code);
  // The code is read after SetSundryNumber and handed over in gNewestName before the form opens.
  CopyP(code, gNewestName);
  gOTFName = true;
  // The name form makes the clone from the master shown in it.
  auto* copy = static_cast<CSelection*>(names->Copy());
  // The lambda gathers the early exits, so gOTFName is reset below whichever way the form ends.
  const bool accepted = [&] {
    if (!CanMakeRecordForm(kNameFormClass)) {
      copy->Dispose();
      return false;
    }
    auto* form = dynamic_cast<CForm*>(new_by_enum(kNameFormClass));
    if (!form) {
      copy->Dispose();
      return false;
    }
    if (auto* recordForm = dynamic_cast<CRForm*>(form)) {
      recordForm->selection = copy;
      auto* record = static_cast<CRecord*>(master->Copy());
      // The copied record must work on the copied selection, not on the one the caller still uses.
      record->StuffSelection(copy);
      recordForm->record = record;
    }
    // Cleared first, so that a slot of 1 or more afterwards shows that the form left a record
    // behind.
    gLastSlot = -1;
    gEditText = nullptr;
    return ModalForm(form, kNameForm, copy, nullptr);
  }();
  gOTFName = false;
  if (accepted && gLastSlot >= 1) {
    // The caller's selection is moved from the master to the new record alone before it is read
    // again.
    names->ClearSelection();
    names->AddToSelection(gLastSlot);
    names->SeekToIndex(0);
    master->Read();
  }
  return accepted && gAccepted;
}

bool CheckName(CXEditText* field, unsigned char* nameOut, short custType, short suppType,
               unsigned char mayAddOrChange, short* colour, unsigned char upgradeTypes, tFilterID filterTab,
               unsigned char* currency) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  // A negative type carries a flag as well as a type: -2 asks for type 2 and turns on the handling
  // of codes ending in ".". The sign is dropped once the flag is taken.
  const bool sundryPatterns = custType < 0 || suppType < 0;
  custType = short(std::abs(custType));
  suppType = short(std::abs(suppType));
  std::string text = ReadField(field, kNameCodeLimit);
  if (text.empty()) {
    if (nameOut) nameOut[0] = 0;
    if (colour) *colour = 0;
    // An empty field passes unless Tab was pressed in it. Tab turns it into "@", which leads to
    // the list.
    if (!gTabbed) return true;
    text = "@";
  }
  gTabbed = false;
  bool mayChange = mayAddOrChange && codecheck::Allowed(kCreateNames);
  const std::string typed = text;
  CSelection* names = CSelection::New(kNameFile, "name check");
  // Disposes the selection on every way out of the loop.
  struct Gone {
    CSelection* s;
    ~Gone() { s->Dispose(); }
  } gone{names};
  uint32_t lastHeadOffice = 0;
  int headOfficeRounds = 0;

  for (;;) {
    std::string pattern = text;
    // "ABC." is searched as "ABC.@", so the branches are found with the head office.
    if (sundryPatterns && !pattern.empty() && pattern.back() == '.') pattern += "@";
    SearchText(names, kSearchNew, CName::kCode, kRelEqual, pattern);
    const int32_t withCode = names->RecordsInSelection();
    auto narrowTypes = [&](CSelection* selection) {
      // A type of 0 sets no limit. The comparison is "at least", so asking for a customer (1) also
      // finds a debtor (2).
      if (custType) selection->Search(kSearchNarrow, CName::kCustomerType, kRelGreaterEqual, int(custType));
      if (suppType) selection->Search(kSearchNarrow, CName::kSupplierType, kRelGreaterEqual, int(suppType));
    };
    // Narrowing can empty the selection, and the offer to change the type still needs the record
    // that was dropped.
    CSelection* before = static_cast<CSelection*>(names->Copy());
    narrowTypes(names);
    const short threshold = (kDocumentType & 2) ? 1 : 2;
    // The offer is made only when the code matched one name and the type alone ruled it out. With
    // a threshold of 2, asking for type 1 and 0 makes no offer; asking for 2 does.
    if (withCode == 1 && mayChange && names->RecordsInSelection() == 0 &&
        !(custType < threshold && suppType < threshold)) {
      const int answer = OfferTypeChange(before, custType, suppType, text);
      before->Dispose();
      if (answer == 0) return Refuse(field, typed);
      if (answer == 2) text = "@";
      // After a change the same text is searched again and now passes the type test. After Show
      // Choices the text is "@".
      continue;
    }
    before->Dispose();
    if (!mayChange) names->Search(kSearchNarrow, CName::kKind, kRelGreaterEqual, 1);
    // Nothing matched, so the selection is widened to names of the wanted type for the list.
    if (names->RecordsInSelection() == 0) {
      field->SelectAll();
      if (custType) names->Search(kSearchNew, CName::kCustomerType, kRelGreaterEqual, int(custType));
      else if (suppType) names->Search(kSearchNew, CName::kSupplierType, kRelGreaterEqual, int(suppType));
      else if (!mayChange) names->Search(kSearchNew, CName::kKind, kRelGreaterEqual, 1);
      else names->ClearSelection();  // the list opens empty: only a new name is offered
      if (!mayChange && (custType || suppType)) names->Search(kSearchNarrow, CName::kKind, kRelGreaterEqual, 1);
    }
    if (names->RecordsInSelection() != 1) {
      if (GuardedOut(field)) return true;
      if (!mayChange) names->Search(kSearchNarrow, CName::kKind, kRelGreaterEqual, 1);
      DropHidden(names, CName::kCode);
      const int16_t columns = custType == 2 && suppType == 0 ? 961 : custType ? 1982 : 982;
      const bool allowNew = mayChange && CanMakeRecordForm(kNameFormClass);
      if (RunChoiceList(names, columns, WithoutTrailingAt(text), allowNew, filterTab)) {
        // The text before "@" is the starting code for the form. Afterwards the search uses
        // whatever gNewestName then holds.
        StdToP(BeforeWildcard(text, kNameCodeLimit), gNewestName);
        const int16_t newCust = upgradeTypes && custType == 1 ? 2 : custType;
        const int16_t newSupp = upgradeTypes && suppType == 1 ? 2 : suppType;
        // Customer type in the high byte, supplier type in the low: 2 and 1 give 513.
        gNewNameTypes = int16_t(newCust * 256 + newSupp);
        gOTFName = true;
        const bool accepted = RunNewRecordForm(kNameFile, kNameFormClass, kNameForm);
        gOTFName = false;
        if (accepted) SearchText(names, kSearchNew, CName::kCode, kRelEqual, PToStd(gNewestName));
        else names->ClearSelection();
      }
      if (names->RecordsInSelection() != 1) return Refuse(field, typed);
      MarkFormModified(field);
    }
    OwnedRecord<CName> owned(names);
    CName& name = *owned.get();
    names->SeekToIndex(0);
    name.Read();
    Str255 code;
    if (name.RSundryMaster()) {
      if (!CloneSundry(&name)) return Refuse(field, typed);
      name.RCode(code);
      FillField(field, PToStd(code));
      if (currency) name.RCurrency(currency);
      text = PToStd(code);
      // The clone's code goes through the whole search again.
      continue;
    }
    name.RCode(code);
    const std::string found = PToStd(code);
    if (sundryPatterns && !found.empty() && found.back() == '.') {
      // A head office whose repeated search finds only itself is the answer.
      const uint32_t sequence = names->SequenceNumber();
      // A different record each time allows another round, up to seven repeats. The same record
      // twice running, or the eighth count, is accepted.
      if (sequence != lastHeadOffice && ++headOfficeRounds < kMaxHeadOfficeRounds) {
        lastHeadOffice = sequence;
        text = found;
        continue;
      }
    }
    Str255 fullName;
    name.GetText(CName::kName, fullName);
    if (nameOut) CopyP(fullName, nameOut);
    if (currency) name.RCurrency(currency);
    if (colour) *colour = name.GetShort(CName::kColour);
    FillField(field, found);
    ShowNotes(kNameFile, names->SequenceNumber(), suppType > 0, custType > 0);
    // FillField has marked the field changed. This replaces the mark: "smith" completed to "SMITH"
    // counts as unchanged, "smi@" does not.
    field->SetChanged(Lower(found) != Lower(typed));
    field->SelectAll();
    return true;
  }
}
