// The document globals and their stored form.
//
// Stored form, in the document's application area:
//   0      directory: ten unsigned 16-bit little-endian values d0..d9; section k (1 to 8)
//          begins at d(k-1) and is d(k) - d(k-1) bytes long; d8 ends section 8, d9 repeats it.
//   d0..   sections 1 to 8. This program writes 20, 88, 160, 176, 356, 391, 3093, 3093,
//          4649, 4649: section 7 is empty there, the main range 4649 bytes.
//   block size  section 7 (766 bytes), which the database keeps in its auxiliary
//          application block, right after that block's header.
// Every multi-byte value is little-endian. A section shorter than its full length reads
// with the rest zeroed; a section whose directory entry lies outside the area reads as
// zeros. The directory is untrusted: nothing is read outside the area's bounds.
#include "app/document/globals.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "database/superblock.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/document/documentservices.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"

// Keeps a document's settings in two forms: the eight stored sections as raw bytes, and a typed
// model the rest of the program edits. ReadDocGlobals fills the sections, repairs them and builds
// the model; WriteDocGlobals first moves the model's changes into the sections, then writes them
// out. One mapping table drives both directions, and a second copy of the model, synced, shows
// what changed since the two forms last agreed. Code may also set section values directly, but
// must call SectionsToModel before the model shows them.
CGlobal gGlobals;

namespace {

// WriteDocGlobals uses entry k - 1 as the position of section k, so these values must agree with
// kSectionLength: section 4 starts at 176 and its 180 bytes end at 356, where section 5 begins. A
// changed length moves every later entry.
constexpr uint16_t kWrittenDirectory[10] = {20, 88, 160, 176, 356, 391, 3093, 3093, 4649, 4649};
// This is both the length MakeGUID writes and the test for a usable identifier: ReadDocGlobals
// makes a new one whenever the stored length byte differs. The same holds for kUUIDLength.
constexpr int kGuidLength = 29;
constexpr int kUUIDLength = 36;
constexpr char kDefaultContactRoles[] =
    "Payables;Receivables;CEO;CFO;Sales;Purchasing;Accountant;Role 8;Role 9;Role 10;"
    "Role 11;Role 12;Role 13;Role 14;Role 15;Role 16";
constexpr int32_t kDefaultPreferredRole = 65536;

// The section number is tested before it indexes kSectionLength. A value may end exactly at the
// section's end: four bytes at offset 64 fit a section of 68 bytes, at 65 they do not.
void CheckPlace(int section, uint32_t offset, uint32_t size) {
  if (section < 1 || section > kSectionCount || offset + size > kSectionLength[section])
    QS_FAIL("bad globals offset");
}

// ---- Normalising --------------------------------------------------------------------------

// The fields cleared when too long or holding a control byte: the text fields kept past
// the first layout, which older documents may hold as garbage.
struct tCheckedFields {
  // The group is count fields lying one after another, each first.width bytes from the last. A
  // length byte equal to limit already clears the field: with limit 20, a length of 19 stays and
  // 20 goes, since the length byte takes one of the 20 bytes.
  tGlobalText first;
  int count;
  int limit;
};
constexpr tCheckedFields kCheckedFields[] = {
    {gtext::kUnused1, 3, 20},      {gtext::kStockLocation, 1, 16},
    {gtext::kUser4Name, 5, 16},    {gtext::kDefaultUser4, 5, 32},
    {gtext::kNameColour1, 42, 10}, {gtext::kProdUser5Name, 12, 12},
    {gtext::kFreightCode, 3, 32},
};

// The length byte is trusted here, so a caller must know that many bytes follow within the field.
bool HasControlByte(const unsigned char* field) {
  for (int i = 1; i <= field[0]; ++i)
    if (field[i] < 32) return true;
  return false;
}

// ---- The model's views --------------------------------------------------------------------

// Groups of colour names in the model's table order (Account, Transaction, Name, Product,
// Job, JobSheet, Asset) and where each lies in section 6.
constexpr uint16_t kColourGroupAt[kColourTableCount] = {2182, 428, 2042, 2112, 2252, 2322, 2392};

enum class Kind : uint8_t { kText, kBool, kUInt8, kInt16, kInt32, kDouble };

// One value of the views and its place in the sections.
struct tMapping {
  Kind kind;
  size_t member;  // offset in tDocGlobals
  size_t size;    // of the member
  int section;
  uint32_t offset;
  uint8_t width;  // texts: the field's width
};

// Each of these macros yields two initialisers, the member and size of a tMapping, so a member
// whose type changes length keeps its entry right.
#define QS_MEMBER(m) offsetof(tDocGlobals, m), sizeof(tDocGlobals::m)
#define QS_SETTING(m) offsetof(tDocGlobals, settings) + offsetof(tDocSettings, m), sizeof(tDocSettings::m)
#define QS_COUNTRY(m) \
  offsetof(tDocGlobals, countrySettings) + offsetof(tCountrySettings, m), sizeof(tCountrySettings::m)

// A value listed here is both loaded and stored. Its Kind must match the member's type, because
// Load and Store copy a fixed 2, 4 or 8 bytes for the numbers whatever size says. The section,
// offset and width are the file format: changing them makes existing documents read wrongly.
std::vector<tMapping> MakeMappings() {
  std::vector<tMapping> maps = {
      {Kind::kBool, QS_MEMBER(gstProcessingSuppressed), 4, 100, 0},
      {Kind::kText, QS_MEMBER(baseCurrency), 6, gtext::kBaseCurrency.offset, gtext::kBaseCurrency.width},
      {Kind::kBool, QS_MEMBER(multiCurrencyEnabled), 4, 151, 0},
      {Kind::kBool, QS_MEMBER(stockLocationTracking), 4, 162, 0},
      {Kind::kText, QS_MEMBER(paymentsBankAccount), 6, gtext::kPreferredBank.offset, gtext::kPreferredBank.width},
      {Kind::kText, QS_MEMBER(receiptsBankAccount), 6, gtext::kBankForReceipts.offset, gtext::kBankForReceipts.width},
      {Kind::kText, QS_MEMBER(companyName), 7, gtext::kName.offset, gtext::kName.width},
      {Kind::kText, QS_MEMBER(delivery1), 7, gtext::kDAddr1.offset, gtext::kDAddr1.width},
      {Kind::kText, QS_MEMBER(delivery2), 7, gtext::kDAddr2.offset, gtext::kDAddr2.width},
      {Kind::kText, QS_MEMBER(delivery3), 7, gtext::kDAddr3.offset, gtext::kDAddr3.width},
      {Kind::kText, QS_MEMBER(delivery4), 7, gtext::kDAddr4.offset, gtext::kDAddr4.width},
      {Kind::kText, QS_MEMBER(deliveryState), 7, gtext::kDState.offset, gtext::kDState.width},
      {Kind::kText, QS_MEMBER(deliveryPostcode), 7, gtext::kDZip.offset, gtext::kDZip.width},
      {Kind::kText, QS_MEMBER(debtorWriteOffAccount), 6, gtext::kDebtorWriteOff.offset, gtext::kDebtorWriteOff.width},
      {Kind::kText, QS_MEMBER(creditorWriteOffAccount), 6, gtext::kCreditorWriteOff.offset,
       gtext::kCreditorWriteOff.width},
      {Kind::kText, QS_MEMBER(pstAccount), 6, gtext::kPstSuspense.offset, gtext::kPstSuspense.width},
      {Kind::kUInt8, QS_MEMBER(kindFlags), 2, 62, 0},
      // The flags word the navigator's folder states share; its top bit marks the sample.
      {Kind::kInt32, QS_MEMBER(flags), 1, 56, 0},
      {Kind::kInt16, QS_SETTING(agingCycle), 2, 8, 0},
      {Kind::kInt16, QS_SETTING(defaultDebtorTerms), 2, 6, 0},
      {Kind::kUInt8, QS_SETTING(nameCodeLength), 5, 28, 0},
      {Kind::kText, QS_SETTING(defaultWIPAccount), 6, gtext::kDefaultJobWIP.offset, gtext::kDefaultJobWIP.width},
      {Kind::kDouble, QS_SETTING(defaultMarkup), 3, 0, 0},
      {Kind::kBool, QS_SETTING(extendedJobCosting), 4, 81, 0},
      {Kind::kBool, QS_SETTING(newJobsFlagged), 4, 154, 0},
      {Kind::kText, QS_SETTING(nextAP), 6, gtext::kSeqAP.offset, gtext::kSeqAP.width},
      {Kind::kText, QS_SETTING(nextCIPO), 6, gtext::kSeqON.offset, gtext::kSeqON.width},
      {Kind::kText, QS_SETTING(nextCR), 6, gtext::kSeqDCR.offset, gtext::kSeqDCR.width},
      {Kind::kText, QS_SETTING(nextDI), 6, gtext::kSeqDI.offset, gtext::kSeqDI.width},
      {Kind::kText, QS_SETTING(nextQUSO), 6, gtext::kSeqQU.offset, gtext::kSeqQU.width},
      {Kind::kText, QS_SETTING(nextRT), 6, gtext::kSeqCR.offset, gtext::kSeqCR.width},
      {Kind::kText, QS_SETTING(nextJB), 6, gtext::kNextJobNumber.offset, gtext::kNextJobNumber.width},
      {Kind::kInt32, QS_SETTING(nextJN), 1, 0, 0},
      {Kind::kInt32, QS_SETTING(secondJournalCounter), 1, 4, 0},
      {Kind::kInt32, QS_SETTING(nextBK), 1, 32, 0},
      {Kind::kUInt8, QS_SETTING(widthDI), 5, 2, 0},
      {Kind::kUInt8, QS_SETTING(widthCR), 5, 6, 0},
      {Kind::kUInt8, QS_SETTING(widthRT), 5, 4, 0},
      {Kind::kUInt8, QS_SETTING(widthQUSO), 5, 25, 0},
      {Kind::kUInt8, QS_SETTING(widthCIPO), 5, 26, 0},
      {Kind::kBool, QS_SETTING(receiptsShare), 4, 29, 0},
      {Kind::kBool, QS_SETTING(salesShare), 4, 152, 0},
      {Kind::kText, QS_COUNTRY(subLocale), 6, gtext::kSublocale.offset, gtext::kSublocale.width},
      {Kind::kText, QS_COUNTRY(currencySymbol), 6, gtext::kCurrencySymbol.offset, gtext::kCurrencySymbol.width},
      {Kind::kUInt8, QS_COUNTRY(currencySymbolPosition), 5, 30, 0},
  };
  // The model keeps the names as one run of seven per table, while the file keeps each group at
  // its own place with ten bytes a name. Colour 2 of table 1 is name 9 of the model and lies at
  // 428 + 20 = 448 in section 6.
  for (int table = 0; table < kColourTableCount; ++table)
    for (int colour = 0; colour < 7; ++colour)
      maps.push_back({Kind::kText,
                      offsetof(tDocGlobals, colourNames) + size_t(table * 7 + colour) * kColourNameBytes,
                      kColourNameBytes, 6, uint32_t(kColourGroupAt[table] + colour * 10), 10});
  for (int method = 0; method < kCustomPayMethodCount; ++method)
    maps.push_back({Kind::kText,
                    offsetof(tDocGlobals, payMethodNames) + size_t(method) * kPayMethodNameBytes,
                    kPayMethodNameBytes, 6, uint32_t(gtext::kPayMethod5.offset + method * 12), 12});
  return maps;
}

const std::vector<tMapping>& Mappings() {
  // Built at the first call and kept, so the references handed out stay valid.
  static const std::vector<tMapping> maps = MakeMappings();
  return maps;
}

void Load(const CGlobal& g, const tMapping& m, tDocGlobals& view) {
  auto* to = reinterpret_cast<unsigned char*>(&view) + m.member;
  switch (m.kind) {
    case Kind::kText: {
      Str255 text;
      g.Text(m.section, {uint16_t(m.offset), m.width}, text);
      std::memset(to, 0, m.size);
      // The member may be shorter than the stored field. A field of width 12 gives up to 11
      // characters, of which a member of 10 bytes keeps 9. ModelToSections leaves the stored bytes
      // alone unless the member changes, so the cut does not reach the file by itself.
      uint8_t length = uint8_t(std::min<size_t>(text[0], m.size - 1));
      to[0] = length;
      std::memcpy(to + 1, text + 1, length);
      return;
    }
    case Kind::kBool:
      *reinterpret_cast<bool*>(to) = g.Byte(m.section, m.offset) != 0;
      return;
    case Kind::kUInt8:
      *to = g.Byte(m.section, m.offset);
      return;
    case Kind::kInt16: {
      int16_t v = g.Short(m.section, m.offset);
      std::memcpy(to, &v, 2);
      return;
    }
    case Kind::kInt32: {
      int32_t v = g.Long(m.section, m.offset);
      std::memcpy(to, &v, 4);
      return;
    }
    case Kind::kDouble: {
      double v = g.Double(m.section, m.offset);
      std::memcpy(to, &v, 8);
      return;
    }
  }
}

void Store(CGlobal& g, const tMapping& m, const tDocGlobals& view) {
  const auto* from = reinterpret_cast<const unsigned char*>(&view) + m.member;
  switch (m.kind) {
    case Kind::kText: {
      Str255 text;
      // The cap keeps the copy inside the member even when its length byte claims more than the
      // member can hold.
      text[0] = uint8_t(std::min<size_t>(from[0], m.size - 1));
      std::memcpy(text + 1, from + 1, text[0]);
      g.SetText(m.section, {uint16_t(m.offset), m.width}, text);
      return;
    }
    case Kind::kBool:
      // Load takes any nonzero byte as true, but a changed value is stored as exactly 1 or 0.
      g.SetByte(m.section, m.offset, *reinterpret_cast<const bool*>(from) ? 1 : 0);
      return;
    case Kind::kUInt8:
      g.SetByte(m.section, m.offset, *from);
      return;
    case Kind::kInt16: {
      int16_t v;
      std::memcpy(&v, from, 2);
      g.SetShort(m.section, m.offset, v);
      return;
    }
    case Kind::kInt32: {
      int32_t v;
      std::memcpy(&v, from, 4);
      g.SetLong(m.section, m.offset, v);
      return;
    }
    case Kind::kDouble: {
      double v;
      std::memcpy(&v, from, 8);
      g.SetDouble(m.section, m.offset, v);
      return;
    }
  }
}

// The role names of the model from the stored list: the first sixteen names of the
// ";"-separated text, each cut to 31 bytes.
void LoadRoles(const CGlobal& g, tDocSettings& s) {
  Str255 roles;
  g.Text(6, gtext::kContactRoles, roles);
  std::string text = PToStd(roles);
  size_t start = 0;
  for (int n = 0; n < kContactRoleCount; ++n) {
    s.roleNames[n][0] = 0;
    // After the last name start is one past the text's end, so the remaining roles stay empty. A
    // text ending in ";" leaves start equal to the size and gives one more empty name. "A;;B"
    // gives A, an empty name and B.
    if (start > text.size()) continue;
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, std::min<size_t>(end - start, sizeof(Str31) - 1));
    StdToP(name, s.roleNames[n]);
    start = end + 1;
  }
}

void StoreRoles(CGlobal& g, const tDocSettings& s) {
  // Empty roles at the end are dropped, but those between names keep their separator so that later
  // names keep their numbers: A, empty, B and thirteen empty roles become "A;;B". With no names at
  // all last ends at -1 and the text is empty.
  int last = kContactRoleCount - 1;
  while (last >= 0 && s.roleNames[last][0] == 0) --last;
  std::string text;
  for (int n = 0; n <= last; ++n) {
    if (n > 0) text += ';';
    text += PToStd(s.roleNames[n]);
  }
  Str255 roles;
  // The joined names can exceed what a length byte counts, so the list is cut at 255 bytes,
  // possibly inside a name.
  StdToP(text.substr(0, 255), roles);
  g.SetText(6, gtext::kContactRoles, roles);
}

// Only the counted bytes are compared, so leftovers behind a shorter name do not count as a change
// and do not cause the stored list to be rewritten.
bool SameRoles(const tDocSettings& a, const tDocSettings& b) {
  for (int n = 0; n < kContactRoleCount; ++n)
    if (a.roleNames[n][0] != b.roleNames[n][0] ||
        std::memcmp(a.roleNames[n] + 1, b.roleNames[n] + 1, a.roleNames[n][0]) != 0)
      return false;
  return true;
}

// The views as the sections give them.
void LoadView(const CGlobal& g, tDocGlobals& view) {
  for (const tMapping& m : Mappings()) Load(g, m, view);
  LoadRoles(g, view.settings);
  // The country number is derived from this letter on each load. ModelToSections stores only the
  // letter, so a change made to settings.country alone is lost at the next load.
  const char letter = char(g.Byte(5, 27));
  view.countrySettings.letter = letter;
  view.settings.country = int16_t(CountryNumberfromCode(letter));
  // This is a copy for reading. ModelToSections does not store it, so changes to the periods have
  // to go through Periods(), which points at the section itself.
  std::memcpy(&view.periods, g.Section(8), sizeof(tPerData));
}

}  // namespace

// ---- Values ---------------------------------------------------------------------------------

unsigned char* CGlobal::Section(int section) {
  if (section < 1 || section > kSectionCount) QS_FAIL("bad globals section");
  return stored + kSectionAt[section];
}

const unsigned char* CGlobal::Section(int section) const {
  if (section < 1 || section > kSectionCount) QS_FAIL("bad globals section");
  return stored + kSectionAt[section];
}

int32_t CGlobal::Long(int section, uint32_t offset) const {
  CheckPlace(section, offset, 4);
  const unsigned char* p = Section(section) + offset;
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void CGlobal::SetLong(int section, uint32_t offset, int32_t value) {
  CheckPlace(section, offset, 4);
  unsigned char* p = Section(section) + offset;
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(value) >> (8 * i));
}

int16_t CGlobal::Short(int section, uint32_t offset) const {
  CheckPlace(section, offset, 2);
  const unsigned char* p = Section(section) + offset;
  return int16_t(uint16_t(p[0] | p[1] << 8));
}

void CGlobal::SetShort(int section, uint32_t offset, int16_t value) {
  CheckPlace(section, offset, 2);
  unsigned char* p = Section(section) + offset;
  p[0] = uint8_t(uint16_t(value));
  p[1] = uint8_t(uint16_t(value) >> 8);
}

uint8_t CGlobal::Byte(int section, uint32_t offset) const {
  CheckPlace(section, offset, 1);
  return Section(section)[offset];
}

void CGlobal::SetByte(int section, uint32_t offset, uint8_t value) {
  CheckPlace(section, offset, 1);
  Section(section)[offset] = value;
}

double CGlobal::Double(int section, uint32_t offset) const {
  CheckPlace(section, offset, 8);
  const unsigned char* p = Section(section) + offset;
  uint64_t bits = 0;
  // The stored order is low byte first, so the loop starts at the last byte and pushes each one up
  // by eight bits. The number is then copied bit for bit, without any numeric conversion.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void CGlobal::SetDouble(int section, uint32_t offset, double value) {
  CheckPlace(section, offset, 8);
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  unsigned char* p = Section(section) + offset;
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

// The contact roles field has width 0 in the table: it runs to 256 bytes.
static uint32_t Width(tGlobalText field) {
  return field.width == 0 ? uint32_t(kContactRolesBytes) : field.width;
}

void CGlobal::Text(int section, tGlobalText field, StringPtr out) const {
  const uint32_t width = Width(field);
  CheckPlace(section, field.offset, width);
  const unsigned char* p = Section(section) + field.offset;
  // The stored length byte is not relied on: in a field of width 10, a length of 200 reads as 9
  // characters. The out buffer needs room for the field's full width, 256 bytes for the contact
  // roles.
  const uint8_t length = uint8_t(std::min<uint32_t>(p[0], width - 1));
  out[0] = length;
  std::memcpy(out + 1, p + 1, length);
}

void CGlobal::SetText(int section, tGlobalText field, ConstStringPtr text) {
  const uint32_t width = Width(field);
  CheckPlace(section, field.offset, width);
  unsigned char* p = Section(section) + field.offset;
  // Clearing the whole field keeps the tail of a longer old value out of the file. Because this
  // comes before the copy, text must not point into the same field.
  std::memset(p, 0, width);
  const uint8_t length = uint8_t(std::min<uint32_t>(text[0], width - 1));
  p[0] = length;
  std::memcpy(p + 1, text + 1, length);
}

void CGlobal::SetText(int section, tGlobalText field, const char* text) {
  Str255 p;
  StdToP(std::string_view(text).substr(0, 255), p);
  SetText(section, field, p);
}

// The structure lies directly over the stored bytes, so its layout is the file's layout, and a
// change through this pointer is what WriteDocGlobals writes. The model's own periods show it only
// after the next SectionsToModel.
tPerData* CGlobal::Periods() {
  return reinterpret_cast<tPerData*>(Section(8));
}

void CGlobal::ZeroGlobals() {
  std::memset(stored, 0, sizeof stored);
  // The model must be reset before SectionsToModel, which carries some members over from the old
  // model; otherwise the linked account of the previous document would pass into the new one.
  model = tDocGlobals();
  synced = tDocGlobals();
  SectionsToModel();
}

// ---- The views ------------------------------------------------------------------------------

void CGlobal::SectionsToModel() {
  // Mapped changes in the model that have not yet gone through ModelToSections are lost here,
  // since the fresh view takes those values from the sections.
  tDocGlobals fresh;
  LoadView(*this, fresh);
  // What the sections do not hold (the linked account, say) stays the model's own.
  fresh.promptPaymentTaxMode = model.promptPaymentTaxMode;
  std::memcpy(fresh.linkedAccount, model.linkedAccount, sizeof fresh.linkedAccount);
  fresh.settings.defaultNameTypes = model.settings.defaultNameTypes;
  fresh.settings.newJobsFlagged = model.settings.newJobsFlagged;
  fresh.countrySettings.twoTierTax = model.countrySettings.twoTierTax;
  model = fresh;
  // With both copies equal, the next ModelToSections sees just the changes made after this point.
  synced = fresh;
}

void CGlobal::ModelToSections() {
  // Only what the model changed since it last agreed with the sections is stored: a value
  // set in the sections directly meanwhile stays, and a field the views hold in another
  // form (the role list, a text cut to a shorter member) keeps its stored bytes.
  const auto* now = reinterpret_cast<const unsigned char*>(&model);
  const auto* before = reinterpret_cast<const unsigned char*>(&synced);
  for (const tMapping& m : Mappings()) {
    // Texts are compared by length and then by the counted bytes alone, so stale bytes behind a
    // shortened text do not matter. The other kinds are compared over the whole member.
    bool same = m.kind == Kind::kText
                    ? now[m.member] == before[m.member] &&
                          std::memcmp(now + m.member + 1, before + m.member + 1, now[m.member]) == 0
                    : std::memcmp(now + m.member, before + m.member, m.size) == 0;
    if (!same) Store(*this, m, model);
  }
  if (!SameRoles(model.settings, synced.settings)) StoreRoles(*this, model.settings);
  if (model.countrySettings.letter != synced.countrySettings.letter)
    SetByte(5, 27, uint8_t(model.countrySettings.letter));
  // Loading again gives the model what the sections could actually hold: a text longer than its
  // stored field comes back cut, and synced agrees with it.
  SectionsToModel();
}

// ---- Reading and writing --------------------------------------------------------------------

void CGlobal::ReadDocGlobals(CFileSys* fs) {
  // Without a file system the sections stay as they are, and only the defaults, the checks and the
  // reload below are applied.
  if (fs != nullptr) {
    unsigned char raw[kStoredDirectoryBytes] = {};
    // A failed read may leave part of the directory behind, so it is zeroed again. Ten zeros give
    // every section a length of 0, and all of them are then cleared.
    if (fs->ReadAppl(raw, 0, sizeof raw) != noErr) std::memset(raw, 0, sizeof raw);
    uint16_t d[10];
    for (int i = 0; i < 10; ++i) d[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    for (int k = 1; k <= kSectionCount; ++k) {
      unsigned char* section = Section(k);
      const uint32_t full = kSectionLength[k];
      // The 16-bit difference is taken as signed, so entries that run backwards give a negative
      // length and the section reads as zeros. Entries 356 and 391 give 35 bytes; 391 followed by
      // 356 gives -35 and nothing is read.
      const int32_t storedLength = int16_t(uint16_t(d[k] - d[k - 1]));
      // Only the stored part is read, so that a short last section at the end of the area
      // still reads.
      const uint32_t take = storedLength <= 0 ? 0 : std::min<uint32_t>(full, uint32_t(storedLength));
      // A failed read clears the full section, so that no bytes of a previous document or of a
      // partial read remain.
      if (take == 0 || fs->ReadAppl(section, d[k - 1], take) != noErr) {
        std::memset(section, 0, full);
        continue;
      }
      std::memset(section + take, 0, full - take);
    }
    stored[kSectionAt[6] + kSectionLength[6]] = 0;  // the spare byte
    // The company details of this program's documents lie past the block size.
    if (fs->SuperBlock() != nullptr && fs->SuperBlock()->GetAuxApplPos() != 0) {
      // This comes after the loop, which has cleared section 7 when its directory entries are
      // equal, as they are in the layout written here. A failure clears it once more.
      if (fs->ReadAppl(Section(7), fs->BlockFile()->BlockSize(), kSectionLength[7]) != noErr)
        std::memset(Section(7), 0, kSectionLength[7]);
    }
    unsigned char* guid = Section(6) + gtext::kGuid.offset;
    if (guid[0] != kGuidLength) MakeGUID(guid);
    unsigned char* uuid = Section(6) + gtext::kDocumentUUID.offset;
    if (uuid[0] != kUUIDLength) MakeUUID36(uuid);
    // This runs before the final SectionsToModel, so the country number is derived from the
    // upper-case letter.
    if (Byte(5, 27) == 'c') {
      SetByte(5, 27, 'C');
      SetText(6, gtext::kSublocale, "NS");
    }
  }
  if (Byte(6, gtext::kContactRoles.offset) == 0) {
    // The preferred role is replaced together with the list, because a stored choice would refer
    // to names that are no longer there.
    SetLong(1, 64, kDefaultPreferredRole);
    SetText(6, gtext::kContactRoles, kDefaultContactRoles);
  }
  if (HasControlByte(Section(6) + gtext::kContactRoles.offset)) SetByte(6, gtext::kContactRoles.offset, 0);
  for (const tCheckedFields& fields : kCheckedFields) {
    for (int n = 0; n < fields.count; ++n) {
      unsigned char* field = Section(6) + fields.first.offset + n * fields.first.width;
      // The length test has to come first: it stops HasControlByte from running past the field on
      // a garbage length. Clearing the length byte is enough, since Text copies only the counted
      // bytes.
      if (field[0] >= fields.limit || HasControlByte(field)) field[0] = 0;
    }
  }
  SectionsToModel();
}

OSErr CGlobal::WriteDocGlobals(CFileSys* fs) {
  // Without this step, edits made through the model since the last synchronisation would be
  // missing from the file.
  ModelToSections();
  unsigned char directory[kStoredDirectoryBytes];
  for (int i = 0; i < 10; ++i) {
    directory[2 * i] = uint8_t(kWrittenDirectory[i]);
    directory[2 * i + 1] = uint8_t(kWrittenDirectory[i] >> 8);
  }
  OSErr first = noErr;
  // The first error is kept and the remaining parts are still written, so a caller that sees an
  // error must expect a partly updated area.
  auto note = [&](OSErr error) {
    if (first == noErr) first = error;
  };
  note(fs->WriteAppl(directory, 0, sizeof directory));
  for (int k = 1; k <= 6; ++k) note(fs->WriteAppl(Section(k), kWrittenDirectory[k - 1], kSectionLength[k]));
  note(fs->WriteAppl(Section(7), fs->BlockFile()->BlockSize(), kSectionLength[7]));
  // Section 8 begins at entry 7, which is 3093, right where section 6 ends, because section 7
  // takes no room in the main range.
  note(fs->WriteAppl(Section(8), kWrittenDirectory[7], kSectionLength[8]));
  return first;
}

// ---- Identity -------------------------------------------------------------------------------

std::string InstallationIdentifier() {
  static std::string identifier;
  if (!identifier.empty()) return identifier;
  CFileSpec support;
  support.SpecifyInMagicFolder(kUserSupportFolder, "quillstack", kSpecifyOnly);
  std::string folder = support.GetNativePathString();
  std::string path = folder.empty() ? std::string() : folder + "/installation-id";
  if (!path.empty()) {
    std::ifstream in(path);
    std::string line;
    // Anything but eight lower-case hex digits is rejected, and a new identifier then overwrites
    // the file.
    if (std::getline(in, line) && line.size() == 8 &&
        line.find_first_not_of("0123456789abcdef") == std::string::npos)
      identifier = line;
  }
  if (identifier.empty()) {
    std::random_device random;
    char text[9];
    // The leading zeros keep the length at eight, which the check above demands on the next start:
    // 0x1a2b becomes 00001a2b.
    std::snprintf(text, sizeof text, "%08x", unsigned(random()));
    identifier = text;
    if (!path.empty()) {
      std::error_code ignored;
      // create_directories returns true only when it made the folder, so the permissions of an
      // existing folder are left alone. If the file cannot be written the identifier still serves
      // until the program ends, and the next start makes another.
      if (std::filesystem::create_directories(folder, ignored))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
      std::ofstream out(path, std::ios::trunc);
      out << identifier << "\n";
      if (!out) ConsoleOutput("[ERROR] could not keep the installation identifier at %s", path.c_str());
    }
  }
  return identifier;
}

void MakeGUID(unsigned char* guid) {
  Str255 name;
  GetCurrentDocumentName(name, false);
  Str255 prefix;
  StdToP(InstallationIdentifier(), prefix);
  const uint32_t checksum = adler32crc(0, name + 1, name[0]);
  Str255 text;
  // The parts vary in length, as the hex numbers have no leading zeros; the closing run of x fills
  // up short results before the text is cut to 29 characters. With eight digits each for the
  // installation, checksum and date, five characters remain for the ticks and the name.
  psprintf(text, "%#s%x%x%x%#sxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", prefix, unsigned(checksum),
           unsigned(CurrentDateTime()), unsigned(GetCurrentTicks()), name);
  guid[0] = kGuidLength;
  std::memcpy(guid + 1, text + 1, kGuidLength);
}

void MakeUUID36(unsigned char* uuid) {
  uuid_t id;
  uuid_generate(id);
  // The printed form is 36 characters and a terminator. Only the 36 are copied behind the length
  // byte, so the target needs 37 bytes.
  char text[37];
  uuid_unparse_lower(id, text);
  uuid[0] = kUUIDLength;
  std::memcpy(uuid + 1, text, kUUIDLength);
}

void InitialiseGlobals() {
  // SectionsToModel assigns into the existing model instead of replacing the object, so this
  // pointer stays good when another document is read.
  gDocGlobals = &gGlobals.Model();
  // An open document binds the model's services too: the periods over section 8, and the
  // tax-rates list read from the document (empty in a new one).
  if (gIFS != nullptr && gIFS->IsOpen())
    BindDocumentServices(gIFS, gGlobals.Periods());
  else
    gPeriods.IPeriods(gGlobals.Periods());
}
