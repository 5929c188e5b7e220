// Names, variables, constants and handlers: naming with the 63-byte cut, the value a
// variable gives when read, its text, number and date forms, array elements, and the
// maker that picks the class for a kind.
#include "parser/identifiers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "parser/keys.h"
#include "parser/intrinsics/tablefns.h"
#include "parser/nametable.h"
#include "parser/parser.h"

// A CVariable owns its tValue, so the old value is released with KillOperand before another takes
// its place. MakeVariable picks the class by kind, has IVariable set the name and clear the value,
// then fills the value from the payload. The readers convert by kind, with 0 or an empty text
// where a kind has no such form, and GetIndexedValue calls back into MakeVariable to add missing
// array elements.
int16_t gObjectNumber = 0;

namespace {

std::string_view SkipLeadingSpace(std::string_view text) {
  // The cast matters for UTF-8 bytes above 127: a negative char passed to isspace is undefined.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  return text;
}

// atoi's reading of a text, without its undefined overflow: out-of-range values saturate.
int32_t TextToInteger(std::string_view text) {
  text = SkipLeadingSpace(text);
  // from_chars accepts a minus sign but refuses a plus, so the plus is removed by hand here and in
  // TextToFloat.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t number = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error == std::errc::result_out_of_range) return text.front() == '-' ? INT32_MIN : INT32_MAX;
  if (error != std::errc()) return 0;
  // Parsing in 64 bits lets moderately large numbers be clamped here: "3000000000" becomes
  // 2147483647. Only texts beyond 64 bits take the out-of-range branch above, where the sign
  // decides the bound.
  return int32_t(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

// atof's reading: the longest leading number, 0 when there is none.
double TextToFloat(std::string_view text) {
  text = SkipLeadingSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double number = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc::result_out_of_range) {
    return text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return error == std::errc() ? number : 0;
}

// Not-a-number gives the low bound.
double ClampNumber(double number, double low, double high) {
  // MakeVariable casts the result to a narrower type, and casting a double that does not fit is
  // undefined, so the clamp must come first: a token of 300 becomes 255, and -4 becomes 0.
  return number >= low ? std::min(number, high) : low;
}

}  // namespace

// --- CIdentifier ---

void CIdentifier::IIdentifier(ConstStringPtr newName) {
  SetName(newName);
}

void CIdentifier::SetName(ConstStringPtr newName) {
  if (newName == nullptr) {
    name[0] = 0;
    return;
  }
  int length = newName[0];
  bool cut = length > kMaxIdentifierLength;
  if (cut) length = kMaxIdentifierLength;
  // memmove, because the new name may be this object's own buffer, which GetName hands out.
  std::memmove(name + 1, newName + 1, size_t(length));
  name[0] = uint8_t(length);
  // The length byte must already be set. If a two-byte character fills bytes 63 and 64, the cut
  // leaves its first half, and this call shortens the name to 62 bytes.
  if (cut) UTF8TruncatePartialPstr(name);
}

void CIdentifier::GetName(StringPtr buffer) const {
  CopyPString(name, buffer);
}

// --- CVariable ---

void CVariable::Dispose() {
  KillOperand(&value);
  CIdentifier::Dispose();
}

CObject* CVariable::Copy() {
  auto* copy = static_cast<CVariable*>(CIdentifier::Copy());
  // The copy's value is not killed first: it may still refer to this variable's own data, and
  // freeing that would take it from the original.
  CopyOperand(&value, &copy->value);
  return copy;
}

tVarType CVariable::GetIdentClass() const {
  switch (value.kind) {
    case VTEXT:
    case VNUMBER:
    case VDATE:
      return VIDENT;
    case VRESERVED:
    case VFUNCTION:
    case VSELECTION:
    case VHANDLER:
    case VLOOPCONTROL:
      return value.kind;
    default:
      return VFIELD;
  }
}

void CVariable::IVariable(ConstStringPtr newName) {
  IIdentifier(newName);
  KillOperand(&value);
  // The field's default is false, so from here on a variable counts as volatile until a later
  // step, such as IGlobalVar, clears the flag.
  isVolatile = true;
}

void CVariable::GetValue(tValue* result) {
  if (value.kind == VLIST) {
    MakeErrorValue(result, 19);
    return;
  }
  if (value.kind == VTEXT && value.text == nullptr) {
    ConsoleOutput("[ERROR] null text");
    *result = value;  // owns nothing to duplicate
    return;
  }
  CopyOperand(&value, result);
}

void CVariable::GetStrValue(StringPtr buffer) {
  // Set first, so that a null table and the kinds without a literal form leave an empty string.
  buffer[0] = 0;
  switch (value.kind) {
    case VERROR:
      psprintf(buffer, "ERROR %d", int(value.error));
      break;
    case VTEXT: {
      std::string quoted = "\"";
      quoted += TextOf(&value);
      quoted += '"';
      StdToP(quoted, buffer);
      // A length byte below the string's size shows that StdToP cut the text, perhaps inside a
      // character. A text of 300 bytes makes 302 with its quotes, and the cut takes the closing
      // quote with it.
      if (quoted.size() > buffer[0]) UTF8TruncatePartialPstr(buffer);
      break;
    }
    case VNUMBER:
      NumberFormatter().FmtFtoP(19, value.number, buffer);
      break;
    case VDATE: {
      Str255 date;
      FixedDateTimeText(value.date, date);
      psprintf(buffer, "'%#s'", date);
      break;
    }
    case VTABLE:
      if (value.table != nullptr) {
        std::string text = value.table->GetAsText();
        StdToP(text, buffer);
        if (text.size() > buffer[0]) UTF8TruncatePartialPstr(buffer);
      }
      break;
    default:
      break;
  }
}

void CVariable::GetPString(StringPtr buffer) {
  ConversionParser().ValueToPStr(&value, buffer, 255);
}

int32_t CVariable::GetInteger() {
  if (value.kind == VTEXT) return TextToInteger(TextOf(&value));
  if (value.kind == VNUMBER) return TruncateToInt32(value.number);
  return 0;
}

double CVariable::GetFloat() {
  if (value.kind == VTEXT) return TextToFloat(TextOf(&value));
  if (value.kind == VNUMBER) return value.number;
  return 0;
}

uint32_t CVariable::GetDate() {
  if (value.kind == VTEXT) {
    Str255 text;
    GetPString(text);
    return NumberFormatter().PtoD(text);
  }
  if (value.kind == VDATE) return value.date;
  return 0;
}

std::string CVariable::GetString() {
  // A text is returned whole; the other kinds pass through a P-string and are limited to 255
  // bytes.
  if (value.kind == VTEXT) return std::string(TextOf(&value));
  Str255 text;
  GetPString(text);
  return PToStd(text);
}

CVariable* CVariable::GetIndexedValue(const tValue* index) {
  if (!IsArray() || value.array == nullptr) return this;
  Str63 key;
  CIdentifier* found = nullptr;
  if (index->kind == VNUMBER) {
    found = value.array->LookupNumbered(TruncateToInt32(index->number));
  } else {
    GetArrayKey(index, key);
    found = value.array->Lookup(key);
  }
  if (auto* element = dynamic_cast<CVariable*>(found)) return element;
  // For a number the key is built only now, when the missing element needs a name; for other kinds
  // the lookup has already filled it.
  if (index->kind == VNUMBER) GetArrayKey(index, key);
  CVariable* element = MakeVariable(key, VNUMBER, 0.0);
  // Even a plain read of a missing element therefore enlarges the array. The caller gets the
  // element itself, not a copy, so setting it changes the array.
  value.array->Insert(element);
  return element;
}

void CVariable::SetValue(tValue* newValue) {
  // Without this test, killing the old value would destroy the source before it is taken over.
  if (newValue == &value) return;
  KillOperand(&value);
  CopyOperandDestructive(newValue, &value);
}

void CVariable::SetStringValue(std::string_view text) {
  // The old value goes before the text is read, so the text must not be a view into this same
  // variable.
  KillOperand(&value);
  MakeTextValue(&value, text);
}

// --- CHandler ---

CObject* CHandler::Copy() {
  // Built by the copy constructor: the parameter names cannot be copied byte for byte.
  auto* copy = new CHandler(*this);
  CopyOperand(&value, &copy->value);
  // A handler's value points at the handler that holds it; unless redirected, the copy's value
  // would still name the original.
  if (value.kind == VHANDLER) copy->value.handler = copy;
  return copy;
}

// --- Makers ---

CVariable* MakeVariable(ConstStringPtr name, tVarType kind, tVariablePayload payload) {
  CVariable* variable = kind == VCONST     ? new CConstant
                        : kind == VHANDLER ? static_cast<CVariable*>(new CHandler)
                                           : new CVariable;
  variable->IVariable(name);
  tValue& value = variable->value;
  switch (kind) {
    case VCONST:
      break;  // its value is set by whoever declares it
    case VTEXT: {
      std::string_view text;
      if (payload.text != nullptr) {
        text = std::string_view(reinterpret_cast<const char*>(payload.text + 1), payload.text[0]);
      }
      MakeTextValue(&value, text);
      break;
    }
    case VNUMBER:
      MakeNumberValue(&value, payload.number);
      break;
    case VDATE:
      MakeDateValue(&value, uint32_t(ClampNumber(payload.number, 0, UINT32_MAX)));
      break;
    case VRESERVED:
      value.kind = VRESERVED;
      value.token = tToken(ClampNumber(payload.number, 0, 255));
      break;
    case VERROR:
      MakeErrorValue(&value, int16_t(ClampNumber(payload.number, 0, INT16_MAX)));
      break;
    case VSELECTION:
      value.kind = VSELECTION;
      value.selection = payload.object;
      break;
    case VARRAY:
      value.kind = VARRAY;
      // An object of another class gives a null array here, and GetIndexedValue then answers with
      // the variable itself.
      value.array = dynamic_cast<CAssociativeArray*>(payload.object);
      break;
    case VHANDLER:
      value.kind = VHANDLER;
      value.handler = static_cast<CHandler*>(variable);
      break;
    default:
      // The payload is not read for these kinds, so the caller must fill in the rest of the value.
      value.kind = kind;
      break;
  }
  return variable;
}

CVariable* MakeStringVariable(const char* name, const std::string& text) {
  Str255 pName;
  CopyCtoPstr(name, pName, 255);
  // Made as a number first because a text payload is a P-string of at most 255 bytes;
  // SetStringValue then stores the whole text.
  CVariable* variable = MakeVariable(pName, VNUMBER, 0.0);
  variable->SetStringValue(text);
  return variable;
}
