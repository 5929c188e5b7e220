// Shared by the expression tests: a pinned number locale, a value that frees itself, and
// the few makers that fill a name table with variables and test-only functions.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/locale.h"
#include "support/pstr.h"

namespace qs_test {

// A fresh gFormat in a pinned locale; the formatter, the locale and the separators it
// sets are restored when the pin goes.
class PinnedLocale {
 public:
  explicit PinnedLocale(const char* id)
      : savedFormat_(gFormat), savedDecimal_(gDecimalSeparator), savedDateSeparator_(gSeparator) {
    CopyPString(gThousandsSeparator, savedThousands_);
    Use(id);
  }
  ~PinnedLocale() {
    if (gFormat != savedFormat_) delete gFormat;
    gFormat = savedFormat_;
    platform::SetLocaleID("");
    gDecimalSeparator = savedDecimal_;
    gSeparator = savedDateSeparator_;  // the date separator derived from the pinned locale
    CopyPString(savedThousands_, gThousandsSeparator);
  }
  PinnedLocale(const PinnedLocale&) = delete;
  PinnedLocale& operator=(const PinnedLocale&) = delete;

  void Use(const char* id) {
    platform::SetLocaleID(id);
    if (gFormat != savedFormat_) delete gFormat;
    gFormat = new CNumFormatter;
  }

 private:
  CNumFormatter* savedFormat_;
  char savedDecimal_;
  char savedDateSeparator_;
  Str255 savedThousands_ = {0};
};

// A value the test owns; freed at the end of its scope.
struct OwnedValue {
  OwnedValue() = default;
  OwnedValue(const OwnedValue&) = delete;
  OwnedValue& operator=(const OwnedValue&) = delete;
  ~OwnedValue() { KillOperand(&value); }
  tValue* get() { return &value; }
  tValue* operator->() { return &value; }
  tValue value;
};

inline tValue TextValue(std::string_view text) {
  tValue value;
  MakeTextValue(&value, text);
  return value;
}

inline tValue NumberValue(double number) {
  tValue value;
  MakeNumberValue(&value, number);
  return value;
}

inline tValue DateValue(uint32_t date) {
  tValue value;
  MakeDateValue(&value, date);
  return value;
}

inline tValue IntValue(int64_t integer) {
  tValue value;
  value.kind = VINT;
  value.integer = integer;
  return value;
}

// The variable is inserted; the table owns it.
inline CVariable* AddVariable(CNameTable* table, const std::string& name, tValue value) {
  CVariable* variable = MakeVariable(P(name), VNUMBER, 0.0);
  variable->SetValue(&value);
  table->Insert(variable);
  return variable;
}

inline CVariable* AddFunction(CNameTable* table, const std::string& name,
                              tBuiltInFunction function) {
  CVariable* variable = MakeVariable(P(name), VFUNCTION);
  variable->value.function = {variable, function};
  variable->permanent = true;
  table->Insert(variable);
  return variable;
}

inline CNameTable* NewNameTable(CNameTable* parent = nullptr) {
  auto* table = new CNameTable;
  table->INameTable(parent);
  return table;
}

// What an evaluation gave: a number, a text or an error number (-1 and "" when unset).
struct Outcome {
  double number = -1;
  std::string text;
  int16_t error = 0;
  bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{number " << o.number << ", text \"" << o.text << "\", error " << o.error << "}";
}

inline Outcome Number(double number) {
  Outcome outcome;
  outcome.number = number;
  return outcome;
}

inline Outcome Text(const std::string& text) {
  Outcome outcome;
  outcome.text = text;
  return outcome;
}

inline Outcome Error(int16_t error) {
  Outcome outcome;
  outcome.error = error;
  return outcome;
}

// The outcome of a parse that answered `ok` with `value`.
inline Outcome ReadOutcome(CParser& parser, const tValue* value, bool ok) {
  Outcome outcome;
  if (!ok || value->kind == VERROR) {
    outcome.error = value->kind == VERROR ? value->error : parser.error;
  } else if (value->kind == VNUMBER) {
    outcome.number = value->number;
  } else if (value->kind == VTEXT) {
    outcome.text = std::string(TextOf(value));
  }
  return outcome;
}

// A root name table, a table chained to it and a parser, disposed of together.
struct ParserScope {
  ParserScope() { parser->IParser(); }
  ~ParserScope() {
    parser->Dispose();
    table->DisposeAll();
    root->DisposeAll();
  }
  ParserScope(const ParserScope&) = delete;
  ParserScope& operator=(const ParserScope&) = delete;

  CNameTable* root = NewNameTable();
  CNameTable* table = NewNameTable(root);
  CParser* parser = new CParser;
};

}  // namespace qs_test
