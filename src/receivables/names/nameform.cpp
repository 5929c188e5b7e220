// The names window. The people list holds the record's two built-in contacts in front of
// its Contacts children; on save the first two people go back into the blocks and the rest
// are written as children. A block counts as a person when any of its fields is set, and
// the children are rewritten whenever one of them moved into a block, so an unchanged name
// keeps exactly its people however often it is saved.
#include "receivables/names/nameform.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "app/windows/windowfactory.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/checks/codechecks.h"
#include "lists/clistpane.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/grid/edlist.h"
#include "lists/grid/gridembed.h"
#include "lists/validation/validation.h"
#include "model/business/names.h"
#include "model/document/docsettings.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/taxtable.h"
#include "model/records/record.h"
#include "model/records/subfile.h"
#include "model/transactions/payments.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "posting/codes/namecodes.h"
#include "posting/corrections/recordchooser.h"
#include "receivables/names/contacteditlist.h"
#include "schema/schema.h"

// Edits one name record in a tabbed window, together with its contact people, its memos and a
// read-only list of its transactions. IForm creates the record and the three lists, Setup prepares
// the items and panes, and Before loads the record and fills the items. While the user works,
// ItemHit keeps the dependent items in step and writes people straight into their list, while the
// record's other fields wait in the items. After checks everything first, then StoreFields moves
// the items into the record and SaveRecord writes record, memos and people in one database
// operation. The loaded code, the stored currency and the changed flags link these steps.
int16_t gNameFormTab = CNameForm::kDetailsTab;
// The colour of the name last added in this window; Before gives it to the next new name, so a run
// of similar names needs it chosen once.
int16_t gNewNameColour = 0;
std::string gNameFormLastTip;

namespace {

// Balances and percentages are doubles, so they are compared with this tolerance instead of with 0
// exactly: 0.00005 counts as nothing, one cent (0.01) does not.
constexpr double kZeroTolerance = 0.0001;
constexpr tDBTransaction kNewNameKind = 3, kChangedNameKind = 4;
constexpr int16_t kPeopleColumns = 7878, kTransColumns = 1210;
constexpr int16_t kSalespersonField = 43;
constexpr int16_t kNameMemoRecall = 7;
constexpr int16_t kNoteCommand = 6950, kNewCommand = 3008, kDeleteCommand = 3010;

bool NearZero(double amount) { return std::fabs(amount) < kZeroTolerance; }

// The record fields of one built-in contact block, in the person's order.
struct ContactBlock {
  int16_t contact, position, ddi, email, mobile, afterHours, salutation, memo, role;
};
constexpr ContactBlock kBlocks[2] = {
    {CName::kContact, CName::kPosition, CName::kDDI, CName::kEmail, CName::kMobile, CName::kAfterHours,
     CName::kSalutation, CName::kMemo, CName::kRole},
    {CName::kContact2, CName::kPosition2, CName::kDDI2, CName::kEmail2, CName::kMobile2, CName::kAfterHours2,
     CName::kSalutation2, CName::kMemo2, CName::kRole2},
};
// The person's text fields and the most bytes each keeps.
struct PersonText {
  int16_t personField;
  int16_t formItem;
  int16_t most;
};
// The byte limit is applied twice, by Setup to the form item and by StorePersonFields to the text
// it stores. The table also drives which items PopulatePersonFields fills and which ones ItemHit
// treats as person fields.
constexpr PersonText kPersonTexts[] = {
    {CPerson::kContact, CNameForm::kContact, 39},     {CPerson::kPosition, CNameForm::kPosition, 39},
    {CPerson::kDDI, CNameForm::kDDI, 19},             {CPerson::kEmail, CNameForm::kEmail, 139},
    {CPerson::kMobile, CNameForm::kMobile, 19},       {CPerson::kAfterHours, CNameForm::kAfterHours, 19},
    {CPerson::kSalutation, CNameForm::kSalutation, 39}, {CPerson::kMemo, CNameForm::kPersonMemo, 255},
};

std::string CutText(std::string text, size_t most) {
  if (text.size() > most) text.resize(most);
  return text;
}

// The person made from a built-in block, or null when every field of the block is empty.
CRecord* PersonFromBlock(CName& name, const ContactBlock& block, CSubFile& people) {
  tContactPerson contact{};
  // The block is recognised by its address, so callers must pass an element of kBlocks itself; a
  // copy of the first block would be read as the second contact.
  if (&block == &kBlocks[0])
    name.FirstContact(contact);
  else
    name.SecondContact(contact);
  // This list and the list of person fields below run in parallel: texts[n] goes into fields[n],
  // so a change to one order needs the same change in the other.
  const unsigned char* texts[] = {contact.Contact, contact.Position, contact.DDI, contact.Email,
                                  contact.Mobile,  contact.AfterHours, contact.Salutation, contact.Memo};
  // A role alone is enough to make a person, so a block with a ticked role and no text still
  // appears in the list and survives a save.
  bool any = contact.Role != 0;
  for (const unsigned char* text : texts) any = any || text[0] != 0;
  if (!any) return nullptr;
  // The new record is not in the list yet; the caller puts it in place, which lets LoadPeople
  // decide the order.
  CRecord* person = people.MakeSubRecord();
  const int16_t fields[] = {CPerson::kContact,    CPerson::kPosition,   CPerson::kDDI,
                            CPerson::kEmail,      CPerson::kMobile,     CPerson::kAfterHours,
                            CPerson::kSalutation, CPerson::kMemo};
  for (size_t n = 0; n < std::size(fields); ++n) person->SetText(fields[n], texts[n]);
  person->SetShort(CPerson::kRole, contact.Role);
  return person;
}

// The person into a block of the record; null empties the block.
void PersonIntoBlock(CName& name, CRecord* person, const ContactBlock& block) {
  const int16_t personFields[] = {CPerson::kContact, CPerson::kPosition,   CPerson::kDDI,
                                  CPerson::kEmail,   CPerson::kMobile,     CPerson::kAfterHours,
                                  CPerson::kSalutation, CPerson::kMemo};
  // Must stay in the same order as personFields above, since both are read with the same index.
  const int16_t nameFields[] = {block.contact, block.position, block.ddi,        block.email,
                                block.mobile,  block.afterHours, block.salutation, block.memo};
  for (size_t n = 0; n < std::size(nameFields); ++n) {
    // The buffer is emptied on each pass, so a null person stashes empty text into the eight
    // fields, and the role below becomes 0. Without this a deleted contact would stay in the
    // record.
    Str255 text = {0};
    if (person) person->GetText(personFields[n], text);
    name.Stash(nameFields[n], text);
  }
  name.SetShort(block.role, person ? person->GetShort(CPerson::kRole) : 0);
}

void SetLimit(CForm& form, int16_t item, int32_t most) {
  if (auto* field = dynamic_cast<CXEditText*>(form.GetPane(item))) field->SetLengthLimit(most);
}

// Fields whose document validation list applies, in the order a save checks them.
constexpr int16_t kValidatedFields[] = {
    CNameForm::kAddress3,  CNameForm::kAddress4,  CNameForm::kState,          CNameForm::kPostCode,
    CNameForm::kAddressCountry, CNameForm::kDelivery3, CNameForm::kDelivery4, CNameForm::kDeliveryCountry,
    CNameForm::kDeliveryState, CNameForm::kDeliveryPostcode, CNameForm::kCategory1, CNameForm::kCategory2,
    CNameForm::kCategory3, CNameForm::kCategory4, CNameForm::kCustom1,        CNameForm::kCustom2,
    CNameForm::kCustom3,   CNameForm::kCustom4,   CNameForm::kCustom5,        CNameForm::kCustom6,
    CNameForm::kCustom7,   CNameForm::kCustom8,   CNameForm::kBank,           CNameForm::kSalesperson,
    CNameForm::kBankBranch};

// Plain text fields: the form item and the record field, whose length the item takes.
struct TextBinding {
  int16_t item;
  int16_t field;
};
// One table serves three places: Setup takes the item's length limit from it, FillFields loads
// with Fetch and StoreFields saves with Stash. A field added here is covered by the three of them.
constexpr TextBinding kTexts[] = {
    {CNameForm::kPhone, CName::kPhone},
    {CNameForm::kFax, CName::kFax},
    {CNameForm::kWebURL, CName::kWebURL},
    {CNameForm::kTheirRef, CName::kTheirRef},
    {CNameForm::kTaxNumber, CName::kTaxNumber},
    {CNameForm::kState, CName::kState},
    {CNameForm::kDeliveryState, CName::kDeliveryState},
    {CNameForm::kPostCode, CName::kPostCode},
    {CNameForm::kDeliveryPostcode, CName::kDeliveryPostcode},
    {CNameForm::kBank, CName::kBank},
    {CNameForm::kBankBranch, CName::kBankBranch},
    {CNameForm::kAccountName, CName::kAccountName},
    {CNameForm::kBankAccountNumber, CName::kBankAccountNumber},
    {CNameForm::kCreditCardNum, CName::kCreditCardNum},
    {CNameForm::kCreditCardExpiry, CName::kCreditCardExpiry},
    {CNameForm::kCreditCardName, CName::kCreditCardName},
    {CNameForm::kEInvoicingID, CName::kEInvoicingID},
    {CNameForm::kSplitAcct1, CName::kSplitAcct1},
    {CNameForm::kSplitAcct2, CName::kSplitAcct2},
};

// Whether another name than the one at `ownSequence` has the code.
bool CodeTakenByOther(ConstStringPtr code, uint32_t ownSequence) {
  // An empty code is not reported as taken. Callers that need a code have to test for emptiness
  // themselves, as ValidityCheck does.
  if (code[0] == 0) return false;
  CSelection* names = CSelection::New(kNameFile, "name code in use");
  names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  bool taken = false;
  for (int32_t n = 0; n < names->RecordsInSelection() && !taken; ++n) {
    names->SeekToIndex(n);
    // An ownSequence of 0 stands for no record of one's own, so a single match is then enough.
    // With a real sequence the name's own record is passed over and the search goes on for another
    // one.
    taken = names->SequenceNumber() != ownSequence;
  }
  names->Dispose();
  return taken;
}

bool NameExists(ConstStringPtr code) { return CodeTakenByOther(code, 0); }

int32_t TransactionsOfName(ConstStringPtr code, const char* type) {
  if (code[0] == 0) return 0;
  CSelection* trans = CSelection::New(kTransactionFile, "name's transactions");
  trans->Search(kSearchNew, kTransNameCode, kRelEqual, code);
  // A null type leaves the search at the name alone and counts transactions of whatever type;
  // CanChangeCurrency relies on that.
  if (type) {
    Str255 typeText;
    StdToP(type, typeText);
    trans->Search(kSearchNarrow, kTransType, kRelEqual, typeText);
  }
  const int32_t count = trans->RecordsInSelection();
  trans->Dispose();
  return count;
}

}  // namespace

// Decides whether a name may stop being a debtor ('D') or, for other values of side, a creditor.
// ApplyTypeRules uses the answer to lock the type boxes.
bool CanRemoveName(CName& name, char side) {
  Str255 code;
  name.RCode(code);
  if (side == 'D') {
    // The ageing buckets are tested one by one, not as a sum: 100 in one and -100 in another would
    // add up to 0 although neither is settled.
    for (double bucket : {name.RDBal90(), name.RDBal60(), name.RDBal30(), name.RDCurrent()})
      if (!NearZero(bucket)) return false;
    return TransactionsOfName(code, "DII") == 0;
  }
  return NearZero(name.RCCurrent()) && TransactionsOfName(code, "CII") == 0;
}

// Stricter than CanRemoveName: both sides must be at zero, and a single transaction of the name,
// paid or not, is enough to refuse, because its amounts are in the present currency.
bool CanChangeCurrency(CName& name) {
  for (double bucket : {name.RDBal90(), name.RDBal60(), name.RDBal30(), name.RDCurrent(), name.RCCurrent()})
    if (!NearZero(bucket)) return false;
  Str255 code;
  name.RCode(code);
  return TransactionsOfName(code, nullptr) == 0;
}

// ---- CNameForm ---------------------------------------------------------------------------

CName* CNameForm::Name() const { return dynamic_cast<CName*>(record); }

// Prepares the record and lists before the base class opens the window. A selection already set is
// kept; otherwise data is used if it is one. With no selection there is no record, and Before then
// makes the window read-only.
bool CNameForm::IForm(int16_t number, CObject* data, CBureaucrat* caller) {
  if (!selection) selection = dynamic_cast<CSelection*>(data);
  // A record of another class cannot serve here, since Name() would give null for it; it is
  // replaced by a CName bound to the selection.
  if (record && !dynamic_cast<CName*>(record)) {
    record->Dispose();
    record = nullptr;
  }
  if (!record && selection) {
    record = new CName;
    record->IRecord(selection);
  }
  // The lists must exist before Setup runs, because Setup hands them to the people, transaction
  // and memo panes.
  memos = new CSubFile;
  memos->ISubFile(CSelection::New(kMemoFile, "name's memos"), kMemoFile);
  people = new CSubFile;
  people->ISubFile(CSelection::New(kContactsFile, "name's people"), kContactsFile);
  transRows = new CList;
  transRows->IList();
  previousItem = kPrevious;
  nextItem = kNext;
  okItem = kOK;
  return CRForm::IForm(number, data, caller);
}

// The window owns the three lists with their contents. The pointers are cleared before the base
// class is disposed of, so that code which tests them, such as SelectTransactions, finds no list
// rather than a disposed one.
void CNameForm::Dispose() {
  if (memos) memos->DisposeAll();
  if (people) people->DisposeAll();
  if (transRows) transRows->DisposeAll();
  memos = people = nullptr;
  transRows = nullptr;
  CRForm::Dispose();
}

CPane* CNameForm::MakeListPane(int16_t item, int16_t flags) {
  // Setup casts the embedded grid to CContactEditList; without this choice of class the cast would
  // give null and the memo list would not be attached.
  if (item == kMemoGrid) return new CContactEditList;
  return CRForm::MakeListPane(item, flags);
}

void CNameForm::ShowCoachTip(int16_t item, const std::string& text) {
  gNameFormLastTip = text;
  DisplayCoachTip(GetPane(item), text);
}

void CNameForm::Setup(CObject* data) {
  CRForm::Setup(data);
  // The tab last shown by a names window is taken up again; a remembered value outside 1 to
  // kTabCount falls back to the details tab.
  tab = gNameFormTab >= 1 && gNameFormTab <= kTabCount ? gNameFormTab : kDetailsTab;
  for (const TextBinding& text : kTexts) SetLimit(*this, text.item, FieldTextLimit(kNameFile, text.field));
  SetLimit(*this, kCode, 11);
  SetLimit(*this, kName, 255);
  for (int16_t item : {kAddress1, kAddress2, kAddress3, kAddress4, kAddressCountry, kDelivery1, kDelivery2,
                       kDelivery3, kDelivery4, kDeliveryCountry})
    SetLimit(*this, item, 59);
  SetLimit(*this, kComment, 1020);
  // The category items and the custom items are numbered two apart, so the fourth category is
  // kCategory1 + 6. FillFields and StoreFields count the same way, and renumbering the form would
  // break the three together.
  for (int16_t n = 0; n < 4; ++n) SetLimit(*this, int16_t(kCategory1 + 2 * n), 15);
  // The first two custom fields hold 255 bytes and the other six hold 15. StoreFields repeats this
  // split with n <= 2, as it counts from 1.
  for (int16_t n = 0; n < 8; ++n) SetLimit(*this, int16_t(kCustom1 + 2 * n), n < 2 ? 255 : 15);
  SetLimit(*this, kSalesperson, 5);
  for (const PersonText& text : kPersonTexts) SetLimit(*this, text.formItem, text.most);
  for (int16_t item : {kDebtorTerms, kCreditorTerms, kCustPromptTerms, kSuppPromptTerms}) {
    SetLong(item, 0);
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetNumBounds(0, 32767);
  }
  for (int16_t item : {kCustPromptDiscount, kSuppPromptDiscount}) {
    SetFloat(item, 0);
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetNumBounds(0, 99);
  }
  // The document has no automatic codes for names here: the box stays away.
  HideItem(kAutoCode);
  HideItem(kProductPricing);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kPaymentMethod))) AppendCustomPaymeths(*popup);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kReceiptMethod))) AppendCustomPaymeths(*popup);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) {
    BuildCurrencyPopup(*popup, true);
    // A document without a base currency code still shows what item 1 stands for.
    if (popup->PCountMItems() >= 1 && popup->MenuItemText(1).empty()) {
      Str255 base;
      StdToP("Base currency", base);
      popup->PSetItem(1, base);
    }
    SetItemEnable(kCurrency, MultiCurrencyEnabled());
  }
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kColour))) SetPopupColours(*popup, kNameFile);
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kTaxCode))) {
    // A length-prefixed string of one tab, handed over as the separator in the tax menu.
    // FillFields and StoreFields depend on it: they take the text in front of the tab as the tax
    // code.
    Str15 tab = {1, '\t'};
    MakeTaxMenu(*popup, tab);
  }
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kRoles))) BuildCheckedContactRolesPopup(popup, 0);
  Str255 format = {0};
  CopyPStringLL(CountryBankFormat0(DocSettings().country), format, int16_t(sizeof format));
  // The hint is left blank when the country has no bank format, rather than showing empty
  // brackets.
  SetFieldString(kBankFormat, format[0] ? "(in the form " + PToStd(format) + ")" : "");
  Str255 label;
  GetLocaleVar(20, label);
  if (label[0]) SetFieldString(kTaxNumberLabel, PToStd(label) + ":");

  if (CPane* old = GetPane(kPeople, 0)) {
    peoplePane = new CCListPane;
    peoplePane->ICListPane(old, this, kPeopleColumns, people, kPeople);
    // Reordering can change which two people belong in the record's blocks, so a drag has to count
    // as a change to the people. The callback captures nothing and reaches the window through the
    // context pointer.
    peoplePane->SetReorderProc([](void* context, int32_t, int32_t) {
      static_cast<CNameForm*>(context)->peopleChanged = true;
    }, this);
  }
  if (CPane* old = GetPane(kTransactions, 0)) {
    transPane = new CCListPane;
    transPane->ICListPane(old, this, kTransColumns, transRows, kTransactions);
    transPane->SetDeletable(false);
  }
  if ((memoEd = EmbedEditGrid(this, kMemoGrid, CContactEditList::kColumnList)))
    if ((memoGrid = dynamic_cast<CContactEditList*>(memoEd->grid))) {
      // The grid sets the window's flag through this pointer when the user leaves a cell, and
      // SaveRecord reads the flag to decide whether the memos are written.
      memoGrid->memosChanged = &memosChanged;
      memoGrid->SetList(memos);
    }
  if (gLockPrimaryKeyCodes) DisableItem(kCode);
}

// Refills the people and memo lists for the current record. Items of the record shown before are
// disposed of first, so the method can run again when the window moves to another record.
void CNameForm::LoadPeople() {
  CName* name = Name();
  people->DisposeItems();
  memos->DisposeItems();
  // Children are read only for a record that is in the database and that the selection stands on;
  // otherwise the sequence stays 0 and the lists start empty.
  const bool stored = name && !name->IsNew() && selection && !selection->BeforeSelection() &&
                      !selection->EndSelection();
  const uint32_t sequence = stored ? selection->SequenceNumber() : 0;
  if (sequence) {
    memos->ReadSubRecords(sequence);
    people->ReadSubRecords(sequence);
  }
  if (name) {
    // Prepending the second contact and then the first gives the order first, second, children.
    // When the first block is empty the second contact becomes person 1, and the next save
    // therefore puts it into the first block.
    if (CRecord* second = PersonFromBlock(*name, kBlocks[1], *people)) people->Prepend(second);
    if (CRecord* first = PersonFromBlock(*name, kBlocks[0], *people)) people->Prepend(first);
  }
  // Cleared after the lists are filled: loading is not an edit, and flags left from the previous
  // record would cause needless writing.
  memosChanged = 0;
  peopleChanged = false;
  if (peoplePane) peoplePane->ChangedListSize();
  if (memoGrid) memoGrid->SetList(memos);
}

// Brings the record into the window. The order matters: the people and the defaults for a new or
// duplicated name come first, then the items are filled, and the tab is shown last because its
// enabling reads the type boxes.
void CNameForm::Before(CObject* data) {
  LoadRec();
  CName* name = Name();
  readOnly = readOnly || !name;
  LoadPeople();
  if (name && mode == kNewRecordMode) {
    name->WCode(gNewestName);
    name->WColour(gNewNameColour);
    if (gOTFName && gNewNameTypes != 0) {
      // A name made from a choice list takes the types the asking field needs.
      name->WCustType(int16_t(gNewNameTypes >> 8));
      name->WSuppType(int16_t(gNewNameTypes & 0xFF));
    }
    tab = kDetailsTab;
  } else if (name && mode == kDuplicateMode) {
    // Duplicating a template while a new code is waiting makes an ordinary name with that code. In
    // the other cases the code is blanked, since two names may not share one.
    if (name->RSundryMaster() && gNewestName[0]) {
      name->WCode(gNewestName);
      name->WKind(CName::kOrdinary);
    } else {
      Str255 none = {0};
      name->WCode(none);
    }
    // The balances belong to the transactions of the original name, so the copy starts at zero.
    for (auto write : {&CName::WDBal90, &CName::WDBal60, &CName::WDBal30, &CName::WDCurrent, &CName::WCCurrent})
      (name->*write)(0);
    if (name->RClone()) name->WKind(CName::kOrdinary);
    memos->DisposeItems();
    if (memoGrid) memoGrid->SetList(memos);
    // A duplicate keeps two people at the most, the ones that fit into the record's own blocks;
    // further ones are taken off the end and disposed of.
    while (people->GetNumItems() > 2) {
      CObject* last = people->LastItem();
      people->Remove(last);
      last->Dispose();
    }
    if (peoplePane) peoplePane->ChangedListSize();
  }
  if (name) name->RCode(loadedCode);
  // An empty loaded code marks a name that is not stored yet. It makes SelectTransactions list
  // nothing, keeps SaveRecord from renaming transactions, and lets the code checks compare what is
  // typed with the other names.
  if (mode != kExistingMode) loadedCode[0] = 0;
  // Has to come before SelectTransactions, which reads the code and the invoices-only box from the
  // form.
  FillFields();
  SelectTransactions();
  CRForm::Before(data);
  SetItemEnable(kCode, !readOnly && !gLockPrimaryKeyCodes);
  ShowTab(tab);
  PopulatePersonFields(people->GetNumItems() > 0 ? 1 : 0);
  // Pane rows count from 0 while people count from 1, so person 1 is row 0.
  if (peoplePane && people->GetNumItems() > 0) peoplePane->SetSelect(0, false, true);
  // A stored name opens on the field last used on this tab, or on the name if there is none. A new
  // or duplicated name opens on the code, which is needed before anything else can be saved.
  GoToField(mode == kExistingMode && lastField[tab] ? lastField[tab] : mode == kExistingMode ? kName : kCode);
  ValidityCheck();
}

// Moves the record into the form items; StoreFields is its counterpart and reverses each
// conversion made here, so the two must be changed together.
void CNameForm::FillFields() {
  CName* name = Name();
  if (!name) return;
  Str255 text;
  name->RCode(text);
  SetTextString(kCode, text);
  name->RName(text);
  SetTextString(kName, text);
  for (int16_t n = 1; n <= 5; ++n) {
    name->RAddress(n, text);
    SetTextString(n == 5 ? kAddressCountry : int16_t(kAddress1 + n - 1), text);
    name->RDelivery(n, text);
    SetTextString(n == 5 ? kDeliveryCountry : int16_t(kDelivery1 + n - 1), text);
  }
  for (const TextBinding& binding : kTexts) {
    name->Fetch(binding.field, text);
    SetTextString(binding.item, text);
  }
  for (int16_t n = 1; n <= 4; ++n) {
    name->RCategory(n, text);
    SetTextString(int16_t(kCategory1 + 2 * (n - 1)), text);
  }
  for (int16_t n = 1; n <= 8; ++n) {
    name->RUser(n, text);
    SetTextString(int16_t(kCustom1 + 2 * (n - 1)), text);
  }
  char comment[1024];
  int16_t length = 0;
  name->RLongComment(comment, &length, sizeof comment);
  // The length is raised to 0 if it comes back negative; cast to size_t as it is, it would become
  // a huge count.
  SetFieldString(kComment, std::string(comment, size_t(std::max<int16_t>(length, 0))));
  Str255 salesperson;
  name->GetText(kSalespersonField, salesperson);
  SetTextString(kSalesperson, salesperson);
  SetCheck(kTemplate, name->RKind() == CName::kSundryMaster);
  // The template choice is offered for a new name only; for a stored name the box just shows the
  // state.
  SetItemEnable(kTemplate, mode == kNewRecordMode && !readOnly);
  const int16_t colour = name->RColour();
  // Colour n sits at menu item n + 2, so colour 3 selects item 5, and no colour selects item 1.
  // StoreFields subtracts the 2 again and reads items 1 and 2 as no colour.
  SelectMenuItem(kColour, colour > 0 ? int16_t(colour + 2) : 1);
  // The customer type is a level: 2 ticks both Debtor and Customer, 1 ticks Customer alone, 0
  // neither. The supplier type works the same way.
  SetCheck(kDebtor, name->RCustType() == 2);
  SetCheck(kCustomer, name->RCustType() >= 1);
  SetCheck(kCreditor, name->RSuppType() == 2);
  SetCheck(kSupplier, name->RSuppType() >= 1);
  SetCheck(kHold, name->RHold());
  SetCheck(kOrderNumber, name->TestFlags(1));
  SetFloat(kDiscount, name->RDiscount());
  SetFloat(kCreditLimit, name->RCreditLimit());
  SetFloat(kSplitPercent, name->RSplitPercent());
  // Terms: minus the days is a day of the month.
  const int16_t debtorTerms = name->RDebtorTerms(), creditorTerms = name->RCreditorTerms();
  // A stored -20 selects item 1 and shows 20 as the day of the month; a stored 30 selects item 2
  // and shows 30 days following. Zero counts as days following.
  SelectMenuItem(kDebtorTermsMenu, debtorTerms < 0 ? 1 : 2);
  SetLong(kDebtorTerms, std::abs(debtorTerms));
  SelectMenuItem(kCreditorTermsMenu, creditorTerms < 0 ? 1 : 2);
  SetLong(kCreditorTerms, std::abs(creditorTerms));
  const int16_t custPrompt = name->RPromptReceiptTerms(), suppPrompt = name->RPromptPaymentTerms();
  // Positive is item 3 (days following), negative is item 2 (day of month) and 0 is item 1 (no
  // prompt terms).
  SelectMenuItem(kCustPromptMenu, custPrompt > 0 ? 3 : custPrompt < 0 ? 2 : 1);
  // Without prompt terms the ordinary terms are shown as a starting value. They are not saved from
  // here, because StoreFields writes 0 as long as the menu stands at item 1.
  SetLong(kCustPromptTerms, custPrompt ? std::abs(custPrompt) : std::abs(debtorTerms));
  SelectMenuItem(kSuppPromptMenu, suppPrompt > 0 ? 3 : suppPrompt < 0 ? 2 : 1);
  SetLong(kSuppPromptTerms, suppPrompt ? std::abs(suppPrompt) : std::abs(creditorTerms));
  SetFloat(kCustPromptDiscount, name->RPromptReceiptDiscount());
  SetFloat(kSuppPromptDiscount, name->RPromptPaymentDiscount());
  SelectMenuItem(kPaymentMethod, name->GetShort(CName::kPaymentMethod) > 0
                                     ? int16_t(name->GetShort(CName::kPaymentMethod) + 2) : 1);
  SelectMenuItem(kReceiptMethod, name->GetShort(CName::kReceiptMethod) > 0
                                     ? int16_t(name->GetShort(CName::kReceiptMethod) + 2) : 1);
  Str255 letter;
  name->RPriceCode(letter);
  // The byte after the length is the price letter, so "C" selects item 3; an empty code selects
  // item 1, the same as "A".
  SelectMenuItem(kProductPricing, letter[0] ? int16_t(letter[1] - 'A' + 1) : 1);
  // Balances.
  const std::pair<int16_t, double> balances[] = {
      {kD90Plus, name->RDBal90()}, {kD60Plus, name->RDBal60()},    {kD30Plus, name->RDBal30()},
      {kDCurrent, name->RDCurrent()}, {kDBalance, name->RDTotalBal()}, {kCCurrent, name->RCCurrent()}};
  Str15 currency;
  name->RCurrency(currency);
  for (const auto& [item, amount] : balances) SetFieldString(item, FormatCurrency(amount, currency, 1));
  const tDate lastSale = name->RDateOfLastSale();
  SetItemVisibility(kDateOfLastSale, lastSale != 0);
  if (lastSale) SetDate(kDateOfLastSale, int32_t(lastSale));
  // Currency and its control accounts.
  CopyPStringLL(currency, storedCurrency, int16_t(sizeof storedCurrency));
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) SetCurrencyPopup(*popup, currency);
  // The account menus depend on the currency and are rebuilt here, so this must come before the
  // name's own accounts are selected in them.
  BuildARAPMenus(currency);
  Str255 account;
  name->RAccRec(account);
  if (account[0]) SelectMenuItemStr(kRecAccount, PToStd(account));
  name->RAccPay(account);
  if (account[0]) SelectMenuItemStr(kPayAccount, PToStd(account));
  // A new name, or one whose account is missing, takes the first control account of its
  // currency: a name saved without one could never be posted to.
  for (int16_t item : {kRecAccount, kPayAccount})
    if (SelectedMenuItemStr(item).empty()) SelectMenuItem(item, 1);
  Str255 taxCode;
  name->RTaxCode(taxCode);
  // Item 1 stands for no tax code, so the search starts at 2. Matching the code together with its
  // tab keeps a code "S" from picking an item that starts with "ST".
  int16_t taxItem = 1;
  if (taxCode[0])
    if (MFormPopup* popup = GetPopup(kTaxCode))
      for (int16_t n = 2; n <= popup->MenuItemCount(); ++n)
        if (popup->MenuItemText(n).rfind(PToStd(taxCode) + "\t", 0) == 0) taxItem = n;
  SelectMenuItem(kTaxCode, taxItem);
  // Runs after the type boxes are set, because the rules are worked out from the boxes and not
  // from the record.
  ApplyTypeRules();
  // A name with a balance cannot turn into a template.
  if (mode != kNewRecordMode) {
    bool anyBalance = false;
    for (const auto& [item, amount] : balances) anyBalance = anyBalance || !NearZero(amount);
    if (anyBalance) DisableItem(kTemplate);
  }
  ShowTermsLabels();
  SplitEnabling();
  ShowTaxRate();
}

// Works out which type boxes may be changed. A new name is free on both sides; for another one a
// ticked side is free only while CanRemoveName allows it, and locked codes freeze whatever is
// ticked.
void CNameForm::ApplyTypeRules() {
  CName* name = Name();
  const bool writable = !readOnly && !gLockPrimaryKeyCodes;
  if (mode == kNewRecordMode || !name) {
    debtorFree = creditorFree = !readOnly;
  } else {
    debtorFree = writable && (!IsSet(kDebtor) || CanRemoveName(*name, 'D'));
    creditorFree = writable && (!IsSet(kCreditor) || CanRemoveName(*name, 'C'));
  }
  // A side that is not free may only gain: its boxes are fixed while ticked.
  SetItemEnable(kDebtor, debtorFree || !IsSet(kDebtor));
  SetItemEnable(kCustomer, debtorFree || !IsSet(kCustomer));
  SetItemEnable(kCreditor, creditorFree || !IsSet(kCreditor));
  SetItemEnable(kSupplier, creditorFree || !IsSet(kSupplier));
  // Other clears both sides at once, so it is offered only when both may be given up.
  SetItemEnable(kOther, debtorFree && creditorFree);
  SetCheck(kOther, !IsSet(kCustomer) && !IsSet(kSupplier) && !IsSet(kDebtor) && !IsSet(kCreditor));
}

// Keeps the boxes consistent after a click. Debtor implies Customer and Creditor implies Supplier,
// so ticking the stronger box ticks the weaker one, and clearing the weaker one clears the
// stronger one.
void CNameForm::TypeBoxHit(int16_t item) {
  const bool on = IsSet(item);
  switch (item) {
    case kDebtor: if (on) SetCheck(kCustomer, true); break;
    case kCustomer: if (!on) SetCheck(kDebtor, false); break;
    case kCreditor: if (on) SetCheck(kSupplier, true); break;
    case kSupplier: if (!on) SetCheck(kCreditor, false); break;
    case kOther:
      if (on)
        for (int16_t box : {kCustomer, kDebtor, kSupplier, kCreditor}) SetCheck(box, false);
      break;
    default: break;
  }
  // Other is worked out from the four boxes, so unticking it while none of them is set ticks it
  // again.
  SetCheck(kOther, !IsSet(kCustomer) && !IsSet(kSupplier) && !IsSet(kDebtor) && !IsSet(kCreditor));
  // The type decides which terms and account items can be used, so the tab's enabling is run
  // again.
  ShowTab(tab);
}

// Turns the typed code into the stem of a template code, or unticks the box if that cannot be
// done. While the box is ticked the code item stays disabled; clearing it makes the code editable
// again.
void CNameForm::TemplateHit() {
  if (!IsSet(kTemplate)) {
    SetItemEnable(kCode, !readOnly && !gLockPrimaryKeyCodes);
    return;
  }
  // Digits are taken off the end: "ABC01" becomes "ABC", while "123" leaves nothing and is
  // refused.
  std::string code = GetFieldString(kCode);
  while (!code.empty() && code.back() >= '0' && code.back() <= '9') code.pop_back();
  if (code.empty()) {
    SetCheck(kTemplate, false);
    SimpleAlert("Bad template code", "The code for a template record must be short and must not contain digits.");
    return;
  }
  const int padding = std::max<int>(DocSettings().nameCodeLength, 5);
  // The stem must be at least two characters shorter than the code length. With a length of 5,
  // "ABC" passes (3 + 1 < 5) and "ABCD" is refused (4 + 1 = 5).
  if (int(code.size()) + 1 >= padding) {
    SetCheck(kTemplate, false);
    StdAlert(3, 210);
    return;
  }
  SetFieldString(kCode, code);
  DisableItem(kCode);
}

// Refills both account menus for a currency. The result is false if the name is a debtor without a
// receivable account to choose, or a creditor without a payable one; the side a name does not use
// may stay empty.
bool CNameForm::BuildARAPMenus(ConstStringPtr currency) {
  auto* receivables = dynamic_cast<CPopup*>(GetPane(kRecAccount));
  auto* payables = dynamic_cast<CPopup*>(GetPane(kPayAccount));
  if (!receivables || !payables) return false;
  // The chosen accounts are noted by title before the menus are emptied, since item numbers can
  // mean something else after the rebuild.
  const std::string recTitle = SelectedMenuItemStr(kRecAccount), payTitle = SelectedMenuItemStr(kPayAccount);
  receivables->PDelAllItems();
  payables->PDelAllItems();
  Build_ARAP_Menus(currency, receivables, payables);
  if (!recTitle.empty()) SelectMenuItemStr(kRecAccount, recTitle);
  if (!payTitle.empty()) SelectMenuItemStr(kPayAccount, payTitle);
  if (IsSet(kDebtor) && receivables->PCountMItems() == 0) return false;
  if (IsSet(kCreditor) && payables->PCountMItems() == 0) return false;
  return true;
}

// Accepts or takes back a new currency. storedCurrency changes only on success, so it is the value
// to return to after a refusal.
void CNameForm::CurrencyHit() {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency));
  CName* name = Name();
  if (!popup || !name) return;
  Str15 chosen;
  GetCurrencyPopup(*popup, chosen);
  if (MatchPStrings(chosen, storedCurrency) == 0) return;
  // A name being entered for the first time has no amounts in the old currency, so the database is
  // not asked.
  if (mode != kNewRecordMode && !CanChangeCurrency(*name)) {
    SimpleAlert("Can't change currency: There are already transactions lodged",
                "Create a new Name record to set a different currency");
    SetCurrencyPopup(*popup, storedCurrency);
    return;
  }
  // Noted before the trial rebuild, which replaces the menus with the accounts of the chosen
  // currency.
  const std::string recTitle = SelectedMenuItemStr(kRecAccount), payTitle = SelectedMenuItemStr(kPayAccount);
  if (BuildARAPMenus(chosen)) {
    // The old accounts belong to the old currency, so the first account of the new one is taken on
    // each side.
    SelectMenuItem(kRecAccount, 1);
    SelectMenuItem(kPayAccount, 1);
    CopyPStringLL(chosen, storedCurrency, int16_t(sizeof storedCurrency));
    return;
  }
  SimpleAlert("Control accounts missing",
              "To use a currency here you must have at least one Accounts Receivable and one Accounts Payable "
              "control account for the currency");
  // Puts everything back: first the menus of the old currency, then the currency itself, then the
  // accounts that were chosen in those menus.
  BuildARAPMenus(storedCurrency);
  SetCurrencyPopup(*popup, storedCurrency);
  if (!recTitle.empty()) SelectMenuItemStr(kRecAccount, recTitle);
  if (!payTitle.empty()) SelectMenuItemStr(kPayAccount, payTitle);
}

void CNameForm::ShowTermsLabels() {
  SetFieldString(kDebtorTermsText, SelectedMenuItem(kDebtorTermsMenu) == 2 ? "days following" : "th day of month");
  SetFieldString(kCreditorTermsText,
                 SelectedMenuItem(kCreditorTermsMenu) == 2 ? "days following" : "th day of month");
  auto prompt = [](int16_t item) { return item == 3 ? "days following" : item == 2 ? "th day of month" : ""; };
  SetFieldString(kCustPromptText, prompt(SelectedMenuItem(kCustPromptMenu)));
  SetFieldString(kSuppPromptText, prompt(SelectedMenuItem(kSuppPromptMenu)));
}

void CNameForm::TermsMenuHit(int16_t menu) {
  const bool debtor = menu == kDebtorTermsMenu;
  const int16_t days = debtor ? kDebtorTerms : kCreditorTerms;
  const int16_t promptMenu = debtor ? kCustPromptMenu : kSuppPromptMenu;
  // While no prompt terms are chosen, their days follow the ordinary terms, as they do in
  // FillFields; prompt days the user has set are left alone.
  if (SelectedMenuItem(promptMenu) == 1) SetLong(debtor ? kCustPromptTerms : kSuppPromptTerms, GetLong(days));
  ShowTermsLabels();
  if (IsSet(debtor ? kDebtor : kCreditor)) GoToField(days);
}

void CNameForm::PromptMenuHit(int16_t menu) {
  const bool debtor = menu == kCustPromptMenu;
  // Items 2 and 3 are real prompt terms. They count only if the name is a debtor for the customer
  // menu, or a creditor for the supplier menu.
  const bool on = SelectedMenuItem(menu) >= 2 && IsSet(debtor ? kDebtor : kCreditor);
  // Arrays, not braced lists: a list picked by ?: would be destroyed before the loop runs.
  static constexpr std::array<int16_t, 4> kCust{kCustPromptTerms, kCustPromptText, kCustPromptDiscount,
                                                kCustPromptDiscText};
  static constexpr std::array<int16_t, 4> kSupp{kSuppPromptTerms, kSuppPromptText, kSuppPromptDiscount,
                                                kSuppPromptDiscText};
  for (int16_t item : debtor ? kCust : kSupp)
    SetItemEnable(item, on);
  ShowTermsLabels();
  if (on) GoToField(debtor ? kCustPromptTerms : kSuppPromptTerms);
}

void CNameForm::SplitEnabling() {
  const double percent = GetFloat(kSplitPercent);
  SetItemEnable(kSplitAcct1, !NearZero(percent));
  // The second account takes what the first one leaves: at 40 percent both are enabled, at 100
  // only the first, and at 0 neither.
  SetItemEnable(kSplitAcct2, !NearZero(percent) && !NearZero(percent - 100));
}

void CNameForm::ShowTaxRate() {
  const int16_t item = SelectedMenuItem(kTaxCode);
  if (item <= 1 || !gTaxTab) {
    SetFieldString(kTaxRate, "");
    return;
  }
  Str255 code;
  // The part of the menu text before the tab is the tax code. The rate comes as a fraction and as
  // of today, so 0.15 is shown as "15.00%".
  StdToP(SelectedMenuItemStrTruncated(kTaxCode, "\t"), code);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%%", gTaxTab->GetTaxRate(code, CurrentDate()) * 100);
  SetFieldString(kTaxRate, text);
}

// Shows the number and the sum of the overpayments held for the name, or a blank. The name's
// sequence number leads to them, so the record has to be stored and the selection has to stand on
// it.
void CNameForm::ShowOverpayments() {
  SetFieldString(kOverpayments, "");
  if (!selection || mode != kExistingMode || selection->BeforeSelection() || selection->EndSelection()) return;
  const auto links = PaymentsByInvoice(OverpaymentInvoiceID(selection->SequenceNumber()));
  if (links.empty()) return;
  double sum = 0;
  for (const tPaymentLink& link : links) sum += link.amount;
  SetFieldString(kOverpayments, std::to_string(links.size()) + " overpayments = " +
                                    FormatCurrency(sum, storedCurrency, 1));
}

// Rebuilds the transaction list from the database, and also answers a click on the invoices-only
// box. The old rows are disposed of first because the list owns them.
void CNameForm::SelectTransactions() {
  if (!transRows) return;
  transRows->DisposeItems();
  Str255 code;
  GetTextString(kCode, code, 11);
  if (code[0] && loadedCode[0]) {
    CSelection* trans = CSelection::New(kTransactionFile, "name's transactions");
    // The search uses the loaded code, not the one being typed: the transactions carry the stored
    // code until SaveRecord has renamed them.
    trans->Search(kSearchNew, kTransNameCode, kRelEqual, loadedCode);
    for (int32_t n = 0; n < trans->RecordsInSelection(); ++n) {
      trans->SeekToIndex(n);
      auto* row = new CTransaction;
      row->IRecord(trans);
      row->Read();
      Str255 type;
      row->GetText(kTransType, type);
      const std::string typeText = PToStd(type);
      const bool unpaid = typeText == "DII" || typeText == "CII";
      if (IsSet(kInvoicesOnly) && !unpaid) {
        row->Dispose();
        continue;
      }
      // The row keeps its image; the selection goes with the window's list.
      row->StuffSelection(nullptr);
      transRows->Append(row);
    }
    trans->Dispose();
  }
  if (transPane) transPane->ChangedListSize();
}

// Shows one tab and works out again which items are enabled. Besides tab changes it is called
// after type clicks and, on the contacts tab, after other hits, so it must give the same result
// when the tab stays the same.
void CNameForm::ShowTab(int16_t newTab) {
  if (newTab < 1 || newTab > kTabCount) newTab = kDetailsTab;
  tab = newTab;
  gNameFormTab = tab;
  // Selected only if it differs, since a call that comes from the user's click finds the tab
  // control already there.
  if (SelectedTab(kTabs) != tab) SelectTab(kTabs, tab);
  for (int16_t item = 1; item <= itemCount; ++item) {
    // Items count from 1 and the array from 0. Layer 0 marks an item that belongs to no single
    // tab; its visibility is left alone.
    const uint8_t layer = items[size_t(item - 1)].layer;
    if (layer && item != kMemoGrid) SetItemVisibility(item, layer == tab);
  }
  // The memo grid is kept out of the loop above because showing and hiding it also involves its
  // container and an open cell editor.
  if (memoEd) tab == kContactsTab ? memoEd->Show() : memoEd->Hide();
  // Hidden again after the loop, which shows whatever is on the current tab.
  HideItem(kProductPricing);
  if (tab == kBalancesTab) {
    // The loop has just made the date visible together with its tab, so it is hidden again for a
    // name without a sale.
    SetItemVisibility(kDateOfLastSale, Name() && Name()->RDateOfLastSale() != 0);
    ShowOverpayments();
  }
  if (tab == kTermsTab) ShowTaxRate();
  // A field of a tab not shown is enabled without the form's hand-over of the keyboard,
  // which would take it from a memo cell (no item of the form) to the code field.
  const auto EnableOnTab = [this](int16_t item, bool on) {
    const uint8_t layer = items[size_t(item - 1)].layer;
    CPane* pane = GetPane(item, 0);
    if (on && layer && layer != tab && pane && KindOf(item) == kItemEditText)
      pane->Enable();
    else
      SetItemEnable(item, on);
  };
  const bool debtor = IsSet(kDebtor), customer = IsSet(kCustomer), creditor = IsSet(kCreditor);
  const bool other = IsSet(kOther);
  for (int16_t item : {kDebtorTermsMenu, kDebtorTerms, kDebtorTermsText, kCreditLimit, kRecAccount, kOrderNumber,
                       kCustPromptMenu})
    EnableOnTab(item, debtor && !readOnly);
  for (int16_t item : {kDiscount, kProductPricing}) EnableOnTab(item, customer && !readOnly);
  for (int16_t item : {kCreditorTermsMenu, kCreditorTerms, kCreditorTermsText, kPayAccount, kPaymentMethod,
                       kSuppPromptMenu})
    EnableOnTab(item, creditor && !readOnly);
  for (int16_t item : {kTaxCode, kSalesperson, kHold}) EnableOnTab(item, !other && !readOnly);
  EnableOnTab(kCurrency, MultiCurrencyEnabled() && !readOnly);
  const bool custPrompt = debtor && SelectedMenuItem(kCustPromptMenu) >= 2 && !readOnly;
  for (int16_t item : {kCustPromptTerms, kCustPromptText, kCustPromptDiscount, kCustPromptDiscText})
    EnableOnTab(item, custPrompt);
  const bool suppPrompt = creditor && SelectedMenuItem(kSuppPromptMenu) >= 2 && !readOnly;
  for (int16_t item : {kSuppPromptTerms, kSuppPromptText, kSuppPromptDiscount, kSuppPromptDiscText})
    EnableOnTab(item, suppPrompt);
  // Relies on the items from kReceiptMethod to kCreditCardName having consecutive numbers; an item
  // inserted between them on the form would be enabled and disabled with them.
  for (int16_t item = kReceiptMethod; item <= kCreditCardName; ++item) EnableOnTab(item, !other && !readOnly);
  listPane = tab == kContactsTab ? static_cast<CPane*>(memoGrid) : tab == kBalancesTab ? transPane : nullptr;
  if (tab == kContactsTab) {
    const int32_t count = memos ? memos->GetNumItems() : 0;
    // Adding stops at the memo limit, and printing needs at least one memo. ItemHit calls ShowTab
    // again on this tab so that these buttons follow each addition or deletion.
    SetItemEnable(kAddMemo, !readOnly && count < kMostMemos);
    SetItemEnable(kPrintMemos, count > 0);
    SetItemEnable(kDeletePerson, SelectedPerson() > 0 && !readOnly);
  }
}

// Gives the position, counted from 1, of the first highlighted row: row 2 is person 3. The result
// is 0 if no row is highlighted; without a people pane the person in the fields is taken.
int16_t CNameForm::SelectedPerson() const {
  if (!peoplePane) return shownPerson;
  CSet& highlight = peoplePane->Highlight();
  for (int32_t row = 0; row < highlight.Extent(); ++row)
    if (highlight.Test(row)) return int16_t(row + 1);
  return 0;
}

// Shows one person in the fields and remembers the position in shownPerson, which
// StorePersonFields writes back to. Position 0 means nobody: the fields are emptied and disabled.
void CNameForm::PopulatePersonFields(int16_t position) {
  shownPerson = position;
  const bool on = position >= 1 && !readOnly;
  CRecord* person = nullptr;
  // A position past the end adds blank people until it exists, so the fields have a record to be
  // stored in.
  if (position >= 1) {
    while (people->GetNumItems() < position) people->Append(people->MakeSubRecord());
    person = people->NthRecord(position);
  }
  for (const PersonText& text : kPersonTexts) {
    Str255 value = {0};
    if (person) person->GetText(text.personField, value);
    SetTextString(text.formItem, value);
    SetItemEnable(text.formItem, on);
  }
  const int16_t mask = person ? person->GetShort(CPerson::kRole) : 0;
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kRoles))) {
    // The role menu is built anew for each person because the ticks are part of its items.
    popup->PDelAllItems();
    BuildCheckedContactRolesPopup(popup, mask);
    SelectMenuItem(kRoles, 1);
  }
  SetItemEnable(kRoles, on);
  SetItemEnable(kMailButton, on && !GetFieldString(kEmail).empty());
  SetItemEnable(kDeletePerson, position >= 1 && !readOnly);
}

// Copies the text fields into the person they show. It runs after each change in one of these
// fields and once more before a save. Roles are not handled here, since ItemHit writes them
// directly into the person.
void CNameForm::StorePersonFields() {
  if (shownPerson < 1 || readOnly) return;
  while (people->GetNumItems() < shownPerson) people->Append(people->MakeSubRecord());
  CRecord* person = people->NthRecord(shownPerson);
  if (!person) return;
  for (const PersonText& text : kPersonTexts)
    person->SetText(text.personField, CutText(GetFieldString(text.formItem), size_t(text.most)));
  // Set without comparing old and new text, so a save made while a person is shown writes the
  // children again.
  peopleChanged = true;
  if (peoplePane) peoplePane->Refresh();
}

void CNameForm::AddPerson() {
  if (readOnly) return;
  people->Append(people->MakeSubRecord());
  peopleChanged = true;
  changed = 1;
  if (peoplePane) {
    // The pane must know the new number of rows before the last row can be selected.
    peoplePane->ChangedListSize();
    peoplePane->SetSelect(people->GetNumItems() - 1, false, true);
  }
  PopulatePersonFields(int16_t(people->GetNumItems()));
  GoToField(kContact);
}

// Deletes the selected person, or the one in the fields if no row is selected, and moves on to a
// neighbour. The removal reaches the database when the name is saved.
void CNameForm::DeletePerson() {
  const int16_t position = SelectedPerson() ? SelectedPerson() : shownPerson;
  CRecord* person = people->NthRecord(position);
  if (!person || readOnly) return;
  Str255 contact;
  person->GetText(CPerson::kContact, contact);
  // A person without a contact name is deleted without asking, which lets the user drop a blank
  // row quickly.
  if (contact[0] && !YesNoAlert("", "Really Delete contact person?")) return;
  // Taken out of the list first, so that the list does not keep a pointer to a disposed record.
  people->Remove(person);
  person->Dispose();
  peopleChanged = true;
  changed = 1;
  if (peoplePane) peoplePane->ChangedListSize();
  // The same position is used again, limited to the new count: deleting person 2 of 3 shows the
  // former third one, deleting person 3 shows person 2, and deleting the last one left gives 0.
  const int16_t next = people->GetNumItems() == 0 ? 0 : std::min<int16_t>(position, int16_t(people->GetNumItems()));
  if (peoplePane && next) peoplePane->SetSelect(next - 1, false, true);
  PopulatePersonFields(next);
}

// Clears the recall dates that have come due, today included, and leaves later ones. The flag is
// set only if a memo really changed, so nothing is written otherwise.
void CNameForm::ClearRecalls() {
  const tDate today = CurrentDate();
  for (int32_t n = 1; n <= memos->GetNumItems(); ++n) {
    CRecord* memo = memos->NthRecord(n);
    const tDate recall = memo ? memo->GetDate(kNameMemoRecall) : 0;
    if (recall != 0 && recall <= today) {
      memo->SetDate(kNameMemoRecall, 0);
      memosChanged = 1;
    }
  }
  if (memoGrid) memoGrid->Refresh();
}

void CNameForm::CopyAddress(bool ask) {
  // With ask set, nothing is copied unless the first button, "Copy address", was chosen.
  if (ask && _SimpleAlert("", "Really copy mailing address to delivery address?", 3, nullptr, "Copy address",
                          "Don't copy", nullptr, 0) != 1)
    return;
  for (int16_t n = 0; n < 4; ++n) SetFieldString(int16_t(kDelivery1 + n), GetFieldString(int16_t(kAddress1 + n)));
  SetFieldString(kDeliveryCountry, GetFieldString(kAddressCountry));
  SetFieldString(kDeliveryState, GetFieldString(kState));
  SetFieldString(kDeliveryPostcode, GetFieldString(kPostCode));
  changed = 1;
}

// Reacts to a change or click in an item. OK, the record arrows and the tabs return early, so they
// neither mark the record as changed nor run the closing checks; the remaining items end with the
// type rules and the validity check.
void CNameForm::ItemHit(int16_t item) {
  CRForm::ItemHit(item);
  switch (item) {
    case kOK:
      // Before gives this code to the next new name, so it has to be noted before the record is
      // saved and the window goes.
      GetTextString(kCode, gNewestName, 11);
      OKRecord();
      return;
    case kPrevious:
    case kNext:
      // Moving on forgets the noted code, so a new name reached this way does not start with it.
      if (item == kNext) gNewestName[0] = 0;
      lastField[tab] = FindActiveItemID();
      item == kNext ? NextRecord() : PreviousRecord();
      return;
    case kTabs: {
      // Read before ShowTab changes the tab, so the field is remembered for the tab being left.
      // Code, name and colour are not remembered; an earlier remembered field of that tab stays in
      // force.
      const int16_t leaving = FindActiveItemID();
      if (leaving != kCode && leaving != kName && leaving != kColour) lastField[tab] = leaving;
      ShowTab(int16_t(SelectedTab(kTabs)));
      if (lastField[tab]) GoToField(lastField[tab]);
      return;
    }
    default: break;
  }
  // Selecting a row in the people or transaction list is no edit and must not lead to a save.
  if (item != kPeople && item != kTransactions) changed = 1;
  switch (item) {
    case kCustomer:
    case kDebtor:
    case kSupplier:
    case kCreditor:
    case kOther: TypeBoxHit(item); break;
    case kTemplate: TemplateHit(); break;
    case kCurrency: CurrencyHit(); break;
    case kDebtorTermsMenu:
    case kCreditorTermsMenu: TermsMenuHit(item); break;
    case kCustPromptMenu:
    case kSuppPromptMenu: PromptMenuHit(item); break;
    case kSplitPercent: SplitEnabling(); break;
    case kTaxCode: ShowTaxRate(); break;
    case kNote: DoCommand(kNoteCommand); break;
    case kCopyAddress: CopyAddress(true); break;
    case kInvoicesOnly: SelectTransactions(); break;
    case kAddPerson: AddPerson(); break;
    case kDeletePerson: DeletePerson(); break;
    case kPeople: {
      const int16_t chosen = SelectedPerson();
      // Filled again only for a different person, so a second click on the same row does not
      // disturb the fields.
      if (chosen != shownPerson) PopulatePersonFields(chosen);
      break;
    }
    case kRoles: {
      const int16_t chosen = SelectedMenuItem(kRoles);
      CRecord* person = people->NthRecord(shownPerson);
      if (chosen >= 3 && person) {
        // Role items start at 3 and each toggles one bit: item 5 toggles 1 << 2 = 4, so a mask of
        // 5 becomes 1 and a mask of 1 becomes 5.
        const int16_t mask = int16_t(person->GetShort(CPerson::kRole) ^ (1 << (chosen - 3)));
        person->SetShort(CPerson::kRole, mask);
        peopleChanged = true;
      }
      // Rebuilds the role menu so that its ticks match the new mask; the menu also returns to its
      // first item.
      PopulatePersonFields(shownPerson);
      break;
    }
    case kAddMemo:
    case kDeleteMemo:
      if (memoGrid) memoGrid->DoCommand(item == kAddMemo ? kNewCommand : kDeleteCommand);
      memosChanged = 1;
      break;
    case kPrintMemos: if (memoGrid) memoGrid->DoCommand(9); break;
    case kClearRecalls: ClearRecalls(); break;
    default:
      // Person fields are stored as they are typed, so selecting another person afterwards loses
      // nothing.
      for (const PersonText& text : kPersonTexts)
        if (item == text.formItem) {
          StorePersonFields();
          if (item == kEmail) SetItemEnable(kMailButton, !GetFieldString(kEmail).empty());
        }
      if (item == kCode && mode == kNewRecordMode) SelectTransactions();
      // Completion while typing: validation lists, account codes, e-mail addresses.
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) {
        if (item == kSplitAcct1 || item == kSplitAcct2) AutoFillAcctOrAccDept(field, 0);
        if (item == kEmail) AutoFillEmail(field);
        for (int16_t validated : kValidatedFields)
          if (item == validated && item != kSalesperson) AutoFillCustom(field);
      }
      break;
  }
  // Brings the memo and person buttons up to date with lists that may just have changed.
  if (tab == kContactsTab) ShowTab(tab);
  ApplyTypeRules();
  ValidityCheck();
}

// Checks a newly typed code when the user leaves the field. Only a code another name uses gives
// false; the remarks on head offices and branches are tips and do not hold the user back.
bool CNameForm::CheckCodeTips() {
  Str255 code;
  GetTextString(kCode, code, 11);
  const std::string text = PToStd(code);
  const uint32_t own = mode == kExistingMode && selection ? selection->SequenceNumber() : 0;
  // A code equal to the loaded one is accepted without a search, as it is the name's own.
  if (!text.empty() && MatchPStrings(code, loadedCode) != 0 && CodeTakenByOther(code, own)) {
    SimpleAlert("", ("The code \u201c" + text + "\u201d is already used. Please type a different code.").c_str());
    return false;
  }
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return true;
  // A single dot at the end, as in "ACME.", makes a head office. In "ACME.NORTH" the text up to
  // the first dot, "ACME.", is the head office the branch belongs to.
  if (dot + 1 == text.size()) {
    ShowCoachTip(kCode, "'" + text + "' will be considered a Head Office code. Branch codes should begin with '" +
                            text + "'. If this is not what you want, do not use '.' in the code");
    return true;
  }
  const std::string head = text.substr(0, dot + 1);
  Str255 headCode;
  StdToP(head, headCode);
  if (NameExists(headCode))
    ShowCoachTip(kCode, "'" + text + "' will be considered a branch office of '" + head +
                            "'. If this is not what you want, do not use '.' in the code");
  else
    ShowCoachTip(kCode, "'" + text + "' will be considered a branch office of '" + head + "', but " + head +
                            " does not exist. If you don't intend to set up branch offices, do not use '.' in codes");
  return true;
}

// Returning false keeps the user in the field. The checks here apply only to a field that was
// changed, so an old value that breaks a rule made later does not trap the user who merely passes
// through.
bool CNameForm::ExitTextField(int16_t item) {
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  if (item == kCode && field && field->IsChanged() && !CheckCodeTips()) return false;
  for (int16_t validated : kValidatedFields)
    if (item == validated && field && field->IsChanged() && !CustomValidate(field, false)) return false;
  if ((item == kSplitAcct1 || item == kSplitAcct2) && field && field->IsChanged() &&
      !GetFieldString(item).empty() && !CheckAccount(field, 0, 1, 0))
    return false;
  if (item == kBankAccountNumber && field && field->IsChanged()) {
    Str255 number;
    GetTextString(kBankAccountNumber, number, 23);
    Str15 currency;
    if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) GetCurrencyPopup(*popup, currency);
    // The national format is applied only if the name has no currency code; accounts in a named
    // currency are accepted as typed.
    if (number[0] && currency[0] == 0) {
      const tConform rule = CountryBankAcctIn(DocSettings().country);
      if (!FormatBankAccountStr(number, rule, nullptr)) {
        ShowCoachTip(kBankAccountNumber,
                     "The bank account number needs to be in the format shown (the hyphens are required)");
        return false;
      }
      // The formatting call works on the buffer itself, so the item is set to the arranged number.
      SetTextString(kBankAccountNumber, number);
    }
  }
  return CRForm::ExitTextField(item);
}

void CNameForm::DoCommand(int32_t command) {
  // On the contacts tab these commands act on the memos. Without this branch, New and Delete would
  // reach the base form instead of the grid.
  if (tab == kContactsTab && (command == kNewCommand || command == kDeleteCommand || command == 8 || command == 9)) {
    if (CPane* grid = memoGrid) {
      grid->DoCommand(command);
      // Commands 8 and 9 are passed on without marking the memos as changed, so they do not cause
      // a write.
      if (command != 8 && command != 9) memosChanged = 1;
      return;
    }
  }
  CRForm::DoCommand(command);
}

// Sets the valid flag and the buttons after each change: the code must be filled in and not used
// by another name. It stays silent, since it runs while the user types; the alert comes from
// CheckCodeTips.
void CNameForm::ValidityCheck() {
  Str255 code;
  GetTextString(kCode, code, 11);
  valid = code[0] != 0;
  const uint32_t own = mode == kExistingMode && selection ? selection->SequenceNumber() : 0;
  if (valid && MatchPStrings(code, loadedCode) != 0 && CodeTakenByOther(code, own)) valid = 0;
  SetItemEnable(kOK, valid != 0);
  // A name made from a choice list is entered alone, so neither arrow is offered and OK stays the
  // default button.
  const bool more = moreRecords && !gOTFName;
  SetItemEnable(kNext, valid && more);
  SetItemEnable(kPrevious, valid && mode == kExistingMode && !gOTFName && selection &&
                               !selection->IsFirstRecord());
  ChangeDefaultButton(more ? kNext : kOK);
}

bool CNameForm::Close(bool quitting) {
  // A read-only window has nothing to save, so closing it must not lead to a question or a write.
  if (readOnly) changed = 0;
  // A new name with neither code nor name holds nothing to save or to refuse.
  if (mode == kNewRecordMode && GetFieldString(kCode).empty() && GetFieldString(kName).empty()) {
    changed = 0;
    valid = 1;
  }
  return CRForm::Close(quitting);
}

// Tells whether this window shows the given account, tax rate or name code. The items are asked,
// not the record, so a choice that is not saved yet counts too.
bool CNameForm::CodeUsedInRecord(int16_t table, ConstStringPtr code) {
  if (readOnly || !code) return false;
  const std::string text = PToStd(code);
  switch (table) {
    case kAccountFile: return text == SelectedMenuItemStr(kRecAccount) || text == SelectedMenuItemStr(kPayAccount);
    case kTaxRateFile:
      return SelectedMenuItem(kTaxCode) > 1 && text == SelectedMenuItemStrTruncated(kTaxCode, "\t");
    case kNameFile: return text == GetFieldString(kCode);
    default: return false;
  }
}

// Moves the items into the record image without writing it. The caller must have checked that
// there is a record, and the checks in After come first so that a refused save leaves the image
// alone.
void CNameForm::StoreFields() {
  CName* name = Name();
  Str255 text;
  GetTextString(kCode, text, 11);
  name->WCode(text);
  Str15 currency = {0};
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) GetCurrencyPopup(*popup, currency);
  name->WCurrency(currency);
  const int16_t colourItem = SelectedMenuItem(kColour);
  name->WColour(colourItem > 2 ? int16_t(colourItem - 2) : 0);
  name->WSplitPercent(GetFloat(kSplitPercent));
  GetTextString(kName, text, 255);
  name->WName(text);
  for (int16_t n = 1; n <= 5; ++n) {
    GetTextString(n == 5 ? kAddressCountry : int16_t(kAddress1 + n - 1), text, 59);
    name->WAddress(n, text);
    GetTextString(n == 5 ? kDeliveryCountry : int16_t(kDelivery1 + n - 1), text, 59);
    name->WDelivery(n, text);
  }
  for (const TextBinding& binding : kTexts) {
    // The buffer's length is one byte, so a field that can hold more is still read up to 255
    // bytes.
    GetTextString(binding.item, text, uint8_t(std::min<int16_t>(FieldTextLimit(kNameFile, binding.field), 255)));
    name->Stash(binding.field, text);
  }
  for (int16_t n = 1; n <= 4; ++n) {
    GetTextString(int16_t(kCategory1 + 2 * (n - 1)), text, 15);
    name->WCategory(n, text);
  }
  for (int16_t n = 1; n <= 8; ++n) {
    GetTextString(int16_t(kCustom1 + 2 * (n - 1)), text, n <= 2 ? 255 : 15);
    name->WUser(n, text);
  }
  const std::string comment = CutText(GetFieldString(kComment), 1020);
  name->WLongComment(comment.data(), int16_t(comment.size()));
  GetTextString(kSalesperson, text, 5);
  name->SetText(kSalespersonField, text);
  const int16_t price = SelectedMenuItem(kProductPricing);
  // Items 1 to 6 become 'A' to 'F'. The clamp turns a missing selection (0) into 'A' instead of a
  // character before it.
  name->WPriceCode(static_cast<unsigned char>('A' + std::clamp<int16_t>(price, 1, 6) - 1));
  const int16_t payment = SelectedMenuItem(kPaymentMethod), receipt = SelectedMenuItem(kReceiptMethod);
  name->SetShort(CName::kPaymentMethod, payment > 2 ? int16_t(payment - 2) : 0);
  name->SetShort(CName::kReceiptMethod, receipt > 2 ? int16_t(receipt - 2) : 0);
  // The stronger box is asked first: Debtor stores 2 whatever Customer says, Customer alone stores
  // 1, and with neither the type is 0.
  name->WCustType(IsSet(kDebtor) ? 2 : IsSet(kCustomer) ? 1 : 0);
  name->WSuppType(IsSet(kCreditor) ? 2 : IsSet(kSupplier) ? 1 : 0);
  name->WHold(IsSet(kHold));
  name->SetFlags(1, IsSet(kOrderNumber) ? 1 : 0);
  name->WKind(IsSet(kTemplate) ? CName::kSundryMaster : CName::kOrdinary);
  name->WDiscount(GetFloat(kDiscount));
  name->WCreditLimit(GetFloat(kCreditLimit));
  auto terms = [this](int16_t menu, int16_t days) {
    // The clamp keeps the days within int16_t, so the negation below cannot overflow: 20 at day of
    // month is stored as -20, and 40000 would be stored as 32767 or its negative.
    const int16_t value = int16_t(std::clamp<int32_t>(GetLong(days), 0, 32767));
    return SelectedMenuItem(menu) == 2 ? value : int16_t(-value);
  };
  name->WDebtorTerms(terms(kDebtorTermsMenu, kDebtorTerms));
  name->WCreditorTerms(terms(kCreditorTermsMenu, kCreditorTerms));
  auto prompt = [this](int16_t menu, int16_t days) {
    const int16_t value = int16_t(std::clamp<int32_t>(GetLong(days), 0, 32767));
    const int16_t item = SelectedMenuItem(menu);
    // Menu item 1 stores 0 whatever the days item shows, since it may be showing the ordinary
    // terms as a suggestion.
    return item == 3 ? value : item == 2 ? int16_t(-value) : int16_t(0);
  };
  name->WPromptReceiptTerms(prompt(kCustPromptMenu, kCustPromptTerms));
  name->WPromptPaymentTerms(prompt(kSuppPromptMenu, kSuppPromptTerms));
  name->WPromptReceiptDiscount(float(GetFloat(kCustPromptDiscount)));
  name->WPromptPaymentDiscount(float(GetFloat(kSuppPromptDiscount)));
  Str255 taxCode = {0};
  // Item 1 is no tax code and leaves the text empty; for other items the part before the tab is
  // stored.
  if (SelectedMenuItem(kTaxCode) > 1) StdToP(SelectedMenuItemStrTruncated(kTaxCode, "\t"), taxCode);
  name->WTaxCode(taxCode);
  Str255 account = {0};
  StdToP(SelectedMenuItemStr(kRecAccount), account);
  name->WAccRec(account);
  StdToP(SelectedMenuItemStr(kPayAccount), account);
  name->WAccPay(account);
}

// Writes name, memos, people, new notes and renamed transactions as one operation: either
// everything is committed or everything is taken back and the window keeps what was typed.
// StoreFields must have filled the record before.
bool CNameForm::SaveRecord() {
  CName* name = Name();
  const bool added = name->IsNew();
  Str255 newCode;
  name->RCode(newCode);
  // Only a stored name whose code differs from the loaded one is renamed; new names and duplicates
  // have an empty loaded code and no transactions to convert.
  const bool renamed = mode == kExistingMode && loadedCode[0] && MatchPStrings(newCode, loadedCode) != 0;
  saveFailure.clear();
  // The record image as typed, to put back when the save is taken back.
  auto* typed = static_cast<CName*>(name->Copy());
  StAbortableTransaction operation(added ? kNewNameKind : kChangedNameKind);
  // The first two people live in the record's blocks; a child that moved into one makes
  // every child be written again.
  const int32_t childrenBefore = people->GetNumItems();
  CRecord* first = people->NthRecord(1);
  CRecord* second = people->NthRecord(2);
  try {
    PersonIntoBlock(*name, first, kBlocks[0]);
    PersonIntoBlock(*name, second, kBlocks[1]);
    // A person that came from the Contacts children has a selection and is not new. If one now
    // stands in the first two places its child record must go, or it would appear twice on the
    // next load.
    const bool movedChild = (first && first->Selection() && !first->IsNew()) ||
                            (second && second->Selection() && !second->IsNew());
    name->Write();
    // Read after Write, because a new name gets its sequence number by being written and the
    // children are stored under it.
    const uint32_t sequence = selection->SequenceNumber();
    if (memosChanged || (added && memos->GetNumItems() > 0)) memos->WriteSubRecords(sequence);
    // The count covers people beyond the two blocks even if nobody was edited; with two people or
    // fewer and no change the Contacts children are left untouched.
    if (peopleChanged || movedChild || childrenBefore > 2) {
      // The list less its first two is what the Contacts children must be.
      if (second) people->Remove(second);
      if (first) people->Remove(first);
      people->WriteSubRecords(sequence);
      // Put back in reverse order so that the first person ends up in front again.
      if (second) people->Prepend(second);
      if (first) people->Prepend(first);
    }
    if (stickyNote && gRecordFormHooks.holdsNewNotes && gRecordFormHooks.writeNewNotes &&
        gRecordFormHooks.holdsNewNotes(this))
      gRecordFormHooks.writeNewNotes(this, kNameFile, sequence);
    // The transactions follow the new code within the same operation. If that fails, the throw
    // skips the commit, so the name does not keep a code its transactions lack.
    if (renamed && !ConvertTransNames(loadedCode, newCode, &saveFailure)) {
      if (saveFailure.empty()) saveFailure = "The name's transactions could not take the new code.";
      throw RecordNotWritten();
    }
    operation.Commit();
  } catch (const DieException& e) {
    // A reason noted earlier is more precise than the exception's text and is kept.
    if (saveFailure.empty()) saveFailure = e.what();
    operation.Abort();
    // The window keeps what was typed: the record as before the save, new again when it
    // was new, and the people in their places.
    std::memcpy(name->ImageBuffer(), typed->ImageView(), size_t(name->ImageSize()));
    if (added) name->NewKeepingImage();
    typed->Dispose();
    // The failure may have come while the first two people were out of the list, or before or
    // after that. Includes tells which case it is, so nobody is lost or entered twice.
    if (second && !people->Includes(second)) people->Prepend(second);
    if (first && !people->Includes(first)) people->Prepend(first);
    _SimpleAlert("The name was not saved.", saveFailure.c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0);
    return false;
  }
  typed->Dispose();
  return true;
}

// Checks the whole form and saves it. A refusal sets valid to 0 and returns before anything is
// stored, so the window stays open with the user's input.
void CNameForm::After() {
  CName* name = Name();
  if (readOnly || !name || !selection) {
    CRForm::After();
    return;
  }
  Str255 code;
  GetTextString(kCode, code, 11);
  // Asked once more at the moment of saving, since another user may have taken the code after the
  // last check in the window.
  if (name->IsNew() && CodeTakenByOther(code, 0)) {
    StdAlert(3, 71);
    valid = 0;
    return;
  }
  // A window showing the old code would be left with a name that no longer exists: the
  // code stays until that window is closed. The window keeps what was typed.
  if (mode == kExistingMode && loadedCode[0] && MatchPStrings(code, loadedCode) != 0 &&
      CodeUsedInOpenRecord(kNameFile, loadedCode, this)) {
    SimpleAlert("Can't change code", "The name is used on a transaction open in another window. Close that "
                "window, then change the code.", 2);
    valid = 0;
    return;
  }
  const tDoingWhat doing = mode == kNewRecordMode ? kDoingNew : mode == kDuplicateMode ? kDoingDuplicate : kDoingModify;
  for (int16_t item : kValidatedFields)
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item)))
      if (!CheckValidation(field, doing)) {
        valid = 0;
        return;
      }
  Str15 currency = {0};
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kCurrency))) GetCurrencyPopup(*popup, currency);
  // Looks up the currency of a control account, for comparison with that of the name. The test
  // applies to a debtor's receivable account and a creditor's payable account; a side the name
  // does not use is not checked.
  auto accountCurrency = [](const std::string& account) {
    Str255 code, accountCode;
    StdToP(account, accountCode);
    GetCurrencyForAccount(accountCode, code);
    return PToStd(code);
  };
  const std::string nameCurrency = PToStd(currency);
  if (IsSet(kCreditor) && !SelectedMenuItemStr(kPayAccount).empty() &&
      accountCurrency(SelectedMenuItemStr(kPayAccount)) != nameCurrency) {
    SimpleAlert("", "Accounts Payable control account must match currency");
    valid = 0;
    return;
  }
  if (IsSet(kDebtor) && !SelectedMenuItemStr(kRecAccount).empty() &&
      accountCurrency(SelectedMenuItemStr(kRecAccount)) != nameCurrency) {
    SimpleAlert("", "Accounts Receivable control account must match currency");
    valid = 0;
    return;
  }
  // The person in the fields goes into the list first, because SaveRecord fills the record's
  // contact blocks from that list.
  StorePersonFields();
  StoreFields();
  const bool added = name->IsNew();
  if (!SaveRecord()) {
    valid = 0;
    return;
  }
  if (added) gNewNameColour = name->GetShort(CName::kColour);
  changed = 0;
  gNameFormTab = tab;
  // CForm's method is called directly, passing over CRForm's: by now SaveRecord has written the
  // record. The read-only path above goes through CRForm.
  CForm::After();
  // Announced only after the commit, so that listeners do not hear of a name that was taken back.
  if (added) NotifyRecordAdded(selection->RecordNumber(), record);
  SendClosingMessage();
}

// Opens the window on the first of the given names and waits until it is closed; without a
// selection it does nothing.
void OpenNamesModally(CSelection* names, CForm* owner) {
  if (!names) return;
  names->Tabularise();
  names->FirstRecord();
  ModalForm(new CNameForm, CNameForm::kForm, names, owner);
}

// Must run once before a names window is asked for by class or through the record chooser. The
// hook lets the chooser open the window without knowing this class.
void InstallNameForm() {
  RegisterClassMaker(CNameForm::kClass, [] { return static_cast<CObject*>(new CNameForm); });
  gRecordChooserHooks.openNames = OpenNamesModally;
}
