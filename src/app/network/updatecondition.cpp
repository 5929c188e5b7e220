// The conditions of an update document's `if` sections. They come from the network, so they
// are not handed to the script language: this small evaluator knows numbers, texts in
// double quotes, the operators below, a few read-only values and a few functions that
// only compute. Any other name, a syntax error, a text result or a nesting deeper than
// kMaxDepth makes the condition false, and the reason is logged.
//
// Precedence, lowest first: or | ; and & ; not ! ; = == <> != < <= > >= ; + - ; * / ;
// unary minus; a value, a call or a parenthesised condition.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/shellhelpers.h"
#include "app/network/updatecheck.h"
#include "foundation/core/error.h"
#include "foundation/core/log.h"
#include "foundation/text/value.h"

namespace {

// Or, Not and Unary each add a level, so one pair of parentheses costs three. The outermost
// condition uses 3, and 20 nested pairs reach 63; the 21st goes past the limit. This bounds the
// recursion, and so the stack a document can use.
constexpr int kMaxDepth = 64;

using Operand = std::variant<double, std::string>;

// Thrown from any depth of the parser and caught in EvaluateUpdateCondition, so no parse method
// has to pass errors back.
struct Failure {
  std::string reason;
};

bool IEquals(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) &&
         std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

// There is no conversion between the two kinds: a quoted "1" is a text and fails wherever a number
// is needed.
double Number(const Operand& value) {
  if (const double* number = std::get_if<double>(&value)) return *number;
  throw Failure{"a text where a number belongs"};
}
const std::string& OperandText(const Operand& value) {
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  throw Failure{"a number where a text belongs"};
}

// The read-only values a condition may name.
Operand ReadOnlyValue(const std::string& name, bool* found) {
  *found = true;
  // Found is reported separately because the 0.0 answered for an unknown name is also the value of
  // False.
  if (IEquals(name, "AppVersion")) return std::string(kVersionNumber);
  if (IEquals(name, "Platform")) return std::string("linux");
  if (IEquals(name, "Architecture")) return GetArchitectureStr();
  if (IEquals(name, "OSVersion")) return GetOSVersionStr();
  if (IEquals(name, "True")) return 1.0;
  if (IEquals(name, "False")) return 0.0;
  *found = false;
  return 0.0;
}

// The functions a condition may call; none has an effect.
struct Function {
  const char* name;
  // Compared with the number given before the call, so the functions below can index their
  // arguments without checking.
  size_t arguments;
  Operand (*call)(const std::vector<Operand>& a);
};
// Len counts bytes, not characters. CompareVersions takes two texts, so a version literal must
// stand in quotes.
const Function kFunctions[] = {
    {"CompareVersions", 2, [](const std::vector<Operand>& a) -> Operand { return double(CompareVersions(OperandText(a[0]), OperandText(a[1]))); }},
    {"Len", 1, [](const std::vector<Operand>& a) -> Operand { return double(OperandText(a[0]).size()); }},
    {"Min", 2, [](const std::vector<Operand>& a) -> Operand { return std::min(Number(a[0]), Number(a[1])); }},
    {"Max", 2, [](const std::vector<Operand>& a) -> Operand { return std::max(Number(a[0]), Number(a[1])); }},
    {"Abs", 1, [](const std::vector<Operand>& a) -> Operand { return std::fabs(Number(a[0])); }},
};

// A recursive descent parser that computes values while it reads and builds no tree. Each method
// handles one precedence level and calls the next tighter one for its operands; at_ is the shared
// position and only moves forward. An operand that meets no operator passes through the levels
// unchanged, which is how a text can arrive at a comparison or a function.
class ConditionParser {
 public:
  explicit ConditionParser(const std::string& text) : text_(text) {}

  Operand Whole() {
    Operand value = Or();
    Blanks();
    // Or stops at the first thing it cannot use, so leftover text has to be caught here: "1 2"
    // fails at "2" instead of counting as 1.
    if (at_ != text_.size()) throw Failure{"unexpected \"" + text_.substr(at_, 20) + "\""};
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && std::isspace(uint8_t(text_[at_]))) ++at_;
  }
  // Takes the operator when it comes next; a word operator must end at a non-letter.
  bool Take(const char* op) {
    Blanks();
    size_t n = std::strlen(op);
    if (text_.compare(at_, n, op) != 0 && !(std::isalpha(uint8_t(op[0])) && IEquals(text_.substr(at_, n), op)))
      return false;
    // Without this, the "or" at the start of a longer word such as "order" would be taken as the
    // operator.
    if (std::isalpha(uint8_t(op[0])) && at_ + n < text_.size() && (std::isalnum(uint8_t(text_[at_ + n])) || text_[at_ + n] == '_'))
      return false;
    at_ += n;
    return true;
  }
  // Counts the levels of recursion; the destructor lowers the count on every way out of the
  // method, a thrown Failure included.
  struct Depth {
    explicit Depth(int& depth) : depth_(depth) {
      if (++depth_ > kMaxDepth) throw Failure{"nested too deeply"};
    }
    ~Depth() { --depth_; }
    int& depth_;
  };

  Operand Or() {
    Depth guard(depth_);
    Operand left = And();
    // "||" is tried before "|", or the second bar would be left over as the start of the right
    // operand.
    while (Take("or") || Take("||") || Take("|")) {
      // The right side is always read and computed, since reading is what moves at_ on. There is
      // no short cut: "1 or 1/0" fails with a division by zero, and so does "0 and 1/0".
      Operand right = And();
      left = (Number(left) != 0 || Number(right) != 0) ? 1.0 : 0.0;
    }
    return left;
  }
  Operand And() {
    Operand left = Not();
    while (Take("and") || Take("&&") || Take("&")) {
      Operand right = Not();
      left = (Number(left) != 0 && Number(right) != 0) ? 1.0 : 0.0;
    }
    return left;
  }
  Operand Not() {
    Depth guard(depth_);
    // A "!" followed by "=" is left alone, as it belongs to a comparison. Peek has already skipped
    // the blanks, so PeekAt(1) looks at the very next character. Not binds looser than a
    // comparison: "not 1 = 2" negates the whole "1 = 2" and gives 1.
    if (Take("not") || (Peek('!') && !PeekAt(1, '=') && Take("!"))) return Number(Not()) == 0 ? 1.0 : 0.0;
    return Comparison();
  }
  Operand Comparison() {
    Operand left = Sum();
    // Longer operators come before their own beginnings; if "<" were tried first, "<=" would leave
    // "=" behind. Only one comparison is read at each level, so "1 < 2 < 3" fails on the second
    // "<".
    static const char* const kOperators[] = {"==", "<>", "!=", "<=", ">=", "=", "<", ">"};
    for (const char* op : kOperators) {
      if (!Take(op)) continue;
      Operand right = Sum();
      int order;
      if (left.index() != right.index()) throw Failure{"a text compared with a number"};
      if (left.index() == 0) {
        double a = Number(left), b = Number(right);
        order = a < b ? -1 : a > b ? 1 : 0;
      } else {
        // Texts are compared byte by byte and with regard to case, so "10" sorts before "9".
        // Versions therefore need CompareVersions.
        order = OperandText(left).compare(OperandText(right));
        order = order < 0 ? -1 : order > 0 ? 1 : 0;
      }
      bool holds = std::strcmp(op, "<>") == 0 || std::strcmp(op, "!=") == 0 ? order != 0
                   : std::strcmp(op, "<=") == 0                             ? order <= 0
                   : std::strcmp(op, ">=") == 0                             ? order >= 0
                   : std::strcmp(op, "<") == 0                              ? order < 0
                   : std::strcmp(op, ">") == 0                              ? order > 0
                                                                            : order == 0;
      return holds ? 1.0 : 0.0;
    }
    return left;
  }
  Operand Sum() {
    Operand left = Product();
    for (;;) {
      if (Take("+")) {
        Operand right = Product();
        // Two texts are joined and two numbers added; a mixture fails in Number.
        if (left.index() == 1 && right.index() == 1)
          left = OperandText(left) + OperandText(right);
        else
          left = Number(left) + Number(right);
      } else if (Take("-")) {
        // The loop groups from the left: 10 - 3 - 2 is 7 - 2 = 5.
        left = Number(left) - Number(Product());
      } else {
        return left;
      }
    }
  }
  Operand Product() {
    Operand left = Unary();
    for (;;) {
      if (Take("*")) {
        left = Number(left) * Number(Unary());
      } else if (Take("/")) {
        double divisor = Number(Unary());
        // Tested before dividing, so no infinity or NaN from a zero divisor reaches a comparison.
        if (divisor == 0) throw Failure{"a division by zero"};
        left = Number(left) / divisor;
      } else {
        return left;
      }
    }
  }
  Operand Unary() {
    Depth guard(depth_);
    // Calls itself, so signs may repeat: "3 - -2" is 5 and "--2" is 2.
    if (Take("-")) return -Number(Unary());
    return Primary();
  }
  bool Peek(char c) {
    Blanks();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool PeekAt(size_t offset, char c) const { return at_ + offset < text_.size() && text_[at_ + offset] == c; }

  Operand Primary() {
    Blanks();
    if (at_ >= text_.size()) throw Failure{"the condition ends too soon"};
    char c = text_[at_];
    if (c == '(') {
      ++at_;
      Operand inner = Or();
      if (!Take(")")) throw Failure{"a missing \")\""};
      return inner;
    }
    if (c == '"') {
      // There is no escape character, so a text cannot contain a double quote.
      size_t end = text_.find('"', at_ + 1);
      if (end == std::string::npos) throw Failure{"a text without its closing quote"};
      std::string text = text_.substr(at_ + 1, end - at_ - 1);
      at_ = end + 1;
      return text;
    }
    if (std::isdigit(uint8_t(c)) || c == '.') {
      size_t start = at_;
      while (at_ < text_.size() && (std::isdigit(uint8_t(text_[at_])) || text_[at_] == '.')) ++at_;
      std::string digits = text_.substr(start, at_ - start);
      char* end = nullptr;
      double number = std::strtod(digits.c_str(), &end);
      // The scan above takes any run of digits and dots, and strtod must use all of it. "1.2.3"
      // stops at the second dot and fails, as does a lone ".". Signs are left to Unary, and
      // exponents are not read.
      if (end == nullptr || *end != 0) throw Failure{"a bad number \"" + digits + "\""};
      return number;
    }
    if (std::isalpha(uint8_t(c)) || c == '_') {
      size_t start = at_;
      while (at_ < text_.size() && (std::isalnum(uint8_t(text_[at_])) || text_[at_] == '_')) ++at_;
      std::string name = text_.substr(start, at_ - start);
      // Peek skips blanks, so "Len (" is a call as well. A name before a parenthesis is looked up
      // only among the functions.
      if (Peek('(')) return Call(name);
      bool found = false;
      Operand value = ReadOnlyValue(name, &found);
      if (!found) throw Failure{"the unknown name \"" + name + "\""};
      return value;
    }
    throw Failure{std::string("an unexpected \"") + c + "\""};
  }
  Operand Call(const std::string& name) {
    const Function* function = nullptr;
    for (const Function& candidate : kFunctions)
      if (IEquals(name, candidate.name)) function = &candidate;
    if (!function) throw Failure{"the unknown function \"" + name + "\""};
    Take("(");
    std::vector<Operand> arguments;
    // An empty list gets past the syntax here but fails the count below, because each function in
    // the table needs at least one argument.
    if (!Take(")")) {
      do {
        arguments.push_back(Or());
      } while (Take(","));
      if (!Take(")")) throw Failure{"a missing \")\""};
    }
    if (arguments.size() != function->arguments) throw Failure{"the wrong number of arguments to " + name};
    return function->call(arguments);
  }

  // A reference, so the condition's text must outlive the parser.
  const std::string& text_;
  size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

bool EvaluateUpdateCondition(const std::string& condition) {
  try {
    // An empty condition fails in Primary with "the condition ends too soon", so an `if` without a
    // "condition" attribute is skipped.
    Operand value = ConditionParser(condition).Whole();
    if (const double* number = std::get_if<double>(&value)) return *number != 0;
    ConsoleOutput("[ERROR] update condition \"%s\" is a text, taken as false ", condition.c_str());
  } catch (const Failure& failure) {
    ConsoleOutput("[ERROR] update condition \"%s\" is false: %s ", condition.c_str(), failure.reason.c_str());
  }
  return false;
}
