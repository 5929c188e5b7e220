// Conversion of the document's text to UTF-8. Text that is not valid UTF-8 is taken as the
// system encoding and converted; text already valid is left exactly as it is, so a second
// run changes nothing. Three steps: the key test (a key value that would outgrow its field
// refuses the whole conversion, since a cut key could clash with another), a dry run that
// lists every value that would be cut to fit and asks the user, and the conversion itself,
// the document globals and every record in one abortable database transaction.
#include "posting/checks/codepage.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/btree.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/textencoding.h"
#include "model/document/perdata.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "posting/checks/diagnosticfeedback.h"
#include "schema/schema.h"

namespace {


// The keys whose values must still fit once converted: table and key number.
struct tKeyToCheck {
  int16_t table;
  int16_t key;
};
constexpr tKeyToCheck keys_to_check[] = {
    {kAccountFile, 1}, {kGeneralFile, 1}, {kDepartmentFile, 1}, {kLinkFile, 2},
    {kNameFile, 1},    {kProductFile, 1}, {kJobFile, 1},        {kOffLedgerFile, 2},
    {kListsFile, 1},   {kListsFile, 2},   {kLoginFile, 1},
};
constexpr int16_t kLoginPrivileges = 8;
constexpr uint8_t kTaxCodeBytes = 3;

void Line(MDiagnosticFeedback* feedback, bool error, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  my_vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (feedback == nullptr) return;
  Str255 line;
  line[0] = uint8_t(std::strlen(text));
  std::memcpy(line + 1, text, line[0]);
  if (error)
    feedback->LogError(line);
  else
    feedback->LogInfo(line);
}

std::string Name(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The text converted when it is not valid UTF-8; the same text otherwise.
std::string Converted(const std::string& text) {
  if (IsValidUTF8(text.data(), int32_t(text.size()))) return text;
  return SystemToUTF8Encoding(text.data(), int32_t(text.size()));
}

// Cut to at most limit bytes, never inside a UTF-8 character; true when it was cut.
bool CutToFit(std::string& text, size_t limit) {
  if (text.size() <= limit) return false;
  uint32_t length = uint32_t(limit);
  UTF8TruncatePartial(text.data(), length);
  text.resize(length);
  return true;
}

// The field serving key n of the table; null when none.
const tFieldSchema* KeyField(const tFileSchema& table, int16_t key) {
  for (int16_t f = 0; f < table.fieldCount; ++f)
    if ((table.fields[f].flags & kFieldIndexed) && table.fields[f].keyNumber == key) return &table.fields[f];
  return nullptr;
}

struct keywalkinfo {
  const tFileSchema* table = nullptr;
  const tFieldSchema* field = nullptr;
  MDiagnosticFeedback* feedback = nullptr;
  int overflows = 0;
};

void Check_Key_Length(tPRec, uint32_t, const void* key, void* reference) {
  auto* info = static_cast<keywalkinfo*>(reference);
  auto* value = static_cast<const unsigned char*>(key);
  std::string text = Name(value);
  std::string converted = Converted(text);
  if (converted.size() < info->field->length) return;
  ++info->overflows;
  Line(info->feedback, true, "%#s.%#s = '%s' overflows on UTF8 expansion", info->table->name, info->field->name,
       converted.c_str());
}

// Walks the keys; the number of keys with an overflowing value (stopping at the first one
// when asked).
int CheckKeys(MDiagnosticFeedback* feedback, bool stopAtFirst) {
  CFileSys* fs = gIFS;
  int problems = 0;
  for (const tKeyToCheck& entry : keys_to_check) {
    if (feedback) feedback->UpdateProgress(0);
    CLFile* file = fs->File(entry.table);
    const tFileSchema& table = gSchema8.tables[entry.table];
    const tFieldSchema* field = KeyField(table, entry.key);
    if (file == nullptr || field == nullptr || entry.key >= table.keyCount) continue;
    keywalkinfo info{&table, field, feedback, 0};
    if (file->Key(entry.key)->WalkTree(Check_Key_Length, &info) != noErr) {
      Line(feedback, true, "The index of %#s.%#s is damaged: reindex before converting", table.name, field->name);
      ++info.overflows;
    }
    if (info.overflows > 0) {
      ++problems;
      if (stopAtFirst) break;
    }
  }
  return problems;
}

// Tax codes are three bytes at most wherever they are used.
int CheckTaxCodes(MDiagnosticFeedback* feedback) {
  const tFileSchema& table = gSchema8.tables[kTaxRateFile];
  int16_t codeField = FindFieldNum(kTaxRateFile, reinterpret_cast<ConstStringPtr>("\x07TaxCode"));
  if (codeField < 4) return 0;
  int problems = 0;
  CSelection* selection = CSelection::New(kTaxRateFile, "");
  selection->AllRecords();
  CRecord* record = MakeNativeRecord(kTaxRateFile);
  record->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    Str255 code;
    record->GetText(codeField, code);
    if (Converted(Name(code)).size() <= kTaxCodeBytes) continue;
    Line(feedback, true, "%#s.%#s = '%#s' overflows on UTF8 expansion", table.name, table.fields[codeField].name, code);
    ++problems;
  }
  record->Dispose();
  selection->Dispose();
  return problems;
}

// Which fields of a table are converted: every text field but the login's privileges and
// credentials, and none of the asset log, which keeps its entries as they were written.
bool Converts(int16_t table, const tFieldSchema& field, int16_t number) {
  if (table == kAssetLogFile || field.type != kString || IsSecretField(field)) return false;
  return !(table == kLoginFile && number == kLoginPrivileges);
}

// The text fields of the document globals, as runs of equal fields: section, offset, width
// (the length byte included; 0 for the 256-byte contact roles), count and the name the log
// uses. Left out: the password hash (a credential), the document's GUID and UUID (its
// identity) and the unnamed bytes of section 6.
struct tGlobalTextRun {
  int8_t section;
  uint16_t offset;
  uint8_t width;
  uint8_t count;
  const char* name;
};
constexpr tGlobalTextRun kGlobalTexts[] = {
    {6, 0, 8, 1, "preferredBank"},
    {6, 38, 14, 3, "write-off account"},
    {6, 80, 12, 7, "next number"},
    {6, 164, 20, 1, "productDeptName"},
    {6, 184, 14, 2, "job account"},
    {6, 212, 10, 1, "numserv_nextJobNumber"},
    {6, 222, 8, 3, "transfer bank"},
    {6, 246, 14, 1, "defaultJobWIPAcct"},
    {6, 260, 8, 1, "preferredBankForReceipts"},
    {6, 268, 14, 1, "gstSuspenseAccount"},
    {6, 282, 14, 2, "import account"},
    {6, 310, 8, 1, "qifBank"},
    {6, 334, 14, 1, "posChequeFees"},
    {6, 348, 16, 5, "transaction field name"},
    {6, 428, 10, 7, "colour"},
    {6, 498, 10, 1, "defaultAnalysis"},
    {6, 508, 6, 1, "defaultFlag"},
    {6, 514, 6, 1, "defaultDept"},
    {6, 520, 32, 3, "defaultUser"},
    {6, 616, 14, 4, "product account"},
    {6, 702, 12, 1, "numserv_seqNum_AP"},
    {6, 714, 12, 1, "lastUsedAppVersion"},
    {6, 726, 32, 1, "bankXferOurName"},
    {6, 758, 8, 1, "bankXferABAUID"},
    {6, 766, 12, 15, "category name"},
    {6, 946, 4, 1, "baseCurrency"},
    {6, 950, 10, 1, "baseCurrencySymbol_utf8"},
    {6, 960, 12, 5, "payment method"},
    {6, 1020, 10, 6, "price level"},
    {6, 1112, 12, 14, "user field name"},
    {6, 1280, 14, 2, "contra account"},
    {6, 1308, 4, 1, "documentSublocale"},
    {6, 1312, 14, 1, "pstSuspenseAccount"},
    {6, 1326, 32, 1, "bankXferIntlUID"},
    {6, 1358, 14, 2, "suspense account"},
    {6, 1386, 32, 1, "prefNavigatorTab"},
    {6, 1418, 14, 1, "preferredStocktake"},
    {6, 1470, 20, 3, "unused"},
    {6, 1530, 16, 1, "preferredStockLocation"},
    {6, 1546, 0, 1, "contactRoles"},
    {6, 1802, 16, 5, "transaction field name"},
    {6, 1882, 32, 5, "defaultUser"},
    {6, 2042, 10, 42, "colour"},
    {6, 2462, 12, 12, "user field name"},
    {6, 2606, 32, 3, "product"},
    {7, 0, 80, 1, "name"},
    {7, 80, 40, 3, "addr"},
    {7, 200, 40, 3, "daddr"},
    {7, 320, 22, 1, "phone"},
    {7, 342, 22, 1, "fax"},
    {7, 364, 50, 1, "email"},
    {7, 414, 20, 1, "gstnum"},
    {7, 434, 20, 1, "irdnum"},
    {7, 454, 22, 1, "mob"},
    {7, 476, 4, 1, "state"},
    {7, 480, 12, 1, "zip"},
    {7, 492, 4, 1, "dstate"},
    {7, 496, 12, 1, "dzip"},
    {7, 508, 40, 1, "addr4"},
    {7, 548, 40, 1, "daddr4"},
    {7, 588, 50, 1, "web"},
    {7, 638, 128, 1, "remit_msg"},
    {8, offsetof(tPerData, PeriodNames), sizeof tPerData::PeriodNames[0], kMaxPeriodsPerYear, "period name"},
};

// One pass over the globals and every record. The dry run only lists what would be cut; the
// real one stores every changed value. Answers the number of values cut.
class Converter {
 public:
  Converter(MDiagnosticFeedback* feedback, bool storing) : feedback(feedback), storing(storing) {}

  int Run() {
    Globals();
    for (int16_t t = 0; t < gSchema8.tableCount; ++t) Table(t);
    return cuts;
  }
  bool Failed() const { return failed; }

 private:
  void Globals() {
    bool changed[kSectionCount + 1] = {};
    for (const tGlobalTextRun& run : kGlobalTexts) {
      for (int n = 0; n < run.count; ++n) {
        const tGlobalText field{uint16_t(run.offset + n * run.width), run.width};
        Str255 value;
        gGlobals.Text(run.section, field, value);
        std::string text = Name(value), converted = Converted(text);
        if (converted == text) continue;
        const size_t capacity = run.width == 0 ? sizeof(Str255) - 1 : size_t(run.width) - 1;
        if (CutToFit(converted, capacity) && !storing)
          Cut("Globals", run.count > 1 ? std::string(run.name) + " " + std::to_string(n + 1) : run.name, converted,
              false);
        if (!storing) continue;
        Str255 out;
        out[0] = uint8_t(converted.size());
        std::memcpy(out + 1, converted.data(), out[0]);
        gGlobals.SetText(run.section, field, out);
        changed[run.section] = true;
      }
    }
    // Journalled in the conversion's transaction, so an abort or a rollback puts them back too.
    if (changed[6]) CSession::WriteGlobals(kDocGlobalsArea);
    if (changed[7]) CSession::WriteGlobals(kCompanyArea);
    if (changed[8]) CSession::WriteGlobals(kPeriodsArea);
  }

  void Table(int16_t t) {
    const tFileSchema& schema = gSchema8.tables[t];
    std::vector<int16_t> fields;
    for (int16_t f = 4; f < schema.fieldCount; ++f)
      if (Converts(t, schema.fields[f], f)) fields.push_back(f);
    if (fields.empty() || gIFS->File(t) == nullptr) return;
    CSelection* selection = CSelection::New(t, "");
    selection->AllRecords();
    auto* record = new CGenericRecord(t);
    record->IRecord(selection);
    if (storing && feedback) {
      if (!gNoGUI) Line(feedback, false, "Transmogrifying: %#s", schema.name);
      feedback->SetProgressSteps(selection->RecordsInSelection());
    }
    int32_t step = 0;
    for (selection->FirstRecord(); !selection->EndSelection() && !failed; selection->NextRecord()) {
      record->Read();
      if (record->ReadError() != noErr) {
        Line(feedback, true, "A record of %#s cannot be read (error %d)", schema.name, int(record->ReadError()));
        failed = storing;
        continue;
      }
      if (Examine(*record, schema, fields, false) && storing) {
        record->ReadForPrivilegedUpdate();
        Examine(*record, schema, fields, true);
        uint32_t failures = gTableWriteFailures;
        record->WriteCombined();
        if (gTableWriteFailures != failures || record->ReadError() != noErr) failed = true;
      }
      if (storing && feedback) feedback->UpdateProgress(++step);
    }
    record->Dispose();
    selection->Dispose();
  }

  // Whether any value of the record changes; with store, the changed values are stored in
  // its image (the cuts were listed by the dry run).
  bool Examine(CRecord& record, const tFileSchema& schema, const std::vector<int16_t>& fields, bool store) {
    bool changes = false;
    for (int16_t f : fields) {
      const tFieldSchema& field = schema.fields[f];
      bool isLong = record.IsLongField(f);
      std::string text;
      if (isLong) {
        text = record.RLongFieldString(f);
      } else {
        Str255 value;
        record.GetText(f, value);
        text = Name(value);
      }
      std::string converted = Converted(text);
      if (converted == text) continue;
      changes = true;
      size_t limit = isLong ? size_t(kLongFieldMaxText) : size_t(field.length) - 1;
      if (CutToFit(converted, limit) && !store && !storing)
        Cut(Name(schema.name), Name(field.name), converted, (field.flags & kFieldIndexed) != 0);
      if (!store) continue;
      if (isLong) {
        record.WLongFieldString(f, converted);
      } else {
        record.SetText(f, std::string_view(converted));
      }
    }
    return changes;
  }

  void Cut(const std::string& table, const std::string& field, const std::string& value, bool indexed) {
    ++cuts;
    Line(feedback, true, "%s.%s truncated: %s", table.c_str(), field.c_str(), value.c_str());
    if (indexed) Line(feedback, true, "indexed value: %s", value.c_str());
  }

  MDiagnosticFeedback* feedback;
  bool storing;
  int cuts = 0;
  bool failed = false;
};

}  // namespace

bool Check_Keys() {
  if (gIFS == nullptr || !gIFS->IsOpen()) return true;
  return CheckKeys(nullptr, true) == 0;
}

int SetCodePage(MDiagnosticFeedback* feedback) {
  if (gIFS == nullptr || !gIFS->IsOpen()) return 0;
  Line(feedback, false, "Checking keys...");
  if (feedback) feedback->SetProgressSteps(0);
  int problems = CheckKeys(feedback, false) + CheckTaxCodes(feedback);
  if (problems > 0) return 0;

  // The user sees every value that would be cut before anything changes.
  if (Converter(feedback, false).Run() > 0 &&
      !YesNoAlert("Some text is too long for its field once converted to UTF-8.",
                  "The values listed in the log will be shortened to fit. Convert the document anyway?", nullptr,
                  "Convert", "Cancel"))
    return 0;

  Line(feedback, false, "Converting to UTF-8...");
  StAbortableTransaction transaction(kTransRepair);
  Converter converter(feedback, true);
  bool failed = false;
  try {
    converter.Run();
    failed = converter.Failed();
  } catch (const std::exception& e) {
    ConsoleOutput("[ERROR] The conversion to UTF-8 failed: %s", e.what());
    failed = true;
  }
  if (failed) {
    transaction.Abort();
    Line(feedback, true, "The conversion failed: nothing was changed");
    return 0;
  }
  transaction.Commit();
  return 1;
}
