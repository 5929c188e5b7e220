// The chart of accounts and its companions: accounts, departments, the links that put
// departments into groups, and general codes (account categories, department
// classifications, department groups and year names under one-letter prefixes). Also the
// account type names and the helpers that split and name account-department codes
// ("account-dept").
#pragma once

#include <cstdint>
#include <string>

#include "model/records/record.h"
#include "platform/mactypes.h"

class CAccount : public CRecord {
 public:
  enum : int16_t {
    kCode = 4,
    kType = 5,
    kGroup = 6,
    kCategory = 7,
    kDescription = 8,
    kPandL = 9,
    kTaxCode = 10,
    kFlags = 11,
    kSystem = 12,
    kCreated = 13,
    kCategory2 = 14,
    kCategory3 = 15,
    kCategory4 = 16,
    kAccountantCode = 17,
    kColour = 18,
    kCurrency = 19,
    kSecurityLevel = 20,
    kBankAccountNumber = 21,
    kManualChequeNumber = 23,
    kPrintedChequeNumber = 24,
    kComments = 26,
    kManualChequeNumDigits = 27,
    kPrintedChequeNumDigits = 28,
    kCashflow = 33,
    kCashforecast = 34,
    kEBITDA = 35,
  };

  CAccount();

  // A new account: no system type, type EX, tax code "G", no group, created now.
  void New() override;
  void Duplicate() override;  // created now
  void Write() override;      // PandL kept only for IN, SA, CS and EX
  void Fetch(int16_t field, StringPtr text) override;
  bool TestMutability(int16_t field, StringPtr proposed) override;
  bool IsDeletable() override;
  bool IsBusy() override;
  int16_t RColour() override;

  void RCode(StringPtr code) const { GetText(kCode, code); }
  void WCode(ConstStringPtr code) { SetText(kCode, code); }
  void RAltCode(StringPtr code) const { GetText(kAccountantCode, code); }
  void WAltCode(ConstStringPtr code) { SetText(kAccountantCode, code); }
  void RDescription(StringPtr text) const { GetText(kDescription, text); }
  void WDescription(ConstStringPtr text) { SetText(kDescription, text); }
  uint16_t RType() const { return GetTwoLetter(kType); }
  void WType(uint16_t type) { SetTwoLetter(kType, type); }
  void RSet(StringPtr group) const { GetText(kGroup, group); }
  void WSet(ConstStringPtr group) { SetText(kGroup, group); }
  void RCategory(StringPtr code) const { GetText(kCategory, code); }
  void WCategory(ConstStringPtr code) { SetText(kCategory, code); }
  void RCategory2(StringPtr code) const { GetText(kCategory2, code); }
  void WCategory2(ConstStringPtr code) { SetText(kCategory2, code); }
  void RCategory3(StringPtr code) const { GetText(kCategory3, code); }
  void WCategory3(ConstStringPtr code) { SetText(kCategory3, code); }
  void RCategory4(StringPtr code) const { GetText(kCategory4, code); }
  void WCategory4(ConstStringPtr code) { SetText(kCategory4, code); }
  void RPandL(StringPtr code) const { GetText(kPandL, code); }
  void WPandL(ConstStringPtr code) { SetText(kPandL, code); }
  // "*" while the document suppresses tax processing.
  void RGstType(StringPtr code) const;
  void WGstType(ConstStringPtr code) { SetText(kTaxCode, code); }
  uint16_t RSystem() const { return GetTwoLetter(kSystem); }
  void WSystem(uint16_t type) { SetTwoLetter(kSystem, type); }
  void WColour(int16_t colour) { SetShort(kColour, colour); }
  void RBankAccountNum(StringPtr text) const { GetText(kBankAccountNumber, text); }
  void WBankAccountNum(ConstStringPtr text) { SetText(kBankAccountNumber, text); }
  void RCurrency(StringPtr code) const { GetText(kCurrency, code); }
  // Cheque numbers are privileged fields: they are stored by a privileged update only.
  void RManualChequeNumber(StringPtr text) const { GetText(kManualChequeNumber, text); }
  void WManualChequeNumber(ConstStringPtr text) { SetText(kManualChequeNumber, text); }
  void RPrintedChequeNumber(StringPtr text) const { GetText(kPrintedChequeNumber, text); }
  void WPrintedChequeNumber(ConstStringPtr text) { SetText(kPrintedChequeNumber, text); }
  // The width a cheque number is padded to, less 2; 0 for no padding.
  uint8_t RManualChequeNumDigits() const { return uint8_t(GetByte(kManualChequeNumDigits)); }
  void WManualChequeNumDigits(uint8_t digits) { SetByte(kManualChequeNumDigits, int8_t(digits)); }
  uint8_t RPrintedChequeNumDigits() const { return uint8_t(GetByte(kPrintedChequeNumDigits)); }
  void WPrintedChequeNumDigits(uint8_t digits) { SetByte(kPrintedChequeNumDigits, int8_t(digits)); }
  void RCashflow(StringPtr text) const { GetText(kCashflow, text); }
  void WCashflow(ConstStringPtr text) { SetText(kCashflow, text); }
  void RCashforecast(StringPtr text) const { GetText(kCashforecast, text); }
  void WCashforecast(ConstStringPtr text) { SetText(kCashforecast, text); }
  // "", "D", "I" or "T".
  void REBITDA(StringPtr code) const { GetText(kEBITDA, code); }
  void WEBITDA(ConstStringPtr code) { SetText(kEBITDA, code); }
  int16_t RSecurityLevel() const { return GetShort(kSecurityLevel); }
  void WSecurityLevel(int16_t level) { SetShort(kSecurityLevel, level); }
  void WCreated(uint32_t seconds) { SetStamp(kCreated, seconds); }
  std::string RLongComment() { return RLongFieldString(kComments); }
  void WLongComment(const std::string& text);
  bool IsDepartmentalised() const { return TextAt(kGroup)[0] != 0; }
  bool TestFlags(int16_t mask) const { return (GetShort(kFlags) & mask) != 0; }
  void SetFlags(int16_t mask, bool on);

 private:
  static bool TaxCodeExists(ConstStringPtr code);
};

class CDepartment : public CRecord {
 public:
  enum : int16_t { kCode = 4, kDescription = 5, kClassification = 6, kFlags = 9 };

  CDepartment();
  bool IsBusy() override;
  // Not while a link puts the department into a group.
  bool IsDeletable() override;

  void RCode(StringPtr code) const { GetText(kCode, code); }
  void RDescription(StringPtr text) const { GetText(kDescription, text); }
  void RClass(StringPtr code) const { GetText(kClassification, code); }
  void WClass(ConstStringPtr code) { SetText(kClassification, code); }
};

// A department's membership of a department group.
class CDeptSetLink : public CRecord {
 public:
  enum : int16_t { kDept = 4, kGroup = 5 };

  CDeptSetLink();
  void RDept(StringPtr code) const { GetText(kDept, code); }
  void WDept(ConstStringPtr code) { SetText(kDept, code); }
  void RSet(StringPtr group) const { GetText(kGroup, group); }
  void WSet(ConstStringPtr group) { SetText(kGroup, group); }
};

// General codes are stored as a prefix letter and a code of at most 7 bytes; the object
// works with one prefix at a time (blank for the document's own General record object).
class CGeneral : public CRecord {
 public:
  enum : int16_t { kCode = 4, kDescription = 5, kDate = 6, kLong = 7 };
  enum : char {
    kCategoryPrefix = 'C',
    kClassificationPrefix = 'D',
    kGroupPrefix = 'S',
    kYearPrefix = 'Y',
  };

  CGeneral();
  void IGeneral(CSelection* selection, char prefixLetter);
  void ChangePrefix(char prefixLetter) { prefix = prefixLetter; }
  char PrefixLetter() const { return prefix; }
  // Puts the prefix letter in front of the code, in place.
  void Prefix(StringPtr code) const;

  // Field 4 without its prefix, and stored with the object's prefix.
  void Fetch(int16_t field, StringPtr text) override;
  void Stash(int16_t field, ConstStringPtr text) override;
  bool IsBusy() override;
  bool IsDeletable() override;

  void RCode(StringPtr code) const;
  void RRawCode(StringPtr code) const { GetText(kCode, code); }
  void WCode(ConstStringPtr code);
  void RDescription(StringPtr text) const { GetText(kDescription, text); }
  void WDescription(ConstStringPtr text) { SetText(kDescription, text); }
  int32_t RLong() const { return GetLong(kLong); }
  void WLong(int32_t value) { SetLong(kLong, value); }

 private:
  char prefix = ' ';
};

// The balance-sheet type a system type counts as: AP and GR CL, AR, BK and GP CA, PL SF;
// 0 for any other code.
uint16_t SystemAccountType(uint16_t system);
// The name of an account type; any other code (SA and CS among them) leaves the name as
// it was.
void AccountTypeName(uint16_t type, StringPtr name);

// The account part of "account-dept": before the first '-', at most 7 bytes.
void ExtractAccount(ConstStringPtr code, StringPtr account);
// The department part: at most 5 bytes after the first '-' among the first 7; without a
// '-' there, from the 9th byte on.
void ExtractDept(ConstStringPtr code, StringPtr dept);

// Read from the open document's Account and Department tables.
void LookupAccountTaxRate(ConstStringPtr code, StringPtr taxCode);
void FullAccountName(ConstStringPtr code, StringPtr name);
bool NonPostingAcct(ConstStringPtr code);
bool NonPostingDept(ConstStringPtr code);
// Whether the code is the document's linked account, letter case ignored.
bool IsLinkedPrefAcct(ConstStringPtr code);
