// CACDImport reads chart of accounts text into the open document: accounts with their
// ledgers, department groups, categories, the receipts-for-banking account and the
// document's control accounts. This is the import pass, run directly by the new-document
// code over a built-in chart or a chart template: each account line is validated and, when
// it passes, written; a line with errors writes nothing and its errors are counted with
// the line's number. The caller holds the database transaction that makes the run whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mactypes.h"

class CTextFile;
class CLineScanner;

// One counted error: the line (from 1) and the message as the user reads it.
struct tACDImportError {
  int32_t line = 0;
  int16_t message = 0;  // item of the import messages' string list
  std::string text;
};

// One account line as read: the code split into account and department, upper-cased and
// with blanks as "_" where the format says so.
struct tACDLine {
  std::string account, dept;
  std::string description, group, taxCode, category, pandl;
  uint16_t type = 0;    // as stored: the base type
  uint16_t system = 0;  // two blanks for none
  int16_t flags = 0;
};

class CACDImport {
 public:
  CACDImport();
  ~CACDImport();
  CACDImport(const CACDImport&) = delete;
  CACDImport& operator=(const CACDImport&) = delete;

  // Field flags: the columns after the code.
  enum : uint16_t {
    kFieldDescription = 0x01,
    kFieldType = 0x02,
    kFieldGroup = 0x04,
    kFieldTaxCode = 0x08,
    kFieldCategory = 0x10,
    kFieldPandL = 0x20,
    kFieldAllBasic = 0x3F,
    kFieldDeptRequired = 0x40 | 0x80,
  };
  // Change flags: what the run may create or change.
  enum : uint32_t {
    kCreateAccounts = 0x01,
    kAcceptMissingDepts = 0x02,
    kCreateGroups = 0x04,
    kCreateCategories = 0x08,
    kUpdateAccounts = 0x10,
    kDefaultChanges = 0x0F,
  };

  // Null flag sets: all six basic columns, and create everything but update nothing.
  void IACDImport(const uint16_t* fieldFlags, const uint32_t* changeFlags);
  // Built-in chart mode: the extended format of the chart templates, whose tax code comes
  // from the column of the document's locale and whose first line is always skipped.
  void SetBuiltInChartMode(bool on) { builtInChart = on; }

  // The import pass over the whole file, the first line skipped when header is set. True
  // when no error was counted and the file was read to its end.
  bool Import(CTextFile* file, bool header);

  // Validates one line (account and department already split) and, when it passes, carries
  // it out; answers the number of errors.
  int16_t Validate(tACDLine& line);

  const std::vector<tACDImportError>& Errors() const { return errors; }
  int32_t ErrorCount() const { return errorCount; }
  int32_t Created() const { return created; }
  int32_t Updated() const { return updated; }

 private:
  bool LookupAccount(ConstStringPtr code, StringPtr group, uint16_t* system);
  bool LookupSet(ConstStringPtr group, int32_t* departments);
  void CreateAccount(const tACDLine& line);
  void UpdateAccount(const tACDLine& line);
  void Directive(CLineScanner& scanner);
  void LedgersRefused(const std::string& why);
  // The selections and records a run reads and writes through, made once for the run.
  struct tRunTables;
  tRunTables& Tables();
  void Count(int16_t message, std::string_view p0 = {}, std::string_view p1 = {}, std::string_view p3 = {});

  uint16_t fldflags = kFieldAllBasic;
  uint32_t chgflags = kDefaultChanges;
  bool builtInChart = false;
  int16_t taxColumn = 2;
  int32_t line = 0;
  int32_t errorCount = 0;
  int32_t created = 0;
  int32_t updated = 0;
  bool stopped = false;
  std::vector<tACDImportError> errors;
  std::unique_ptr<tRunTables> tables;
};

// The locale letter of charts: the country letter, except that Canada's ("C") follows the
// province, "c" for the HST provinces and "q" for Quebec.
char GetProvincialCOATLocale(char country, std::string_view province);
// The tax column (1 to 13) of an extended chart that serves the locale letter.
int16_t ChartTaxColumn(char locale);
