// The hand-written scanner: blanks and comments, operators from one table, text, date
// and number literals, and names resolved through the name-table chain as they are read.
#include "parser/lexer.h"

#include <cstring>
#include <string>

#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/textliteral.h"

namespace {

struct tOperatorSpelling {
  const char* spelling;
  tToken token;
};

// Longer spellings come before their prefixes. "/" followed by "*" or "/" opens a
// comment and is handled before this table is read. The language has no range
// operator, so "±" is a bad character like any other unlisted one.
constexpr tOperatorSpelling kOperators[] = {
    {"\xE2\x89\xA0", TOK_NE},  // ≠
    {"\xE2\x89\xA4", TOK_LE},  // ≤
    {"\xE2\x89\xA5", TOK_GE},  // ≥
    {"==", TOK_EXACT},
    {"!=", TOK_NE},
    {"<>", TOK_NE},
    {"<=", TOK_LE},
    {">=", TOK_GE},
    {"&&", TOK_AND},
    {"||", TOK_OR},
    {"=", TOK_EQ},
    {"<", TOK_LT},
    {">", TOK_GT},
    {"&", TOK_AND},
    {"|", TOK_OR},
    {"!", TOK_NOT},
    {"(", TOK_LPAREN},
    {")", TOK_RPAREN},
    {"+", TOK_PLUS},
    {"-", TOK_MINUS},
    {"*", TOK_TIMES},
    {"/", TOK_DIVIDE},
    {",", TOK_COMMA},
    {"[", TOK_LBRACKET},
    {"]", TOK_RBRACKET},
    {";", TOK_END},
};

bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool IsHexLetter(unsigned char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsNameByte(unsigned char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == ':';
}

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void ToPString(std::string_view text, StringPtr out) {
  StdToP(text, out);
}

// The function value of a handler while no virtual machine dispatches handlers.
void NoHandlerDispatch(CParser*, tParamList*, tValue* result) {
  KillOperand(result);
  MakeErrorValue(result, 54);
}

}  // namespace

tBuiltInFunction gHandlerDispatch = nullptr;

CLexer::~CLexer() {
  for (int16_t i = 0; i < operandCount; ++i) KillOperand(&operands[i]);
  operandCount = 0;
}

void CLexer::SetText(const char* newText) {
  text = newText != nullptr ? newText : "";
  size_t length = std::strlen(text);
  textLength = length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length);
  position = 0;
  tokenStart = 0;
}

void CLexer::ResetScanner(const char* newText) {
  SetText(newText);
  inComment = false;
  callDepth = 0;
  token = TOK_BAD;
  tokenValue = nullptr;
  error = 0;
  errorPosition = 0;
  unknownName[0] = 0;
  KillOperandStack();
}

unsigned char CLexer::At(int32_t offset) const {
  return offset >= 0 && offset < textLength ? static_cast<unsigned char>(text[offset]) : 0;
}

void CLexer::Error(int16_t number) {
  if (error != 0) return;
  error = number;
  errorPosition = tokenStart - lineOffset;
}

tValue* CLexer::MakeXOperand(tValue* value) {
  if (operandCount >= kOperandStackSize) {
    KillOperand(value);
    Error(5);
    MakeErrorValue(&overflowValue, 5);
    return &overflowValue;
  }
  tValue* slot = &operands[operandCount++];
  CopyOperandDestructive(value, slot);
  return slot;
}

void CLexer::KillOperandStack() {
  int16_t base = operandBase < 0 ? 0 : operandBase;
  while (operandCount > base) KillOperand(&operands[--operandCount]);
}

void CLexer::GetToken() {
  if (token == TOK_END || token == TOK_ENDSCRIPT) return;
  Lex(&token, &tokenValue);
}

void CLexer::Check(tToken expected) {
  if (token == expected) {
    GetToken();
    return;
  }
  if (expected == TOK_RPAREN) {
    Error(4);
  } else if (expected == TOK_LPAREN) {
    Error(3);
  } else {
    ConsoleOutput("[ERROR] expected token %d at %d in %s", int(expected), int(tokenStart), text);
    Error(1);
  }
}

void CLexer::PushError(int16_t number, tToken kind, tToken* outToken, tValue** outValue) {
  Error(number);
  tValue value;
  MakeErrorValue(&value, number);
  *outToken = kind;
  *outValue = MakeXOperand(&value);
}

// Closes or continues a block comment, then skips blanks. False at the end of the text.
bool CLexer::SkipCommentAndBlanks() {
  for (;;) {
    if (inComment) {
      const char* close = position < textLength ? std::strstr(text + position, "*/") : nullptr;
      if (close == nullptr) {
        position = textLength;  // the comment goes on in the next line
        return false;
      }
      position = int32_t(close - text) + 2;
      inComment = false;
    }
    while (position < textLength && IsBlank(At(position))) ++position;
    if (position >= textLength) return false;
    if (At(position) == '/' && At(position + 1) == '*') {
      position += 2;
      inComment = true;
      continue;
    }
    return true;
  }
}

void CLexer::Lex(tToken* outToken, tValue** outValue) {
  *outValue = nullptr;
  bool more = SkipCommentAndBlanks();
  tokenStart = position;
  if (!more) {
    *outToken = TOK_END;
    return;
  }
  unsigned char c = At(position);
  if (IsLetter(c) || c == '_') return LexName(outToken, outValue);
  if (c == '"' || c == '`') return LexText(outToken, outValue);
  if (c == '\'') return LexDate(outToken, outValue);
  if (IsDigit(c) || c == '.' || c == '#') return LexNumber(outToken, outValue);
  if (c == '/' && At(position + 1) == '/') {
    position = textLength;  // the rest of the text is never read
    *outToken = TOK_END;
    return;
  }
  for (const tOperatorSpelling& op : kOperators) {
    size_t length = std::strlen(op.spelling);
    // strncmp stops at the text's NUL, so a spelling longer than the rest cannot over-read.
    if (std::strncmp(text + position, op.spelling, length) == 0) {
      position += int32_t(length);
      *outToken = op.token;
      return;
    }
  }
  // Any other character, a whole UTF-8 sequence when it is one.
  int32_t expected = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  int32_t length = 1;
  while (length < expected && (At(position + length) & 0xC0) == 0x80) ++length;
  position += length;
  *outToken = TOK_BAD;
}

void CLexer::LexText(tToken* outToken, tValue** outValue) {
  unsigned char quote = At(position++);
  std::string literal;
  for (;;) {
    if (position >= textLength) return PushError(2, TOK_CONST, outToken, outValue);
    unsigned char c = At(position++);
    if (c == quote) break;
    if (c == '\\') {
      if (position >= textLength) return PushError(2, TOK_CONST, outToken, outValue);
      c = At(position++);
      if (c == 't')
        c = '\t';
      else if (c == 'r')
        c = '\r';
      else if (c == 'n')
        c = '\n';
    }
    // Past the limit the rest is only scanned for the closing mark.
    if (int32_t(literal.size()) < kMaxTextLiteral) literal += char(c);
  }
  if (int32_t(literal.size()) >= kMaxTextLiteral)
    return PushError(33, TOK_CONST, outToken, outValue);
  tValue value;
  MakeTextValue(&value, literal);
  *outToken = TOK_CONST;
  *outValue = MakeXOperand(&value);
}

void CLexer::LexDate(tToken* outToken, tValue** outValue) {
  int32_t start = ++position;
  while (position < textLength && At(position) != '\'') ++position;
  if (position >= textLength) return PushError(2, TOK_CONST, outToken, outValue);
  int32_t length = position - start;
  ++position;
  uint32_t date = 0;
  // A literal longer than a P-string holds is no date.
  if (length <= 255) {
    Str255 literal;
    ToPString(std::string_view(text + start, size_t(length)), literal);
    date = NumberFormatter().PtoD(literal);
  }
  tValue value;
  MakeDateValue(&value, date);
  *outToken = TOK_CONST;
  *outValue = MakeXOperand(&value);
}

void CLexer::LexNumber(tToken* outToken, tValue** outValue) {
  bool hex = At(position) == '#';
  if (hex) ++position;
  NumberFormatter();  // the separators are the locale's once a formatter exists
  const char localeDecimal = gDecimalSeparator;
  char decimal = localeDecimal;
  ConstStringPtr thousands = gThousandsSeparator;
  bool inCall = callDepth > 0;
  // Inside a call's parentheses a comma always separates arguments.
  if (inCall && decimal == ',') decimal = '.';
  bool commaThousands = thousands[0] == 1 && thousands[1] == ',';
  bool thousandsAccepted = thousands[0] > 0 && !(inCall && commaThousands);

  std::string digits;
  bool tooLong = false;
  while (position < textLength) {
    unsigned char c = At(position);
    char collected;
    if (IsDigit(c) || (hex && IsHexLetter(c))) {
      collected = char(c >= 'a' ? c - 'a' + 'A' : c);
    } else if (c == '.' || c == static_cast<unsigned char>(decimal)) {
      // Read back in the locale's form, so "." inside a call is a decimal there too.
      collected = localeDecimal;
    } else if (thousandsAccepted &&
               std::strncmp(text + position, reinterpret_cast<const char*>(thousands + 1),
                            thousands[0]) == 0) {
      if (thousands[0] > 1) {
        position += thousands[0];  // a multi-byte separator is dropped
        continue;
      }
      collected = char(c);
    } else {
      break;
    }
    ++position;
    if (digits.size() < 255) {
      digits += collected;
    } else {
      tooLong = true;
    }
  }
  if (tooLong) return PushError(23, TOK_CONST, outToken, outValue);

  double number = 0;
  if (hex) {
    uint32_t accumulated = 0;  // wraps as an unsigned 32-bit number
    for (char d : digits) {
      if (IsDigit(d))
        accumulated = accumulated * 16 + uint32_t(d - '0');
      else if (IsHexLetter(d))
        accumulated = accumulated * 16 + uint32_t(d - 'A' + 10);
    }
    number = accumulated;
  } else {
    Str255 literal;
    ToPString(digits, literal);
    number = NumberFormatter().FmtPtoF(9, literal);
  }
  tValue value;
  MakeNumberValue(&value, number);
  *outToken = TOK_CONST;
  *outValue = MakeXOperand(&value);
}

void CLexer::LexName(tToken* outToken, tValue** outValue) {
  int32_t start = position;
  while (position < textLength && IsNameByte(At(position))) ++position;
  int32_t length = position - start;
  std::string_view spelled(text + start, size_t(length));
  if (length > kMaxIdentifierLength) {
    if (error == 0) ToPString(spelled.substr(0, kMaxIdentifierLength), unknownName);
    return PushError(9, TOK_IDENT, outToken, outValue);
  }
  Str63 name;
  ToPString(spelled, name);

  // A field of the record a loop control variable walks, read when the tree is run.
  size_t dot = spelled.find('.');
  if (dot != std::string_view::npos && nameTable != nullptr) {
    Str63 prefix, suffix;
    ToPString(spelled.substr(0, dot), prefix);
    ToPString(spelled.substr(dot + 1), suffix);
    auto* loop = dynamic_cast<CVariable*>(nameTable->Lookup(prefix));
    tFieldSpec field{};
    if (loop != nullptr && loop->GetIdentClass() == VLOOPCONTROL && treeMode &&
        MakeRecordField(loop, suffix, &field)) {
      tValue value;
      value.kind = VRECORD;
      value.field = field;
      *outToken = TOK_IDENT;
      *outValue = MakeXOperand(&value);
      return;
    }
  }

  for (int attempt = 0; attempt < 2 && nameTable != nullptr; ++attempt) {
    if (auto* variable = dynamic_cast<CVariable*>(nameTable->Lookup(name))) {
      return ResolveFound(variable, outToken, outValue);
    }
    if (attempt > 0) break;
    // The name is in no table of the chain, so inserting into the first cannot meet a
    // holder of the same name.
    if (syntaxCheck) {
      nameTable->Insert(MakeVariable(name, VNUMBER, 0.0));
    } else if (declarationKind != VNONE) {
      CVariable* declared = MakeVariable(name, declarationKind);
      nameTable->Insert(declared);
      lastDeclared = declared;
    } else {
      break;
    }
  }
  // The name that goes with the first error is the one kept.
  if (error == 0) CopyPString(name, unknownName);
  PushError(9, TOK_IDENT, outToken, outValue);
}

void CLexer::ResolveFound(CVariable* variable, tToken* outToken, tValue** outValue) {
  if (declarationKind != VNONE && (variable->GetIdentClass() == VVAR ||
                                   (declarationKind == VPARAM && variable->value.kind != VPARAM))) {
    return PushError(46, TOK_IDENT, outToken, outValue);
  }
  tValue value;
  switch (variable->value.kind) {
    case VHANDLER:
      MakeHandlerCall(variable->value.handler, &value);
      *outToken = TOK_FUNCTION;
      break;
    case VFUNCTION:
      variable->GetValue(&value);
      *outToken = TOK_FUNCTION;
      break;
    case VRESERVED:
      *outToken = variable->value.token;
      return;
    case VUNEVAL:
    case VEXPR:
      EvaluateVariableText(variable, &value);
      *outToken = TOK_IDENT;
      break;
    default: {
      *outToken = TOK_IDENT;
      tVarType identClass = variable->GetIdentClass();
      bool reference = identClass == VFIELD || identClass == VVAR || identClass == VIDENT ||
                       identClass == VCONST || identClass == VLOOPCONTROL;
      // Only the reference classes stand for a name in a tree; a variable of another
      // class (a selection) keeps its value, which a reference kind could not carry.
      if (treeMode && reference) {
        value.kind = identClass;
        value.ident = variable;
        if (declarationKind >= VIDENT && declarationKind <= VLOOPCONTROL) *outToken = TOK_DECLIDENT;
      } else {
        variable->GetValue(&value);
      }
      break;
    }
  }
  *outValue = MakeXOperand(&value);
}

void CLexer::EvaluateVariableText(CVariable* variable, tValue* result) {
  if (variable->evaluating) {
    MakeErrorValue(result, 11);
    return;
  }
  // A copy: an uneval variable's text is replaced by its result.
  std::string expression(TextOf(&variable->value));
  int16_t savedObject = gObjectNumber;
  variable->SetEvaluating(true);
  gObjectNumber = variable->objectNumber;
  int16_t innerError = 0;
  Str63 innerUnknown = {0};
  ParseVariableText(variable, expression.c_str(), result, &innerError, innerUnknown);
  variable->SetEvaluating(false);
  gObjectNumber = savedObject;
  if (variable->value.kind == VUNEVAL) {
    tValue kept;
    CopyOperand(result, &kept);
    variable->SetValue(&kept);
  }
  if (innerError != 0 && error == 0) {
    Error(innerError);
    CopyPString(innerUnknown, unknownName);
  }
}

void CLexer::ParseVariableText(CVariable*, const char*, tValue* result, int16_t* innerError,
                               StringPtr) {
  MakeErrorValue(result, 10);
  *innerError = 10;
}

void CLexer::MakeHandlerCall(CHandler* handler, tValue* function) {
  *function = tValue();
  function->kind = VFUNCTION;
  function->function.variable = handler;
  function->function.function = gHandlerDispatch != nullptr ? gHandlerDispatch : NoHandlerDispatch;
}

bool CLexer::MakeRecordField(CVariable*, ConstStringPtr, tFieldSpec*) {
  return false;
}

std::string TextLiteral(std::string_view text, char quote) {
  std::string literal(1, quote);
  for (char c : text) {
    switch (c) {
      case '\0':
        return {};
      case '\\':
        literal += "\\\\";
        break;
      case '\r':
        literal += "\\r";
        break;
      case '\n':
        literal += "\\n";
        break;
      case '\t':
        literal += "\\t";
        break;
      default:
        if (c == quote) literal += '\\';
        literal += c;
    }
  }
  return literal + quote;
}
