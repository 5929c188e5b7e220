// The entry window laid out for a transaction type: which items show, what the labels say,
// the reference field's entry mode, the window title and the type tool's caption, the
// validation lists of the free-text fields, the header colour and the type's icon.
#include <cctype>
#include <cstring>
#include <string>

#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "framework/views/window.h"
#include "lists/grid/edlist.h"
#include "lists/panes/menutoolicon.h"
#include "lists/toolbar/toolbar.h"
#include "model/transactions/systemlines.h"
#include "schema/schema.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// Bits of a reference field's mode. kRefAutomatic is 0x8000 + 0x4000 + 0x80, so it contains both
// of the others, and 0x8000 is the part that makes Tab pass the field.
constexpr uint32_t kRefEntryMode = 0x80;
constexpr uint32_t kRefReadOnly = 0x4000;
constexpr uint32_t kRefAutomatic = 0xC080;  // read-only and passed by Tab
// The first two lists are read with the same item number, so their entries must stay in the same
// order.
constexpr int16_t kTypeTitleList = 133, kCreditTitleList = 155, kJournalKindList = 131;

// One row for each transaction type the window can be laid out for; the title, header colour and
// type tool are all taken from it.
struct TypeLook {
  uint16_t type;
  int16_t title;  // item of the title lists
  RGBColor colour;
  int16_t icon;
  // Item of the type tool's menu. The numbers go from 5 to 7, so this is not the row's position in
  // the table.
  int16_t toolItem;
};
const TypeLook kLooks[] = {
    {kCP, 4, {0xFFFF, 0x6666, 0x0000}, 10103, 1}, {kCR, 5, {0x0000, 0x6666, 0x0000}, 10102, 2},
    {kCI, 6, {0xDDDD, 0x0000, 0x0000}, 10104, 3}, {kDI, 7, {0x0000, 0x0000, 0xDDDD}, 10105, 4},
    {kJN, 8, {0x6600, 0x6600, 0x6600}, 10106, 5}, {kQU, 14, {0x6666, 0x3333, 0x0000}, 10109, 7},
    {kSO, 15, {0x0000, 0x9999, 0xFFFF}, 10107, 8}, {kPO, 16, {0xFFFF, 0x0000, 0xFFFF}, 10108, 9},
};

// Null for a type without a row, which callers take as a reason to leave the title and colours
// alone. The pointer is into the constant table and needs no release.
const TypeLook* LookOf(uint16_t type) {
  for (const TypeLook& look : kLooks)
    if (look.type == type) return &look;
  return nullptr;
}

// Validation lists: the type's bases for the first nine fields and for User6 to User8.
struct ValidationBase {
  uint16_t type;
  int16_t first;
  int16_t second;
};
// kCP has no row and falls back to the 800 and 5930 set in SetupValidationForTransType. Journals
// and sales orders share the same bases.
constexpr ValidationBase kValidationBases[] = {{kCR, 810, 5940}, {kCI, 820, 5950}, {kDI, 830, 5960},
                                               {kJN, 840, 5970}, {kSO, 840, 5970}, {kPO, 850, 5980},
                                               {kQU, 860, 5990}};
// The list number is the type's base plus offset, where second picks which of the two bases is
// used.
struct ValidatedField {
  int16_t item;
  int16_t offset;
  bool second;
};
constexpr ValidatedField kValidatedFields[] = {
    {kAnalysis, 1, false}, {kUser1, 2, false}, {22, 3, false}, {23, 4, false},
    {kSalesperson, 5, false}, {kFlag, 6, false}, {kName, 7, false}, {kUser4, 8, false},
    {25, 9, false}, {26, 0, true}, {27, 1, true}, {28, 2, true},
};

// The journal kind of each journal tab (tab 1 is the general journal).
constexpr tJnType kKindOfTab[] = {0, 0, 1, 2, 4, 5, 7, 6};

// The label of the customer's own reference, which a type laid out before may have renamed.
constexpr const char* kTheirRefText = "Their Ref:";

// A tool's name is at most 19 characters and its length byte.
constexpr int16_t kToolNameLength = 20;

// Label items that show and hide with their fields.
struct LabelOf {
  int16_t field;
  int16_t label;
};
// Walked at the very end of SetTrnItemVisibility, so a field added here gets its label handled
// without a line in each case.
constexpr LabelOf kFieldLabelPairs[] = {{kPeriod, kPeriodLabel}, {kBank, kBankLabel},
                                        {kPayMethod, kMethodLabel}, {kPriceLevel, kPriceLabel},
                                        {kDueDate, kDueLabel}};

void ShowItems(CTrnForm* form, std::initializer_list<int16_t> items, bool on) {
  for (int16_t item : items) form->SetItemVisibility(item, on);
}

}  // namespace

// An item that is absent or not an edit field is passed over, so this can be called for any type's
// layout.
void CTrnForm::SetReferenceMode(int16_t item, uint32_t mode) {
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetMode(mode);
}

// With the option off the field is automatic, posted or not (0xC080). With it on, the field can be
// typed in (0x80) until the transaction is posted, when the read-only bit joins it (0x4080).
uint32_t CTrnForm::ReferenceModeFor(uint16_t optionType) {
  if (!TransOption(TransSettingForType(tTransSettingId::kEditReferenceDI, optionType))) return kRefAutomatic;
  return Trans() && Trans()->IsPosted() ? kRefEntryMode | kRefReadOnly : kRefEntryMode;
}

// Lays the window out for a type. Items are shared between types, so each case sets both what it
// shows and what it hides, and does not count on the state the last type left. The steps run from
// general to particular: tabs and defaults, the type's own case, items common to the non-journal
// types, then pop-ups and labels.
void CTrnForm::SetTrnItemVisibility(uint16_t type) {
  CTransaction* trans = Trans();
  if (!trans) return;
  const bool posted = trans->IsPosted();
  // Done before the early return, because posting changes the mode while the type stays the same.
  if (type == kDI || type == kCR || type == kCP) SetReferenceMode(kOurRef, ReferenceModeFor(type));
  // A journal is laid out again each time, since its items also depend on the selected tab.
  if (type != kJN && type == shownType) return;
  // A purchase invoice shows the supplier's number first: each reference field takes as
  // much as the reference it holds.
  const bool supplierFirst = type == kCI;
  // For kCI the two fields trade contents, so their limits are traded too: kOurRef takes the
  // length of kTransTheirRef and kTheirRef that of kTransOurRef.
  if (auto* first = dynamic_cast<CXEditText*>(GetPane(kOurRef)))
    first->SetLengthLimit(FieldTextLimit(kTransactionFile, supplierFirst ? kTransTheirRef : kTransOurRef));
  if (auto* second = dynamic_cast<CXEditText*>(GetPane(kTheirRef)))
    second->SetLengthLimit(FieldTextLimit(kTransactionFile, supplierFirst ? kTransOurRef : kTransTheirRef));

  shownPosted = posted;
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  auto installTabs = [&](const char* names) {
    if (names == tabSet) return;
    tabSet = names;
    if (tabs) tabs->ReplaceTabsMenu(names);
  };
  const bool invoiceOrCash = type == kCI || type == kCP || type == kCR || type == kDI;
  // The tabs are replaced on crossing between journals and the other types. A shownType of 0 means
  // nothing has been laid out yet, and the window keeps the tabs it has.
  if (invoiceOrCash && shownType == kJN) installTabs("By Account;By Item");
  if (type == kJN && shownType != kJN && shownType != 0) installTabs("General");
  // Updated after the tab tests above, which need the previous type.
  shownType = type;
  // The default for the types below; kCI changes it again in its own case.
  SetReferenceMode(kTheirRef, kRefEntryMode);
  // kSO writes its own text into this label, so the other types have to put the usual one back.
  if (type != kSO) SetFieldString(kAmountLabel, "Amount:");

  const bool complete = trans->IsComplete();
  // The steps invoices and orders share; `hidden` are the two items the type hides.
  auto invoiceAndOrder = [&](std::initializer_list<int16_t> hidden) {
    ShowItems(this, hidden, false);
    ShowItems(this, {kNameLabel, kName, kDueDate, kPromptDiscount, kNameIcon}, true);
    ShowItems(this, {kBank, kDefaultBank, kWithName}, false);
    ShowItem(kNamePlace);
  };
  switch (type) {
    case kCI:
      ShowItems(this, {kPeriod, kTheirRef, kTheirRefLabel}, true);
      // On a purchase invoice this field holds our own number, so the option for editing
      // references governs it, while kOurRef, with the supplier's number, stays open to typing.
      SetReferenceMode(kTheirRef, TransOption(TransSettingForType(tTransSettingId::kEditReferenceDI, kCI))
                                      ? kRefEntryMode
                                      : kRefAutomatic);
      HideItem(kDeposit);
      SetReferenceMode(kOurRef, kRefEntryMode);
      SetFieldString(kNameLabel, "Creditor:");
      SetFieldString(kToFromLabel, "From:");
      // The supplier's invoice number, then ours from the purchases series.
      SetFieldString(kOurRefLabel, "Invoice #:");
      SetFieldString(kTheirRefLabel, "Order #:");
      ShowItems(this, {kPayMethod, kBankDetails}, false);
      invoiceAndOrder({kQuote, kSalesOrder});
      break;
    case kDI:
      // A credit note takes no deposit.
      SetItemVisibility(kDeposit, GetFloat(kGross) >= 0);
      ShowItem(kPeriod);
      ShowItems(this, {kPayMethod, kBankDetails}, false);
      ShowItems(this, {kTheirRef, kTheirRefLabel}, true);
      SetFieldString(kNameLabel, "Debtor:");
      SetFieldString(kToFromLabel, "To:");
      SetFieldString(kOurRefLabel, "Invoice #:");
      SetFieldString(kTheirRefLabel, kTheirRefText);
      invoiceAndOrder({kQuote, kSalesOrder});
      break;
    case kPO:
      ShowItems(this, {kTheirRef, kTheirRefLabel}, true);
      SetFieldString(kOurRefLabel, "Order #:");
      SetFieldString(kTheirRefLabel, "Inv #:");
      SetFieldString(kNameLabel, "Supplier:");
      SetFieldString(kToFromLabel, "To:");
      HideItem(kPeriod);
      // Purchase orders follow the purchase invoice option. Dropping the read-only bit turns
      // 0xC080 into 0x8080, so the number can be typed in although Tab still passes the field, and
      // 0x4080 into 0x80.
      SetReferenceMode(kOurRef, ReferenceModeFor(kCI) & ~kRefReadOnly);
      ShowItems(this, {kPayMethod, kBankDetails, kQuote}, false);
      invoiceAndOrder({kSalesOrder, kDeposit});
      break;
    case kSO:
    case kQU:
      if (type == kSO) {
        SetFieldString(kAmountLabel, "Order Total:");
        SetFieldString(kOurRefLabel, "Quote/SO #:");
        SetFieldString(kTheirRefLabel, kTheirRefText);
      } else {
        SetFieldString(kTheirRefLabel, "Request #:");
      }
      ShowItems(this, {kTheirRef, kTheirRefLabel}, true);
      HideItem(kDeposit);
      // A completed quote or order can no longer be switched between the two kinds, so both
      // choices go.
      ShowItems(this, {kQuote, kSalesOrder}, !complete);
      HideItem(kPeriod);
      // Quotes use the sales order option as well, again without the read-only bit.
      SetReferenceMode(kOurRef, ReferenceModeFor(kSO) & ~kRefReadOnly);
      SetFieldString(kNameLabel, "Customer:");
      SetFieldString(kToFromLabel, "To:");
      invoiceAndOrder({kPayMethod, kBankDetails});
      break;
    case kCP:
    case kCR: {
      std::string nameLabel;
      if (type == kCP) {
        SetFieldString(kOurRefLabel, "Cheque #:");
        SetFieldString(kToFromLabel, "To:");
        nameLabel = "Supplier:";
      } else {
        SetFieldString(kOurRefLabel, "Receipt #:");
        SetFieldString(kToFromLabel, "From:");
        nameLabel = "Customer:";
      }
      SetFieldString(kNameLabel, nameLabel);
      // On a receipt or payment this item carries the label text, as kNameLabel itself is hidden
      // below.
      SetFieldString(kWithName, nameLabel);
      ShowItems(this, {kPayMethod, kBankDetails, kPeriod}, true);
      ShowItems(this, {kQuote, kSalesOrder, kDueDate, kPromptDiscount, kNamePlace, kTheirRefLabel, kTheirRef}, false);
      ShowItems(this, {kName, kNameIcon, kWithName, kBank}, true);
      SetItemVisibility(kDefaultBank, mode == kNewRecordMode);
      ShowItems(this, {kNameLabel, kDeposit}, false);
      break;
    }
    case kJN: {
      ShowItems(this, {kQuote, kSalesOrder}, false);
      ShowItem(kPeriod);
      ShowItems(this, {kPriceLevel, kDeposit, kToFrom, kToFromLabel}, false);
      ShowItems(this, {kGross, kAmountLabel, kPayMethod, kBankDetails, kNameLabel, kName, kWithName, kPrint, kExpand},
           false);
      // Without a tab control the journal is laid out as the general one.
      const int32_t tab = tabs ? tabs->GetValue() : 1;
      if (tab <= 1) {
        ShowItems(this, {kJournalProductLabel, kJournalProduct, kJournalProductName, kJournalQuantity,
                    kJournalQuantityLabel, kJournalAccountLabel, kOpenProduct, kOpenAccount, kJournalAccount,
                    kJournalAccountName},
             false);
        SetFieldString(kJournalInstruction, "");
        ShowItems(this, {kJournalValueLabel, kJournalValue}, false);
      } else {
        // The bound protects the eight-entry table, and a tab beyond it counts as kind 0. Tab and
        // kind are not the same number: tab 6 gives kind 7 and tab 7 gives kind 6.
        const tJnType kind = tab < 8 ? kKindOfTab[tab] : 0;
        const char* instruction = "";
        switch (kind) {
          case 1: instruction = "Parts used for manufacture..."; break;
          case 2: instruction = "Parts resulting from disassembly..."; break;
          case 4: instruction = "Items to remove from inventory..."; break;
          case 5: instruction = "Items to add to inventory..."; break;
          case 6: instruction = "Items whose quantities have changed (positive or negative)"; break;
          case 7: instruction = "Items whose value has changed..."; break;
          default: break;
        }
        SetFieldString(kJournalInstruction, instruction);
        // Disassembly alone asks for a value. On tab 3 the kind is 2, so the product and value
        // items show and the account items hide.
        ShowItems(this, {kJournalValueLabel, kJournalValue}, kind == 2);
        // Kinds 1 and 2 work on a product and the rest on an account, so exactly one of the two
        // groups of items is visible.
        const bool product = kind == 1 || kind == 2;
        ShowItems(this, {kJournalProductLabel, kJournalProduct, kJournalProductName, kJournalQuantityLabel,
                    kJournalQuantity, kOpenProduct},
             product);
        ShowItems(this, {kJournalAccountLabel, kOpenAccount, kJournalAccount, kJournalAccountName}, !product);
        ShowItem(kJournalInstruction);
      }
      ShowItems(this, {kDueDate, kPromptDiscount, kNamePlace, kTheirRefLabel, kTheirRef, kNameIcon, kBank, kDefaultBank},
           false);
      SetReferenceMode(kOurRef, kRefAutomatic);
      break;
    }
    default: break;
  }
  // The window may have shown a journal before, so its items are cleared away here for each type
  // with a look. Types unknown to the table skip this.
  if (type != kJN && LookOf(type)) {
    ShowItems(this, {kJournalAccountName, kJournalProductLabel, kJournalProduct}, false);
    // Visible once the transaction refers to a bank journal, that is, when the stored sequence is
    // not 0.
    SetItemVisibility(kBanked, trans->GetLong(kTransBankJNSeq) != 0);
    ShowItems(this, {kJournalQuantity, kJournalQuantityLabel, kJournalAccountLabel, kOpenProduct, kOpenAccount,
                kJournalAccount, kJournalInstruction},
         false);
    ShowItem(kPrint);
    SetItemVisibility(kGross, !isOrder);
    ShowItem(kAmountLabel);
    // The address blocks and the compact address take turns: one set shows when the window is
    // expanded, the other when it is not.
    ShowItems(this, {kMailing, kDelivery, kOwnDelivery, kOwnMailing}, expanded);
    ShowItems(this, {kToFrom, kToFromLabel}, !expanded);
    ShowItem(kExpand);
    ShowItems(this, {kJournalValueLabel, kJournalValue}, false);
  }
  // The process-mode pop-ups.
  processModeItem = type == kPO ? kPOProcess : type == kSO ? kSOProcess : kQUProcess;
  SetItemVisibility(kPOProcess, type == kPO && !complete);
  SetItemVisibility(kSOProcess, type == kSO && !complete);
  SetItemVisibility(kQUProcess, type == kQU && !complete);
  SetItemVisibility(kProcessLabel, isOrder && !complete);
  // Must come last, since it copies the visibility the steps above gave each field; a label whose
  // field is missing is hidden.
  for (const auto& [field, label] : kFieldLabelPairs) SetItemVisibility(label, GetPane(field) && GetPane(field)->IsVisible());
}

// Builds the title from the string lists, or returns an empty string for a type without a look,
// which SetWindowTitle takes as nothing to do.
std::string CTrnForm::TitleFor(uint16_t type, double gross, tJnType kind) {
  const TypeLook* look = LookOf(type);
  if (!look) return {};
  // A negative gross picks the credit list: a kDI of -50 reads item 7 of list 155, one of 50 reads
  // item 7 of list 133. Journals and quotes keep the plain title whatever their sign.
  const bool credit = gross < 0 && type != kJN && type != kQU;
  Str255 text;
  GetIndStringFromResource(text, credit ? kCreditTitleList : kTypeTitleList, look->title);
  std::string title = PToStd(text);
  if (type == kJN && kind != 0) {
    GetIndStringFromResource(text, kJournalKindList, kind);
    // Kinds without a name keep the plain title.
    if (text[0]) title = PToStd(text) + " " + title;
  }
  return title;
}

// Follows the type, the sign of the gross and the journal kind, so it has to run again when one of
// them changes. The deposit item is adjusted first, even when there is no window or the title
// turns out to be the same.
void CTrnForm::SetWindowTitle() {
  CTransaction* trans = Trans();
  if (!trans) return;
  const tJnType kind = transType == kJN ? trans->RJournalType() : tJnType(0);
  const double gross = GetFloat(kGross);
  const std::string title = TitleFor(transType, gross, kind);
  if (title.empty()) return;
  if (transType == kDI) {
    if (gross < 0) {
      HideItem(kDeposit);
      // Unticked as well as hidden, so an invoice turned into a credit note does not keep a
      // deposit the user can no longer see.
      SetCheck(kDeposit, false);
    } else if (mode == kNewRecordMode) {
      ShowItem(kDeposit);
    }
  }
  if (!window) return;
  Str255 present;
  window->GetTitle(present);
  std::string now = PToStd(present), wanted = title;
  // Titles that differ only in case count as equal. The cast matters because tolower is undefined
  // for negative values, which accented letters can give in a plain char.
  for (std::string* s : {&now, &wanted})
    for (char& c : *s) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Also skips the tool's caption and its redraw, which are renewed only along with the title.
  if (now == wanted) return;
  window->SetTitleString(title.c_str());
  if (CMenuToolIcon* tool = TypeTool()) {
    Str255 name;
    TransTypeName(transType, name, 100);
    // The limit counts the length byte, so a longer type name is cut to fit the tool's fixed
    // buffer.
    CopyPStringLL(name, tool->name, kToolNameLength);
    tool->Refresh();
  }
}

// Starts from the default bases and replaces them if the type has a row. A receipt's salesperson
// gets 810 + 5 = 815 and its item 27 gets 5940 + 1 = 5941; on a payment the same fields get 805
// and 5931.
void CTrnForm::SetupValidationForTransType() {
  int16_t first = 800, second = 5930;
  for (const ValidationBase& base : kValidationBases)
    if (base.type == transType) {
      first = base.first;
      second = base.second;
    }
  for (const ValidatedField& field : kValidatedFields)
    if (auto* text = dynamic_cast<CXEditText*>(GetPane(field.item)))
      text->validationList = int16_t((field.second ? second : first) + field.offset);
}

// The type tool is known by its place, first in the toolbar, so it must stay there. No toolbar, an
// empty one or another kind of tool in front gives null, which callers check for.
CMenuToolIcon* CTrnForm::TypeTool() {
  auto* bar = dynamic_cast<CToolbar*>(toolbar);
  if (!bar || bar->Tools().empty()) return nullptr;
  return dynamic_cast<CMenuToolIcon*>(bar->Tools().front());
}

void CTrnForm::ColourForType() {
  const TypeLook* look = LookOf(transType);
  if (!look) return;
  if (detailEdList) detailEdList->SetHeaderColour(look->colour);
  // The invoice list is coloured for the two types that can pay invoices.
  if ((transType == kCP || transType == kCR) && invoiceEdList) invoiceEdList->SetHeaderColour(look->colour);
  if (CMenuToolIcon* tool = TypeTool()) {
    tool->colour = look->colour;
    // Passes on the tool's present size setting, so changing the type does not change a small icon
    // into a large one.
    tool->ChangeIcon(look->icon, tool->smallIcon != 0);
    // The default item is set, and the redraw asked for, only when the type has really changed the
    // item.
    if (tool->PGetDfltItem() != look->toolItem) {
      tool->PSetDfltItem(look->toolItem);
      tool->Refresh();
    }
  }
}
