// The transactions subsystem's settings table and its reads and writes. The places of
// transaction entry's own options were chosen among the bytes of sections 2, 4 and 5 that
// neither the Preferences window nor any other part of the program uses; a test holds them
// apart. Never move a place: documents keep their values there.
#include "transactions/list/transsettings.h"

#include <initializer_list>
#include <iterator>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/core/fail.h"
#include "foundation/files/xdatafile.h"
#include "model/transactions/transactiontypes.h"

namespace {

using P = tTransSettingPlace;

// Describes where each transaction setting is stored and reads or writes it by its id. An id is an
// index into the table, whose entry gives the store, the section, offset and width, and whether
// the value is text or has its sense inverted. Numbers go through ReadTransSetting and
// WriteTransSetting, which take the stored value as it is; TransOption and SetTransOption put the
// inversion on top; texts have their own pair. The last functions turn a transaction type or an
// item number into an id for those calls.
constexpr tTransSetting Byte4(const char* name, uint32_t offset, bool inverse = false) {
  return {name, P::kDocumentGlobals, 4, offset, 0, 1, false, inverse, false};
}
// Section 5 has no inverted options in this table, so unlike Byte4 this takes no inverse argument.
constexpr tTransSetting Byte5(const char* name, uint32_t offset) {
  return {name, P::kDocumentGlobals, 5, offset, 0, 1, false, false, false};
}
// The closing true marks a place that code outside transaction entry uses as well, so a change of
// its meaning or width reaches further than this table.
constexpr tTransSetting Shared(const char* name, int16_t section, uint32_t offset, uint8_t width) {
  return {name, P::kDocumentGlobals, section, offset, 0, width, false, false, true};
}
// A text of section 6 by its key; shared when other code reads the same field.
constexpr tTransSetting Text6(const char* name, uint32_t offset, uint8_t width, bool shared = false) {
  return {name, P::kDocumentGlobals, 6, offset, 0, width, true, false, shared};
}

// Rows must stand in the order of tTransSettingId, because the id is used directly as the index.
// Neighbouring places must not overlap: defaultAnalysis takes 10 bytes from 498 and ends where
// defaultFlag begins at 508, which takes 6 and ends where defaultDept begins at 514. Rows of one
// family, such as the colours by type, must also stay together, since TransSettingForType steps
// through them by position.
constexpr tTransSetting kSettings[] = {
    {"lastListCommand", P::kDocumentGlobals, 1, 12, 0, 4, false, false, true},
    {"listFolderBits", P::kUserSettings, 0, 0, MakeFourCC("TLfb")},
    // Don't Tab Into, one byte a field.
    Byte4("dontTabIntoDate", 101), Byte4("dontTabIntoOrderDate", 102), Byte4("dontTabIntoPeriod", 103),
    Byte4("dontTabIntoBank", 104), Byte4("dontTabIntoDueDate", 105), Byte4("dontTabIntoToFrom", 106),
    Byte4("dontTabIntoDescription", 107), Byte4("dontTabIntoPriceLevel", 108),
    Byte4("dontTabIntoFreightDetail", 109), Byte4("dontTabIntoFreightAmount", 110),
    Byte4("dontTabIntoPayMethod", 111), Byte4("dontTabIntoColour", 112), Byte4("dontTabIntoAnalysis", 113),
    Byte4("dontTabIntoSalesperson", 114), Byte4("dontTabIntoUser1", 115), Byte4("dontTabIntoUser2", 116),
    Byte4("dontTabIntoUser3", 117), Byte4("dontTabIntoUser4", 118), Byte4("dontTabIntoUser5", 119),
    Byte4("dontTabIntoUser6", 120), Byte4("dontTabIntoUser7", 121), Byte4("dontTabIntoUser8", 122),
    Byte4("dontTabIntoFlag", 123), Byte4("dontTabIntoFreightCode", 124),
    // Remember Value; 0 clears each time.
    Byte4("rememberPayMethod", 125), Byte4("rememberColour", 126), Byte4("rememberAnalysis", 127),
    Byte4("rememberSalesperson", 128), Byte4("rememberUser1", 129), Byte4("rememberUser2", 130),
    Byte4("rememberUser3", 131), Byte4("rememberUser4", 132), Byte4("rememberUser5", 133),
    Byte4("rememberUser6", 134), Byte4("rememberUser7", 135), Byte4("rememberUser8", 137),
    Byte4("rememberFlag", 138), Byte4("rememberFreightCode", 139),
    Byte4("alwaysTodayDate", 140), Byte4("alwaysTodayOrderDate", 141),
    // Options.
    Byte4("showMargins", 142), Byte4("dropTaxColumns", 143), Byte4("taxColumnOnItems", 19), Byte4("splitTax", 83),
    Byte4("taxCodeSetting", 84), Byte4("promptDiscountBasis", 85), Byte4("jobCodesOnLines", 86),
    Byte4("jobRuleByAccount", 87), Byte4("repriceOnQuantity", 88, true), Byte4("askReplaceDescription", 89, true),
    Byte4("warnShortfalls", 90, true), Byte4("keepGrossOnTaxChange", 91), Byte4("availNetOfOrders", 92),
    Byte4("showAvailableStock", 93), Byte4("completionHistory", 94, true), Byte4("askDuplicateReference", 95),
    Byte4("duplicateKeepsReference", 96),
    Byte4("editReferenceDI", 45, true), Byte4("editReferenceCR", 46, true), Byte4("editReferenceCP", 47, true),
    Byte4("editReferenceCI", 48, true), Byte4("editReferenceQU", 49, true), Byte4("editReferenceSO", 50, true),
    Byte4("paymentsToName", 97), Byte4("receiptsFromName", 98), Byte4("dontAskShipQuantities", 51),
    Byte4("totalOnLoading", 52), Byte4("creditControl", 53),
    {"overdueDays", P::kDocumentGlobals, 2, 40, 0, 2},
    Byte4("totalFollowsLinesDI", 54, true), Byte4("totalFollowsLinesCR", 55, true),
    Byte4("totalFollowsLinesCI", 56, true), Byte4("totalFollowsLinesCP", 57, true),
    Byte4("duplicateRefCheckCI", 166, true), Byte4("duplicateRefCheckCP", 167, true),
    Byte4("duplicateRefCheckCR", 168, true), Byte4("duplicateRefCheckDI", 169, true),
    Byte4("duplicateRefCheckPO", 170, true), Byte4("duplicateRefCheckQUSO", 171, true),
    Byte4("seriesFollowsRefDI", 172, true), Byte4("seriesFollowsRefCR", 173, true),
    Byte4("seriesFollowsRefCP", 174, true), Byte4("seriesFollowsRefCI", 175, true),
    Byte4("seriesFollowsRefQU", 176, true), Byte4("seriesFollowsRefSO", 58, true),
    Byte4("duplicateSkipsSeries", 75), Byte4("rememberPost", 76), Byte4("rememberPrint", 77),
    Byte4("colourCI", 14), Byte4("colourCP", 15), Byte4("colourCR", 16), Byte4("colourDI", 17),
    Byte4("colourJN", 36), Byte4("colourPO", 37), Byte4("colourQU", 38), Byte4("colourSO", 43),
    Byte4("itemLayoutCI", 78), Byte4("itemLayoutCP", 79), Byte4("itemLayoutCR", 80), Byte4("itemLayoutDI", 5),
    Byte5("windowLayoutCI", 7), Byte5("windowLayoutCP", 8), Byte5("windowLayoutCR", 9),
    Byte5("windowLayoutDI", 10), Byte5("windowLayoutJN", 11), Byte5("windowLayoutPO", 12),
    Byte5("windowLayoutQU", 15), Byte5("windowLayoutSO", 16),
    Byte5("expandedCI", 17), Byte5("expandedCP", 18), Byte5("expandedCR", 19), Byte5("expandedDI", 20),
    Byte5("expandedPO", 21), Byte5("expandedQU", 22), Byte5("expandedSO", 23),
    Shared("journalKind", 5, 13, 1), Byte4("findByFormula", 8), Byte4("noTax", 9),
    // The document's own settings.
    Shared("extendedJobCosting", 4, 81, 1), Shared("taxSuppressed", 4, 100, 1),
    Shared("multiCurrency", 4, 151, 1), Shared("stockLocationTracking", 4, 162, 1),
    Shared("serialTracking", 4, 163, 1), Shared("detailDateColumn", 4, 164, 1),
    Shared("paddingDI", 5, 2, 1), Shared("paddingCR", 5, 4, 1), Shared("paddingQU", 5, 25, 1),
    Shared("defaultAging", 2, 8, 2), Shared("docType", 2, 62, 2),
    Text6("preferredBank", gtext::kPreferredBank.offset, gtext::kPreferredBank.width, true),
    Text6("preferredBankForReceipts", gtext::kBankForReceipts.offset, gtext::kBankForReceipts.width, true),
    Text6("defaultAnalysis", 498, 10), Text6("defaultFlag", 508, 6), Text6("defaultDept", 514, 6),
    Text6("defaultUser1", 520, 32), Text6("defaultUser2", 552, 32), Text6("defaultUser3", 584, 32),
    Text6("defaultUser4", gtext::kDefaultUser4.offset, 32, true), Text6("defaultUser5", 1914, 32),
    Text6("defaultUser6", 1946, 32), Text6("defaultUser7", 1978, 32), Text6("defaultUser8", 2010, 32),
    Text6("defaultFreightCode", gtext::kFreightCode.offset, gtext::kFreightCode.width, true),
    Text6("SODepositProduct", 2638, 32), Text6("PODepositProduct", 2670, 32),
    Text6("priceAName", 1020, 10), Text6("priceBName", 1030, 10), Text6("priceCName", 1040, 10),
    Text6("priceDName", 1050, 10), Text6("priceEName", 1060, 10), Text6("priceFName", 1070, 10),
    Text6("productDeptName", gtext::kProductDeptName.offset, gtext::kProductDeptName.width, true),
    Text6("user1Name", 348, 16, true), Text6("user2Name", 364, 16, true), Text6("user3Name", 380, 16, true),
    Text6("user4Name", gtext::kUser4Name.offset, 16, true), Text6("user5Name", 1818, 16, true),
    Text6("user6Name", 1834, 16, true), Text6("user7Name", 1850, 16, true), Text6("user8Name", 1866, 16, true),
    Text6("analysisName", 396, 16, true), Text6("flagName", 412, 16, true),
    Text6("preferredStockLocation", gtext::kStockLocation.offset, gtext::kStockLocation.width, true),
    Text6("baseCurrency", gtext::kBaseCurrency.offset, gtext::kBaseCurrency.width, true),
    Text6("qifIncomeDefault", 282, 14), Text6("qifExpenseDefault", 296, 14),
    Text6("preferredDI_WO", 38, 14), Text6("preferredCI_WO", 52, 14), Text6("preferredDI_DiscountWO", 66, 14),
    Text6("preferredCI_DiscountWO", 1294, 14),
    Text6("defaultProductSales", 616, 14), Text6("defaultProductCOGS", 644, 14),
    Byte4("newJobColour", 153), Byte4("newJobsFlagged", 154), Byte4("newProductColour", 155),
    Byte4("jobsListTab", 156), Byte4("productsListTab", 160), Byte4("taxFinaliseJournal", 178),
};
// This catches a row or an id added without its partner. It compares counts alone, so two rows
// exchanged by mistake would still compile and silently read each other's bytes.
static_assert(std::size(kSettings) == size_t(tTransSettingId::kCount));

// The section is not part of the field, so callers pass it to gGlobals separately.
tGlobalText FieldOf(const tTransSetting& setting) {
  return {uint16_t(setting.offset), setting.width};
}

// The index of the type in a family's order of types; -1 when absent.
int IndexIn(std::initializer_list<uint16_t> order, uint16_t type) {
  // Positions count from 0: in the order kCI, kCP, kCR, kDI the type kCR gives 2.
  int index = 0;
  for (uint16_t each : order) {
    if (each == type) return index;
    ++index;
  }
  return -1;
}

}  // namespace

// The check also refuses kCount, which equals the table's size. The reference points into a
// constant table, so it may be kept for as long as the program runs.
const tTransSetting& TransSetting(tTransSettingId id) {
  if (size_t(id) >= std::size(kSettings)) QS_FAIL("unknown transactions setting");
  return kSettings[size_t(id)];
}

// Returns the table itself and not a copy, so the caller must not free it; valid indexes run from
// 0 to count - 1.
const tTransSetting* TransSettings(int* count) {
  *count = int(std::size(kSettings));
  return kSettings;
}

// Returns the stored number without applying inverse, so an option should be read through
// TransOption. A missing user settings store gives 0, and so does a text setting, whose bytes are
// not a number.
int32_t ReadTransSetting(tTransSettingId id) {
  const tTransSetting& setting = TransSetting(id);
  if (setting.place == tTransSettingPlace::kUserSettings) {
    CXDataFile* store = UserSettingsBlobStorage();
    return store ? store->GetLongObject(setting.code, 1, 0) : 0;
  }
  if (setting.text) return 0;
  // The width must match the one used for writing. Widths other than 1 and 2 are read as a long,
  // as with lastListCommand and its 4 bytes.
  switch (setting.width) {
    case 1: return gGlobals.Byte(setting.section, setting.offset);
    case 2: return gGlobals.Short(setting.section, setting.offset);
    default: return gGlobals.Long(setting.section, setting.offset);
  }
}

// Mirrors ReadTransSetting: a text setting or a missing user settings store leaves everything as
// it was, with no sign to the caller.
void WriteTransSetting(tTransSettingId id, int32_t value) {
  const tTransSetting& setting = TransSetting(id);
  if (setting.place == tTransSettingPlace::kUserSettings) {
    if (CXDataFile* store = UserSettingsBlobStorage()) store->PutLongObject(setting.code, 1, value);
    return;
  }
  if (setting.text) return;
  // The value is cut to the width of its place, so the caller must keep it in range: 300 written
  // to a one-byte setting is stored as 44.
  switch (setting.width) {
    case 1: gGlobals.SetByte(setting.section, setting.offset, uint8_t(value)); break;
    case 2: gGlobals.SetShort(setting.section, setting.offset, int16_t(value)); break;
    default: gGlobals.SetLong(setting.section, setting.offset, value); break;
  }
}

// Comparing with inverse flips the sense where the table asks for it. For repriceOnQuantity, which
// is inverse, a stored 0 reads as on and a stored 1 as off, so zeroed bytes leave the inverse
// options on and the others off. Any stored value but 0 counts as set.
bool TransOption(tTransSettingId id) {
  return (ReadTransSetting(id) != 0) != TransSetting(id).inverse;
}

// The same comparison the other way, so what is set here reads back alike: turning an inverse
// option on writes 0, turning it off writes 1.
void SetTransOption(tTransSettingId id, bool on) { WriteTransSetting(id, on != TransSetting(id).inverse ? 1 : 0); }

void ReadTransText(tTransSettingId id, StringPtr out) {
  // The length byte is cleared first, so asking for a setting that is not text gives an empty
  // string and not whatever the buffer held.
  out[0] = 0;
  const tTransSetting& setting = TransSetting(id);
  if (setting.text) gGlobals.Text(setting.section, FieldOf(setting), out);
}

void WriteTransText(tTransSettingId id, ConstStringPtr text) {
  const tTransSetting& setting = TransSetting(id);
  // A numeric setting is left alone, since writing characters over its place would spoil its value
  // and perhaps its neighbours.
  if (setting.text) gGlobals.SetText(setting.section, FieldOf(setting), text);
}

// The caller names the first setting of a family, and the type picks the member. Each list of
// types below must repeat the order of that family's rows in the table; the orders differ between
// families, so one list cannot stand in for another.
tTransSettingId TransSettingForType(tTransSettingId first, uint16_t type) {
  using Id = tTransSettingId;
  int index = -1;
  switch (first) {
    case Id::kEditReferenceDI:
    case Id::kSeriesFollowsRefDI:
      // Purchase orders number from the purchase invoices' series and share their settings.
      index = IndexIn({kDI, kCR, kCP, kCI, kQU, kSO}, type == kPO ? kCI : type);
      break;
    // Here kCI comes before kCP, the reverse of the list above, because the table has these rows
    // in that order.
    case Id::kTotalFollowsLinesDI: index = IndexIn({kDI, kCR, kCI, kCP}, type); break;
    case Id::kDuplicateRefCheckCI:
      // Quotes and sales orders share the last row, duplicateRefCheckQUSO, so kSO is looked up as
      // kQU and gives position 5.
      index = IndexIn({kCI, kCP, kCR, kDI, kPO, kQU}, type == kSO ? kQU : type);
      break;
    case Id::kColourCI:
    case Id::kWindowLayoutCI:
      // Both families have rows for the same eight types in the same order, so one list serves
      // them.
      index = IndexIn({kCI, kCP, kCR, kDI, kJN, kPO, kQU, kSO}, type);
      break;
    case Id::kItemLayoutCI: index = IndexIn({kCI, kCP, kCR, kDI}, type); break;
    // There is no row for kJN in this family, so a journal ends up with the first setting,
    // kExpandedCI.
    case Id::kExpandedCI: index = IndexIn({kCI, kCP, kCR, kDI, kPO, kQU, kSO}, type); break;
    default: break;
  }
  // A type absent from the list, or an id that does not head a family, gives first back unchanged.
  // The caller cannot tell this from a real match on the first type.
  return index < 0 ? first : TransSettingOf(first, index);
}

// Translates an item number into its setting. False means the item has none, and then *id is not
// written, so the caller must test the result before using it.
bool DontTabIntoSetting(int16_t item, bool forOrders, tTransSettingId* id) {
  using Id = tTransSettingId;
  Id found;
  switch (item) {
    // The one item with two settings; forOrders has no effect on the others.
    case 9: found = forOrders ? Id::kDontTabIntoOrderDate : Id::kDontTabIntoDate; break;
    case 10: found = Id::kDontTabIntoPeriod; break;
    case 11: found = Id::kDontTabIntoBank; break;
    case 13: found = Id::kDontTabIntoDueDate; break;
    case 14: found = Id::kDontTabIntoToFrom; break;
    case 17: found = Id::kDontTabIntoDescription; break;
    case 87: found = Id::kDontTabIntoPriceLevel; break;
    case 92: found = Id::kDontTabIntoFreightDetail; break;
    case 94: found = Id::kDontTabIntoFreightAmount; break;
    case 31: found = Id::kDontTabIntoPayMethod; break;
    case 32: found = Id::kDontTabIntoColour; break;
    case 18: found = Id::kDontTabIntoAnalysis; break;
    case 19: found = Id::kDontTabIntoSalesperson; break;
    case 74: found = Id::kDontTabIntoFlag; break;
    case 89: found = Id::kDontTabIntoFreightCode; break;
    default:
      // Items 21 to 28 are the eight user fields in order: item 25 gives index 4 and so
      // dontTabIntoUser5.
      if (item < 21 || item > 28) return false;
      found = TransSettingOf(Id::kDontTabIntoUser1, item - 21);
      break;
  }
  *id = found;
  return true;
}

// Uses the same item numbers as DontTabIntoSetting but knows fewer of them: items 9 and 10, for
// instance, give false here. As there, *id is written only on success.
bool RememberValueSetting(int16_t item, tTransSettingId* id) {
  using Id = tTransSettingId;
  Id found;
  switch (item) {
    case 31: found = Id::kRememberPayMethod; break;
    case 32: found = Id::kRememberColour; break;
    case 18: found = Id::kRememberAnalysis; break;
    case 19: found = Id::kRememberSalesperson; break;
    case 74: found = Id::kRememberFlag; break;
    case 89: found = Id::kRememberFreightCode; break;
    default:
      if (item < 21 || item > 28) return false;
      // The step is by id and not by byte. Item 28 gives index 7, rememberUser8, whose byte is 137
      // although rememberUser7 is at 135, so adding to the offset would miss it.
      found = TransSettingOf(Id::kRememberUser1, item - 21);
      break;
  }
  *id = found;
  return true;
}
