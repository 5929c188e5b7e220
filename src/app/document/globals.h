// CGlobal, the one record of the document globals and the application data. Its stored
// part is the eight sections of the document's settings and counters, kept in memory in
// the order 1, 2, 4, 5, 3, 6, 7, 8 and read and written field by field, little-endian, at
// fixed offsets; the document stores them in its application area behind a directory of
// section offsets (globals.cpp describes the stored form). The data model reads the same
// values through its views (tDocGlobals, tDocSettings, the periods block), which the
// record brings up to date after every read, restore and rollback, and whose changes it
// takes back before the sections are journalled or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/document/appdata.h"
#include "model/document/docglobals.h"
#include "platform/mactypes.h"

class CFileSys;

// The current format version of documents.
inline constexpr int16_t kCurrentDocVersion = 28;
inline constexpr int16_t kStandardDocKind = 4;
// Open-state markers.
inline constexpr int32_t kMarkerClosed = int32_t(MakeFourCC("CLSD"));
inline constexpr int32_t kMarkerOpening = int32_t(MakeFourCC("OPEN"));
inline constexpr int32_t kMarkerOpen = int32_t(MakeFourCC("open"));

inline constexpr int kSectionCount = 8;
inline constexpr uint32_t kSectionLength[kSectionCount + 1] = {0, 68, 72, 16, 180, 35, 2702, 766, 1556};
// Where each section lies in the record. The journal keeps its areas in whole 16-bit
// words, so one spare byte, always zero, follows section 6 and the first area is 3074 bytes.
inline constexpr uint32_t kSectionAt[kSectionCount + 1] = {0, 0, 68, 355, 140, 320, 371, 3074, 3840};
// Section 5, offset 32: the accounts list's remembered sidebar view (an index 0 to 9).
inline constexpr uint32_t kAccountsListViewAt = 32;
inline constexpr uint32_t kStoredBytes = 5396;
inline constexpr uint32_t kGlobalsAreaBytes = 3074;  // sections 1 to 6 and the spare byte
inline constexpr uint32_t kStoredDirectoryBytes = 20;

// Offsets and widths (the length byte included) of the text fields of sections 6 and 7.
struct tGlobalText {
  uint16_t offset;
  uint8_t width;
};
namespace gtext {
inline constexpr tGlobalText kPreferredBank{0, 8}, kPasswordHash{8, 30}, kDebtorWriteOff{38, 14},
    kCreditorWriteOff{52, 14}, kSeqCP{80, 12},
    kSeqCR{92, 12}, kSeqCCP{104, 12}, kSeqDCR{116, 12}, kSeqDI{128, 12}, kSeqON{140, 12},
    kSeqQU{152, 12}, kProductDeptName{164, 20}, kNextJobNumber{212, 10}, kDefaultJobWIP{246, 14},
    kBankForReceipts{260, 8}, kTransColour1{428, 10}, kGuid{672, 30}, kSeqAP{702, 12},
    kLastUsedVersion{714, 12}, kBaseCurrency{946, 4}, kCurrencySymbol{950, 10},
    kPayMethod5{960, 12}, kSublocale{1308, 4}, kPstSuspense{1312, 14}, kNavigatorTab{1386, 32},
    kDocumentUUID{1432, 38}, kUnused1{1470, 20}, kStockLocation{1530, 16}, kContactRoles{1546, 0},
    kUser4Name{1802, 16}, kDefaultUser4{1882, 32}, kNameColour1{2042, 10}, kProdUser5Name{2462, 12},
    kFreightCode{2606, 32};
// Section 6's control, default and linked account settings (an account, or "account-dept"),
// which no account they name may stop being a posting account while it is set. The remembered
// banks of funds transfers are choices, not settings, and are left out.
inline constexpr tGlobalText kAccountSettings[] = {
    kPreferredBank,      kDebtorWriteOff,  kCreditorWriteOff, {66, 14},     {184, 14},    {198, 14},
    kDefaultJobWIP,      kBankForReceipts, {268, 14},         {282, 14},    {296, 14},    {310, 8},
    {334, 14},           {616, 14},        {630, 14},         {644, 14},    {658, 14},    {1280, 14},
    {1294, 14},          kPstSuspense,     {1358, 14},        {1372, 14},   {1418, 14}};
// Section 7, the company details.
inline constexpr tGlobalText kName{0, 80}, kAddr1{80, 40}, kAddr2{120, 40}, kAddr3{160, 40},
    kDAddr1{200, 40}, kDAddr2{240, 40}, kDAddr3{280, 40}, kPhone{320, 22}, kFax{342, 22},
    kEmail{364, 50}, kGstNum{414, 20}, kIrdNum{434, 20}, kMobile{454, 22}, kState{476, 4},
    kZip{480, 12}, kDState{492, 4}, kDZip{496, 12}, kAddr4{508, 40}, kDAddr4{548, 40},
    kWeb{588, 50}, kRemitMsg{638, 128};
}  // namespace gtext
inline constexpr int kContactRolesBytes = 256;
// The first of the six colour groups after the transactions' one, each of seven names.
inline constexpr int kColourGroupBytes = 70;

class CGlobal {
 public:
  // Fills the stored part from the document and normalises it; with no file system it
  // only normalises the record. Damaged or short sections read as zeros.
  void ReadDocGlobals(CFileSys* fs);
  // Writes the directory and the sections; the first write error, else 0.
  OSErr WriteDocGlobals(CFileSys* fs);
  bool Accepted() const { return Byte(4, 0) == 1; }
  void ZeroGlobals();

  // Values of the stored part by section (1 to 8) and offset in the section. An offset
  // outside the section is a failure of the caller.
  int32_t Long(int section, uint32_t offset) const;
  void SetLong(int section, uint32_t offset, int32_t value);
  int16_t Short(int section, uint32_t offset) const;
  void SetShort(int section, uint32_t offset, int16_t value);
  uint8_t Byte(int section, uint32_t offset) const;
  void SetByte(int section, uint32_t offset, uint8_t value);
  double Double(int section, uint32_t offset) const;
  void SetDouble(int section, uint32_t offset, double value);
  // A text field of section 6 or 7 as a P-string (cut to the field); a stored length
  // beyond the field reads as the field's width less one.
  void Text(int section, tGlobalText field, StringPtr out) const;
  // Cut to the field, the rest of the field zeroed.
  void SetText(int section, tGlobalText field, ConstStringPtr text);
  void SetText(int section, tGlobalText field, const char* text);
  unsigned char* Section(int section);
  const unsigned char* Section(int section) const;
  unsigned char* Stored() { return stored; }
  const unsigned char* Stored() const { return stored; }

  // The model's views follow the sections: after a read, a restore or a rollback.
  void SectionsToModel();
  // The views' changes since they last agreed reach the sections, and the views then
  // follow the sections: before a journal entry or a write.
  void ModelToSections();
  tDocGlobals& Model() { return model; }
  // The periods block, section 8, to which gPeriods is bound.
  tPerData* Periods();

  // The application data.
  tAppData app;

 private:
  unsigned char stored[kStoredBytes] = {};
  tDocGlobals model;
  tDocGlobals synced;  // the model as it last agreed with the sections
};

extern CGlobal gGlobals;

// Makes the periods object over section 8 and an empty tax-rates list, and binds the
// model's views of the globals.
void InitialiseGlobals();
// A new document GUID of 29 characters, as a P-string.
void MakeGUID(unsigned char* guid);
// A new UUID in its 36-character text form, as a P-string (38 bytes at least).
void MakeUUID36(unsigned char* uuid);
// The identifier of this installation that begins every GUID: random, made once and kept
// in the support folder.
std::string InstallationIdentifier();
