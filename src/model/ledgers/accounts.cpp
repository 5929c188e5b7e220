// Account, department, link and general-code records: their defaults, field checks and
// the code helpers that need no document. What asks the document's tables (deletion
// rules, look-ups by code) is in accountrules.cpp.
#include "model/ledgers/accounts.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/document/docglobals.h"
#include "model/records/enumfields.h"
#include "schema/schema.h"

namespace {

// Two blanks, not zero, mark an account without a system type; SystemAccountType finds no pair for
// them and answers 0.
constexpr uint16_t kNoSystem = TwoLetterCode("  ");
constexpr int kGeneralCodeMax = 7;

bool KeepsPandL(uint16_t type) {
  return type == TwoLetterCode("IN") || type == TwoLetterCode("SA") || type == TwoLetterCode("CS") ||
         type == TwoLetterCode("EX");
}

}  // namespace

// --- CAccount ---

CAccount::CAccount() : CRecord(kAccountFile) {}

void CAccount::New() {
  CRecord::New();
  WSystem(kNoSystem);
  WType(TwoLetterCode("EX"));
  SetText(kTaxCode, std::string_view("G"));
  SetText(kGroup, std::string_view());
  WCreated(CurrentDateTime());
}

void CAccount::Duplicate() {
  CRecord::Duplicate();
  WCreated(CurrentDateTime());
}

void CAccount::Write() {
  // The type decides at write time, so an account changed from EX to another type outside the four
  // loses its PandL code here, before the base class stores the record.
  if (!KeepsPandL(RType())) SetText(kPandL, std::string_view());
  CRecord::Write();
}

void CAccount::Fetch(int16_t field, StringPtr text) {
  // Only the text handed out is masked; the stored tax code stays and shows again once suppression
  // ends. RGstType masks the same way for callers that bypass Fetch.
  if (field == kTaxCode && gDocGlobals && gDocGlobals->gstProcessingSuppressed) {
    StdToP("*", text);
    return;
  }
  CRecord::Fetch(field, text);
}

void CAccount::RGstType(StringPtr code) const {
  if (gDocGlobals && gDocGlobals->gstProcessingSuppressed)
    StdToP("*", code);
  else
    GetText(kTaxCode, code);
}

bool CAccount::TestMutability(int16_t field, StringPtr proposed) {
  switch (field) {
    case kTaxCode:
      // An account with a system type keeps its tax code, whatever is proposed.
      if (RSystem() != kNoSystem) return false;
      // Upper-cases the caller's own buffer, so the proposal comes back changed even when it is
      // refused.
      UpperStringUTF8(proposed);
      return TaxCodeExists(proposed) || CRecord::TestMutability(field, proposed);
    case kColour:
      return IsGoodColourName(proposed, kAccountFile);
    // Empty, or exactly one capital letter: "i" and "IT" are both refused.
    case kEBITDA:
      return proposed[0] == 0 ||
             (proposed[0] == 1 && (proposed[1] == 'I' || proposed[1] == 'T' || proposed[1] == 'D'));
    default:
      return CRecord::TestMutability(field, proposed);
  }
}

int16_t CAccount::RColour() {
  return GetShort(kColour);
}

void CAccount::WLongComment(const std::string& text) {
  WLongField(kComments, text.data(), int16_t(std::min<std::size_t>(text.size(), kLongFieldMaxText + 3)));
}

void CAccount::SetFlags(int16_t mask, bool on) {
  int16_t flags = GetShort(kFlags);
  // Bits outside the mask keep their value: flags 5 with mask 4 off gives 1. The sign bit is the
  // one NonPostingAcct tests, as a negative value.
  SetShort(kFlags, int16_t(on ? (flags | mask) : (flags & ~mask)));
}

// --- CDepartment, CDeptSetLink ---

CDepartment::CDepartment() : CRecord(kDepartmentFile) {}

CDeptSetLink::CDeptSetLink() : CRecord(kLinkFile) {}

// --- CGeneral ---

CGeneral::CGeneral() : CRecord(kGeneralFile) {}

void CGeneral::IGeneral(CSelection* boundTo, char prefixLetter) {
  IRecord(boundTo);
  prefix = prefixLetter;
}

// Works in place, so the buffer needs room for one byte more than the code. With prefix 'C', "AB"
// has its two bytes moved up one, its length set to 3 and becomes "CAB". The regions overlap,
// hence memmove; a code of 255 bytes loses its last one.
void CGeneral::Prefix(StringPtr code) const {
  std::memmove(code + 2, code + 1, std::min<int>(code[0], 254));
  code[0] = uint8_t(std::min<int>(code[0] + 1, 255));
  code[1] = uint8_t(prefix);
}

// Drops the first byte whatever letter it is, without comparing it with the object's prefix.
void CGeneral::RCode(StringPtr code) const {
  GetText(kCode, code);
  if (code[0] > 0) PStringRemoveLeading(code, 1);
}

void CGeneral::WCode(ConstStringPtr code) {
  Str255 stored;
  // The limit counts the length byte, so 7 characters remain before the prefix is added. An empty
  // code is stored as the prefix alone, which RCode reads back as empty.
  CopyPStringLL(code, stored, kGeneralCodeMax + 1);
  Prefix(stored);
  SetText(kCode, stored);
}

void CGeneral::Fetch(int16_t field, StringPtr text) {
  if (field == kCode)
    RCode(text);
  else
    CRecord::Fetch(field, text);
}

// Mirrors Fetch, so text read through one and stored through the other neither gains nor loses a
// prefix letter.
void CGeneral::Stash(int16_t field, ConstStringPtr text) {
  if (field == kCode)
    WCode(text);
  else
    CRecord::Stash(field, text);
}

// --- Codes and names ---

uint16_t SystemAccountType(uint16_t system) {
  struct Pair {
    uint16_t system, type;
  };
  static constexpr Pair kTypes[] = {
      {TwoLetterCode("AP"), TwoLetterCode("CL")}, {TwoLetterCode("AR"), TwoLetterCode("CA")},
      {TwoLetterCode("BK"), TwoLetterCode("CA")}, {TwoLetterCode("GP"), TwoLetterCode("CA")},
      {TwoLetterCode("GR"), TwoLetterCode("CL")}, {TwoLetterCode("PL"), TwoLetterCode("SF")},
  };
  for (const Pair& pair : kTypes)
    if (pair.system == system) return pair.type;
  // CAccount::IsDeletable takes 0 to mean that no account of this system type has to remain.
  return 0;
}

void AccountTypeName(uint16_t type, StringPtr name) {
  struct Name {
    uint16_t type;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {TwoLetterCode("AP"), "Accounts Payable"},  {TwoLetterCode("AR"), "Accounts Receivable"},
      {TwoLetterCode("BK"), "Bank"},              {TwoLetterCode("CA"), "Current Asset"},
      {TwoLetterCode("CL"), "Current Liability"}, {TwoLetterCode("EX"), "Expense"},
      {TwoLetterCode("FA"), "Fixed Asset"},       {TwoLetterCode("IN"), "Income"},
      {TwoLetterCode("PL"), "Profit & Loss"},     {TwoLetterCode("SF"), "Shareholders' Funds"},
      {TwoLetterCode("TA"), "Term Asset"},        {TwoLetterCode("TL"), "Term Liability"},
  };
  // These two names are built at run time from gTaxName, so the table below has no entry for them.
  if (type == TwoLetterCode("GP") || type == TwoLetterCode("GR")) {
    CopyPString(gTaxName, name);
    ConcatCtoPString(name, type == TwoLetterCode("GP") ? " Paid" : " Received");
    return;
  }
  for (const Name& entry : kNames) {
    if (entry.type == type) {
      StdToP(entry.name, name);
      return;
    }
  }
}

void ExtractAccount(ConstStringPtr code, StringPtr account) {
  int n = 0;
  while (n < code[0] && code[n + 1] != '-') ++n;
  account[0] = 0;
  if (n == 0) return;
  // The dash is sought over the whole code and the cut comes after: "12345678-AB" gives "1234567".
  // A code starting with '-' gives an empty account.
  std::string_view text(reinterpret_cast<const char*>(code + 1), std::size_t(std::min(n, 7)));
  StdToP(text, account);
}

void ExtractDept(ConstStringPtr code, StringPtr dept) {
  // Cleared before the code is read, so dept must not share the code's buffer.
  dept[0] = 0;
  int dash = 0;
  for (int i = 1; i <= std::min<int>(code[0], 7); ++i) {
    if (code[i] == '-') {
      dash = i;
      break;
    }
  }
  // "1200-SYD" has its dash at 5, so the department starts at byte 6. In "1234567-AB" the dash is
  // byte 8, beyond the search, and the fixed start at 9 still gives "AB". A code ending at its
  // dash leaves dept empty.
  int from = dash > 0 ? dash + 1 : 9;
  if (from > code[0]) return;
  std::string_view text(reinterpret_cast<const char*>(code + from),
                        std::size_t(std::min(code[0] - from + 1, 5)));
  StdToP(text, dept);
}

bool IsLinkedPrefAcct(ConstStringPtr code) {
  // The length test keeps an empty code from matching when no linked account is set.
  return gDocGlobals && gDocGlobals->linkedAccount[0] > 0 &&
         MatchPStrings(code, gDocGlobals->linkedAccount) == 0;
}
