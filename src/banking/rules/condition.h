// The condition of an auto-allocation rule as the rule window shows it: terms over the
// statement line's texts and amount joined by "and" or "or", a formula, or a match with an
// outstanding invoice. The window writes the terms as a formula over the condition variables
// and reads a stored formula back into terms from its parse tree, never evaluating it; what
// it cannot read back as terms it shows as a formula.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lists/namespace.h"
#include "parser/values.h"

class CNameTable;
class CParser;

// The condition variables, in the order the matcher and the formula editor list them.
inline constexpr int kConditionVariableCount = 6;
extern const std::array<const char*, kConditionVariableCount> kConditionVariables;

// The condition of an auto-match rule.
inline constexpr char kAutoMatchCondition[] = "#Auto-match with outstanding invoice";
// The most bytes a stored condition holds.
inline constexpr size_t kConditionBytes = 255;
// The most bytes of a term's text.
inline constexpr size_t kTermTextBytes = 250;

// Whether the node is a relation of a variable or field name and a constant: then its name
// (at most 32 bytes, NUL-ended), the relation's token and the constant as text (at most 255
// bytes, NUL-ended).
bool IsTerm(CParser* parser, const tValue* node, char identifier[33], tToken* relation, char value[256]);
// The number of terms of a chain of "and" and "or" over terms, each term's name, relation,
// value and joining word (1 and, 2 or; the first term's is 0), at most four terms. 0 when
// the node is no such chain, or holds more terms or anything else besides: a condition read
// as terms must say all it said. `max` is not used.
int16_t IsTermSequence(CParser* parser, const tValue* node, char identifiers[][33], tToken relations[],
                       char values[][256], int16_t joins[], int16_t max);

// The modes of the window's pop-up.
enum : int16_t { kAllTermsMode = 1, kAnyTermMode = 2, kFormulaMode = 3, kAutoMatchMode = 4 };
// The text terms' pop-up entries, and the amount's relations "=", "<>", "<", "<=", ">", ">=".
enum : int16_t { kStartsWith = 1, kContains = 2, kIs = 3, kIsNot = 4 };
// The terms in the order the condition writes them: payee, memo or reference; memo; payee;
// reference; amount.
enum : int { kNameOrMemoTerm = 0, kMemoTerm, kNameTerm, kRefTerm, kAmountTerm, kTermCount };

struct tRuleTerm {
  bool on = false;
  int16_t relation = 1;  // an entry of the term's pop-up
  std::string text;
  bool operator==(const tRuleTerm&) const = default;
};

struct tRuleCondition {
  int16_t mode = kAllTermsMode;
  std::array<tRuleTerm, kTermCount> terms;
  tRuleTerm contra;  // the bank account: relation 1 "=", 2 "<>"
  std::string formula;  // mode 3
  bool operator==(const tRuleCondition&) const = default;
};

// The variable of a term.
const char* TermVariable(int term);

// What the window shows for a stored condition and the rule's mode bits.
tRuleCondition ReadCondition(const std::string& stored, int32_t flags);

// What the window stores: the condition text, and the bits it decides (expression 0x100,
// contains 0x2 for a plain text, auto-match 0x80000).
struct tStoredCondition {
  std::string text;
  int32_t flags = 0;
  int32_t mask = 0;  // the bits the condition decides
};
tStoredCondition WriteCondition(const tRuleCondition& condition);

// Whether the terms' condition is a plain text: only the first term ticked, starting with or
// containing its text, and no bank account term.
bool IsPlainTextCondition(const tRuleCondition& condition);
// Whether the amount term's text reads as a plain number: an optional minus, digits, an
// optional point with digits.
bool AmountTextReads(const std::string& text);

// The condition variables for the formula editor: inserted as text variables without
// values, and offered in its list of names.
class CRuleNames : public MNameSpace {
 public:
  void AddNamesToNameTable(CNameTable* table, unsigned char flag) override;
  void AddNamesToStringList(CFieldList* list) override;
  bool Strict() override { return false; }
};
