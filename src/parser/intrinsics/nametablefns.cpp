// The built-ins that look at the name tables and talk to the outside: the dump of a
// name-table chain, the log line, the document's audit-log memo and the alert; and the two
// fillers that give a formula editor sample variables so that it can check a formula's
// syntax without a record at hand.
#include <string>
#include <string_view>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/core/waitcursor.h"
#include "schema/schema.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"

void (*gAuditLogWriter)(FourCharCode kind, ConstStringPtr text1, ConstStringPtr text2,
                        ConstStringPtr text3) = nullptr;

namespace {

constexpr size_t kMemoTextBytes = 15;  // each text of an audit-log entry
constexpr int32_t kMaxAlertArguments = 6;
constexpr int16_t kValueListOffset = 1000;  // a names list's values are 1000 lists higher
constexpr double kSampleInteger = 999;
constexpr double kSampleAmount = 999999.99;

}  // namespace

// --- The dump and the log ---

std::string NTDump(const CNameTable* table) {
  std::string dump;
  for (; table != nullptr; table = table->parent) AppendNT(table, dump);
  return dump;
}

void Fn_NTDump(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 0, 0)) return;
  if (RefuseUnsafeCall(parser)) return;
  StringToValue(NTDump(parser->nameTable), result);
}

void Fn_SysLog(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  std::string joined;
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    tValue* argument = (*arguments)[i];
    if (!TextArgument(parser, argument)) {
      ConsoleOutput("[ERROR] error in syslog");
      return;
    }
    joined += TextOf(argument);
  }
  ConsoleOutput("%s", joined.c_str());
  StringToValue(joined, result);
}

void Fn_ImmutableLog(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 3)) return;
  // An entry per record of a search would flood the log nobody may edit.
  if (RefuseUnsafeCall(parser)) return;
  if (gAuditLogWriter == nullptr) return StringToValue("no context", result);
  Str255 texts[3] = {{0}, {0}, {0}};
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    tValue* argument = (*arguments)[i];
    if (!TextArgument(parser, argument)) return;
    StdToP(CutOnCharacter(TextOf(argument), kMemoTextBytes), texts[i]);
  }
  gAuditLogWriter(MakeFourCC("Memo"), texts[0], texts[1], texts[2]);
}

// --- The alert ---

void Fn_Alert(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 0, kMaxAlertArguments)) return;
  if (RefuseUnsafeCall(parser)) return;
  if (gNoGUI) return Fn_RuntimeError(parser, arguments, result);

  // Message, detail and three buttons, then the time-out in seconds.
  int32_t count = arguments->Count();
  std::string texts[kMaxAlertArguments - 1];
  int32_t timeout = 0;
  for (int32_t i = 0; i < count; ++i) {
    tValue* argument = (*arguments)[i];
    if (i == kMaxAlertArguments - 1) {
      if (!NumberArgument(parser, argument)) return;
      timeout = TruncateToInt32(argument->number);
    } else {
      if (!TextArgument(parser, argument)) return;
      texts[i] = TextOf(argument);
    }
  }
  auto given = [&](int32_t i) { return i < count ? texts[i].c_str() : nullptr; };

  Str255 module;
  parser->GetModuleName(module);
  bool namedScript = module[0] != 0;
  std::string help = "The Alert function";
  if (namedScript) {
    std::string meta;
    parser->GetModuleMeta(meta);
    help = "This alert was posted by a script named " + PToStd(module) + ". " + meta;
  }
  int16_t chosen = SimpleAlert(count > 0 ? texts[0].c_str() : "Alert", texts[1].c_str(), 3,
                               help.c_str(), given(2), given(3), given(4), timeout);
  // Control held while answering stops the script (every user holds the privilege to).
  if (namedScript && ModifierKeyWasDown(controlKey)) {
    throw Exception(kErrUserBreak, "user stopped script");
  }
  KillOperand(result);
  MakeNumberValue(result, chosen);
}

// --- Sample variables ---

namespace {

int16_t ItemCount(const tStringList* lists, int16_t list) {
  for (; lists->items != nullptr; ++lists) {
    if (lists->listNumber == list) return lists->count;
  }
  return 0;
}

// The variable an item of a values list describes; null for an item of no known kind.
CVariable* SampleVariable(ConstStringPtr name, ConstStringPtr item) {
  if (item[0] == 0) return nullptr;
  Str255 rest;
  CopyPString(item, rest);
  PStringRemoveLeading(rest, 1);
  switch (item[1]) {
    case 'd':
      return MakeVariable(name, VDATE, double(NumberFormatter().PtoD(rest)));
    case 'n': {
      Str255 number;
      CopyPString(item, number);
      number[1] = '0';
      return MakeVariable(name, VNUMBER, NumberFormatter().FmtPtoF(9, number));
    }
    case 't':
      return MakeVariable(name, VTEXT, rest);
    default:
      return nullptr;
  }
}

CVariable* SampleText(ConstStringPtr name, std::string_view text) {
  Str255 value;
  StdToP(text, value);
  return MakeVariable(name, VTEXT, value);
}

CVariable* SampleField(ConstStringPtr name, tType type) {
  switch (type) {
    case kLong:
    case kShort:
      return MakeVariable(name, VNUMBER, kSampleInteger);
    case kDate:
    case kTime:
      return MakeVariable(name, VDATE, double(CurrentDate()));
    case kCharLong:
      return SampleText(name, "XXXX");
    case kCharShort:
      return SampleText(name, "DI");
    case kDecimal:
    case kDouble:
    case kFloat:
      return MakeVariable(name, VNUMBER, kSampleAmount);
    case kBoolean:
    case kChar:
    case kByte:
      return MakeVariable(name, VNUMBER, 1.0);
    case kString:
    case kBinary:
    default:
      return MakeVariable(name, VTEXT);
  }
}

}  // namespace

void InsertFixedNames(int16_t list, CNameTable* table, const tStringList* lists) {
  if (table == nullptr) return;
  if (lists == nullptr) lists = STRLIST_Resources;
  int16_t count = ItemCount(lists, list);
  for (int16_t i = 1; i <= count; ++i) {
    Str255 name, item;
    GetIndStringFromTable(lists, name, list, i);
    if (name[0] == 0) continue;
    GetIndStringFromTable(lists, item, int16_t(list + kValueListOffset), i);
    if (CVariable* variable = SampleVariable(name, item)) table->Insert(variable);
  }
}

void InsertNamesWithDummyData(CNameTable* table, int16_t tableNumber, bool qualified) {
  if (table == nullptr || tableNumber < 0 || tableNumber >= gSchema8.tableCount) return;
  const tFileSchema& file = gSchema8.tables[tableNumber];
  // The Detail and Build field names already carry their table's name.
  std::string prefix;
  if (qualified && tableNumber != kDetailFile && tableNumber != kBuildFile) {
    prefix = PToStd(file.name) + ".";
  }
  for (int16_t f = 0; f < file.fieldCount; ++f) {
    const tFieldSchema& field = file.fields[f];
    if ((field.flags & kFieldHidden) != 0 || field.name == nullptr) continue;
    Str255 name;
    StdToP(prefix + PToStd(field.name), name);
    table->Insert(SampleField(name, field.type));
  }
  if (tableNumber == kDetailFile) {
    for (const char* extra : {"Detail.Net", "Detail.Tax1Amt", "Detail.Tax2Amt"}) {
      Str255 name;
      CopyCtoPstr(extra, name, 255);
      table->Insert(MakeVariable(name, VNUMBER, kSampleAmount));
    }
  }
}
