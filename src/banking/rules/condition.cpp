// Writing a rule's terms as a formula and reading them back from the formula's parse tree.
#include "banking/rules/condition.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

#include "foundation/text/pstring.h"
#include "lists/fieldlist.h"
#include "model/business/servicerecords.h"
#include "parser/evaluator.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordformula.h"
#include "parser/textliteral.h"
#include "parser/tokens.h"

// Turns a rule's condition from stored text and flag bits into the terms a window shows, and back.
// ReadCondition picks the mode from the flags and, where the text may be a formula, has
// tConditionParse build its tree and ReadTerms take that apart; what does not come out as terms
// stays plain text or a formula. WriteCondition spells the terms so that ReadTerms can find them
// again, so both sides must agree on variable names, wildcard, relation numbers and the brackets
// after the Contra term. IsTerm and IsTermSequence hand the same reading of a tree to callers in
// fixed buffers.
const std::array<const char*, kConditionVariableCount> kConditionVariables = {"NameOrMemo", "Memo", "Name",
                                                                              "Ref",        "Contra", "Amount"};

namespace {

// Indexed by term number, so the order must follow the term constants; WriteCondition also writes
// the terms in this order. Contra is left out because it has its own place in the condition, which
// makes TermOfVariable answer -1 for it.
constexpr const char* kTermVariables[kTermCount] = {"NameOrMemo", "Memo", "Name", "Ref", "Amount"};
constexpr char kContraVariable[] = "Contra";
constexpr char kWildcard = '@';
constexpr size_t kIdentifierBytes = 32;
constexpr size_t kValueBytes = 255;
constexpr int16_t kMaxTerms = 4;
constexpr int16_t kJoinAnd = 1, kJoinOr = 2;
// The amount pop-up's relations in its order.
constexpr tToken kAmountRelations[] = {TOK_EQ, TOK_NE, TOK_LT, TOK_LE, TOK_GT, TOK_GE};
// Runs parallel to kAmountRelations: a term's relation number is the index in either array plus
// one, so 4 is "<=". Reordering one array alone would change the meaning of a condition between
// reading and writing.
constexpr const char* kAmountSpellings[] = {"=", "<>", "<", "<=", ">", ">="};

bool IsRelation(tToken op) {
  for (tToken relation : kAmountRelations)
    if (relation == op) return true;
  return false;
}

// The constant of a term's right side: a text or a number, a negated number too (the parser
// may leave "-5" as a negation of 5).
bool ConstantOf(const tValue* node, tVarType* kind, std::string* text) {
  if (!node) return false;
  if (node->kind == VTEXT) {
    // The text ends at 255 bytes or at its first zero byte, whichever comes first, so it fits the
    // 256-byte value buffers and survives as a C string.
    std::string_view shown = CutOnCharacter(TextOf(node), kValueBytes);
    *kind = VTEXT;
    *text = std::string(shown.substr(0, shown.find('\0')));
    return true;
  }
  double number = 0;
  if (node->kind == VNUMBER) {
    number = node->number;
  } else if (node->kind == VTREENODE && node->node.op == TOK_NEGATE && node->node.left &&
             node->node.left->kind == VNUMBER && !node->node.right) {
    number = -node->node.left->number;
  } else {
    return false;
  }
  char digits[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double: 5
  // becomes "5" and -12.5 becomes "-12.5", whatever the locale.
  const auto printed = std::to_chars(digits, digits + sizeof digits, number);
  if (printed.ec != std::errc()) return false;
  *kind = VNUMBER;
  text->assign(digits, printed.ptr);
  return true;
}

struct tTermRead {
  std::string name;
  tToken relation = 0;
  std::string value;
  tVarType kind = VNONE;
};

// A term is variable, relation, constant, in that order; a constant on the left or a variable on
// the right is refused. The term is filled only on success, its name cut to the 32 bytes that
// IsTerm's identifier buffer holds beside the terminator.
bool ReadTerm(const tValue* node, tTermRead* term) {
  if (!node || node->kind != VTREENODE || !IsRelation(node->node.op)) return false;
  const tValue* left = node->node.left;
  if (!left || !IsReferenceKind(left->kind) || !left->ident) return false;
  if (!ConstantOf(node->node.right, &term->kind, &term->value)) return false;
  term->name = PToStd(left->ident->GetName());
  if (term->name.size() > kIdentifierBytes) term->name.resize(kIdentifierBytes);
  term->relation = node->node.op;
  return true;
}

// The buffer needs room for bytes + 1 characters, as the terminator goes in after the cut text.
void CopyCut(const std::string& text, char* out, size_t bytes) {
  const size_t n = std::min(text.size(), bytes);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

bool IsJoin(const tValue* node) {
  return node && node->kind == VTREENODE && (node->node.op == TOK_AND || node->node.op == TOK_OR);
}

// The terms of the chain, appended; false when it is no chain of at most four terms.
bool ReadTermSequence(const tValue* node, std::vector<tTermRead>* terms, std::vector<int16_t>* joins, int depth) {
  if (depth > CParser::kMaxTreeDepth) return false;
  tTermRead term;
  if (!IsJoin(node)) {
    if (!ReadTerm(node, &term)) return false;
    terms->push_back(term);
    joins->push_back(0);
    return true;
  }
  if (!ReadTermSequence(node->node.left, terms, joins, depth + 1)) return false;
  // A right side that is no term, or a fifth term, is not dropped: the whole is no sequence.
  if (terms->size() >= size_t(kMaxTerms) || !ReadTerm(node->node.right, &term)) return false;
  terms->push_back(term);
  joins->push_back(node->node.op == TOK_AND ? kJoinAnd : kJoinOr);
  return true;
}

int TermOfVariable(const std::string& name) {
  for (int term = 0; term < kTermCount; ++term)
    if (name == kTermVariables[term]) return term;
  return -1;
}

// The parse of a stored condition over the variables with sample values, which the window
// reads without evaluating.
class tConditionParse {
 public:
  // The variables go in before the text is built, each with the kind its terms need: Amount is a
  // number, the others are texts. The sample values themselves are not read by ReadTerms.
  explicit tConditionParse(const std::string& text) : names(new CNameTable) {
    names->INameTable(FormulaRoot());
    Add("Ref", VTEXT, "0");
    Add("Contra", VTEXT, "BK");
    Add("Amount", VNUMBER, "", 1);
    Add("Name", VTEXT, "X");
    Add("Memo", VTEXT, "Y");
    Add("NameOrMemo", VTEXT, "Y");
    tree = std::make_unique<FormulaTree>();
    tree->Build(text.c_str(), names);
  }
  // Members are destroyed only after this body has run, so without the explicit reset the tree
  // would outlive the names it points to.
  ~tConditionParse() {
    tree.reset();  // the tree refers to the names
    names->DisposeAll();
  }
  tConditionParse(const tConditionParse&) = delete;
  tConditionParse& operator=(const tConditionParse&) = delete;

  bool Parsed() const { return tree->Parsed(); }
  const tValue* Root() const { return &tree->Tree(); }
  CParser* Parser() const { return &tree->Parser(); }

 private:
  void Add(const char* name, tVarType kind, const char* text, double number = 0) {
    Str255 pname, ptext;
    StdToP(name, pname);
    StdToP(text, ptext);
    names->Insert(kind == VTEXT ? MakeVariable(pname, VTEXT, tVariablePayload(static_cast<ConstStringPtr>(ptext)))
                                : MakeVariable(pname, VNUMBER, tVariablePayload(number)));
  }

  CNameTable* names;
  std::unique_ptr<FormulaTree> tree;
};

// The terms read from the parse; false when they are not what the window shows as terms.
bool ReadTerms(const tConditionParse& parse, tRuleCondition* condition) {
  const tValue* node = parse.Root();
  tTermRead contra;
  // Contra counts only as the direct left side of the topmost "and", the shape WriteCondition
  // writes. Anywhere else it reaches TermOfVariable as an ordinary term and the whole is refused.
  if (node->kind == VTREENODE && node->node.op == TOK_AND && ReadTerm(node->node.left, &contra) &&
      contra.name == kContraVariable) {
    if (contra.kind != VTEXT || (contra.relation != TOK_EQ && contra.relation != TOK_NE)) return false;
    condition->contra = {true, int16_t(contra.relation == TOK_EQ ? 1 : 2), contra.value};
    node = node->node.right;
  }
  std::vector<tTermRead> terms;
  std::vector<int16_t> joins;
  if (!ReadTermSequence(node, &terms, &joins, 0) || terms.empty()) return false;
  // joins[0] is the first term's 0 and joins[1] the first real join, so the comparison starts at
  // the third term. A single term has no join and reads as kAllTermsMode.
  for (size_t n = 2; n < joins.size(); ++n)
    if (joins[n] != joins[1]) return false;  // "and" and "or" mixed: no one pop-up says it
  condition->mode = joins.size() > 1 && joins[1] == kJoinOr ? kAnyTermMode : kAllTermsMode;
  for (const tTermRead& read : terms) {
    const int term = TermOfVariable(read.name);
    // Each variable has one slot, so a formula that names one twice, such as Memo = "a" or Memo =
    // "b", cannot be shown as terms.
    if (term < 0 || condition->terms[size_t(term)].on) return false;
    tRuleTerm& shown = condition->terms[size_t(term)];
    shown.on = true;
    if (term == kAmountTerm) {
      if (read.kind != VNUMBER) return false;
      for (size_t n = 0; n < std::size(kAmountRelations); ++n)
        if (kAmountRelations[n] == read.relation) shown.relation = int16_t(n + 1);
      shown.text = read.value;
      continue;
    }
    if (read.kind != VTEXT || (read.relation != TOK_EQ && read.relation != TOK_NE)) return false;
    std::string text = read.value;
    // "Is not" is settled first, so its text keeps any "@". For "=", "@rent@" becomes contains
    // "rent", "rent@" starts with "rent", and "@rent" is the exact text. The size test makes a
    // lone "@" a starts-with of empty text, not a contains.
    if (read.relation == TOK_NE) {
      shown.relation = kIsNot;
    } else if (text.size() >= 2 && text.front() == kWildcard && text.back() == kWildcard) {
      shown.relation = kContains;
      text = text.substr(1, text.size() - 2);
    } else if (!text.empty() && text.back() == kWildcard) {
      shown.relation = kStartsWith;
      text.pop_back();
    } else {
      shown.relation = kIs;
    }
    shown.text = text;
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(start, end - start);
}

}  // namespace

bool IsTerm(CParser*, const tValue* node, char identifier[33], tToken* relation, char value[256]) {
  tTermRead term;
  if (!ReadTerm(node, &term)) return false;
  CopyCut(term.name, identifier, kIdentifierBytes);
  *relation = term.relation;
  CopyCut(term.value, value, kValueBytes);
  return true;
}

// Writes nothing when the answer is 0. Otherwise it fills at most four entries, the limit
// ReadTermSequence keeps, so the caller's arrays need four places each; the last parameter is not
// used.
int16_t IsTermSequence(CParser*, const tValue* node, char identifiers[][33], tToken relations[], char values[][256],
                       int16_t joins[], int16_t) {
  std::vector<tTermRead> terms;
  std::vector<int16_t> joined;
  if (!ReadTermSequence(node, &terms, &joined, 0)) return 0;
  for (size_t n = 0; n < terms.size(); ++n) {
    CopyCut(terms[n].name, identifiers[n], kIdentifierBytes);
    relations[n] = terms[n].relation;
    CopyCut(terms[n].value, values[n], kValueBytes);
    joins[n] = joined[n];
  }
  return int16_t(terms.size());
}

const char* TermVariable(int term) { return term >= 0 && term < kTermCount ? kTermVariables[term] : ""; }

tRuleCondition ReadCondition(const std::string& stored, int32_t flags) {
  tRuleCondition condition;
  // The original text is kept in formula whatever mode is chosen below, except for the fixed
  // auto-match text.
  if (stored != kAutoMatchCondition) condition.formula = stored;
  if (flags & CSplit::kMatchInvoice) {
    condition.mode = kAutoMatchMode;
    return condition;
  }
  const auto plain = [&] {
    condition.mode = kAllTermsMode;
    condition.terms[kNameOrMemoTerm] = {true, int16_t(flags & CSplit::kContains ? kContains : kStartsWith), stored};
    return condition;
  };
  const bool expression = (flags & CSplit::kFormula) != 0;
  // A text without the expression bit is parsed only if it holds a double quote: Amount > 5 stays
  // plain text, while Memo = "rent" may still come back as a term.
  if (!expression && stored.find('"') == std::string::npos) return plain();
  tConditionParse parse(stored);
  // ReadTerms works on a copy, so terms it set before failing do not show up in the plain or
  // formula answer.
  tRuleCondition terms = condition;
  if (parse.Parsed() && ReadTerms(parse, &terms)) return terms;
  // Without the expression bit the matcher reads the text as a plain one, double quotes and
  // all: so does the window, unless it reads as terms.
  if (!expression) return plain();
  condition.mode = kFormulaMode;
  return condition;
}

// Only starts-with and contains qualify, because kContains is the one bit that tells plain texts
// apart; "is" and "is not" have to be written as a formula.
bool IsPlainTextCondition(const tRuleCondition& condition) {
  if (condition.contra.on) return false;
  const tRuleTerm& first = condition.terms[kNameOrMemoTerm];
  if (!first.on || (first.relation != kStartsWith && first.relation != kContains)) return false;
  for (int term = kMemoTerm; term < kTermCount; ++term)
    if (condition.terms[size_t(term)].on) return false;
  return true;
}

// Takes an optional minus, digits, and a point only with digits after it, blanks around it
// ignored: "-12.50" and "5" pass; "", "+5", ".5", "5." and "1,000" do not.
bool AmountTextReads(const std::string& text) {
  const std::string number = Trimmed(text);
  size_t at = 0;
  if (at < number.size() && number[at] == '-') ++at;
  size_t digits = 0;
  while (at < number.size() && std::isdigit(static_cast<unsigned char>(number[at]))) ++at, ++digits;
  if (digits == 0) return false;
  if (at < number.size() && number[at] == '.') {
    ++at;
    size_t decimals = 0;
    while (at < number.size() && std::isdigit(static_cast<unsigned char>(number[at]))) ++at, ++decimals;
    if (decimals == 0) return false;
  }
  return at == number.size();
}

tStoredCondition WriteCondition(const tRuleCondition& condition) {
  tStoredCondition stored;
  // The mask names the flag bits this answer decides, and it differs by mode: auto-match covers
  // its own bit alone, and only plain text adds kContains.
  stored.mask = CSplit::kFormula | CSplit::kMatchInvoice;
  if (condition.mode == kAutoMatchMode) {
    stored.text = kAutoMatchCondition;
    stored.flags = CSplit::kMatchInvoice;
    stored.mask = CSplit::kMatchInvoice;
    return stored;
  }
  if (condition.mode == kFormulaMode) {
    stored.text = condition.formula;
    stored.flags = CSplit::kFormula;
    return stored;
  }
  if (IsPlainTextCondition(condition)) {
    const tRuleTerm& first = condition.terms[kNameOrMemoTerm];
    stored.text = first.text;
    stored.mask |= CSplit::kContains;
    stored.flags = first.relation == kContains ? CSplit::kContains : 0;
    return stored;
  }
  stored.flags = CSplit::kFormula;
  std::string& text = stored.text;
  // The bracket keeps the other terms together as the right side of this "and". Without it, an
  // "or" among them could escape the Contra test, and ReadTerms would not find Contra alone on the
  // left. Example: Contra = "BK" and (Memo = "rent@" or Ref = "12").
  if (condition.contra.on)
    text = std::string(kContraVariable) + (condition.contra.relation == 2 ? " <> " : " = ") +
           TextLiteral(condition.contra.text) + " and (";
  const char* join = condition.mode == kAnyTermMode ? " or " : " and ";
  bool first = true;
  for (int term = 0; term < kTermCount; ++term) {
    const tRuleTerm& shown = condition.terms[size_t(term)];
    if (!shown.on) continue;
    if (!first) text += join;
    first = false;
    text += kTermVariables[term];
    if (term == kAmountTerm) {
      // A relation outside 1 to 6 is pulled to the nearest end before it becomes an index: 0 gives
      // "=", 9 gives ">=".
      const size_t relation = size_t(std::clamp<int16_t>(shown.relation, 1, 6) - 1);
      // The number is written without quotes, as ReadTerms refuses an Amount compared with a text.
      text += std::string(" ") + kAmountSpellings[relation] + " " + Trimmed(shown.text);
      continue;
    }
    std::string pattern = shown.text;
    if (shown.relation == kContains) pattern = kWildcard + pattern + kWildcard;
    if (shown.relation == kStartsWith) pattern += kWildcard;
    text += shown.relation == kIsNot ? " <> " : " = ";
    text += TextLiteral(pattern);
  }
  if (condition.contra.on) text += ")";
  return stored;
}

// All the variables go in as empty texts, Amount too, so here an entry's kind tells nothing;
// tConditionParse is where Amount is a number.
void CRuleNames::AddNamesToNameTable(CNameTable* table, unsigned char) {
  if (!table) return;
  const unsigned char empty[1] = {0};
  for (const char* name : kConditionVariables) {
    Str255 pname;
    StdToP(name, pname);
    table->Insert(MakeVariable(pname, VTEXT, tVariablePayload(static_cast<ConstStringPtr>(empty))));
  }
}

void CRuleNames::AddNamesToStringList(CFieldList* list) {
  if (!list) return;
  for (const char* name : kConditionVariables) {
    Str255 pname;
    StdToP(name, pname);
    list->AddString(pname);
  }
}
