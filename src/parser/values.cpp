// Freeing, copying and making values: the ownership rules of the value record in one
// place, and the conversion of the foundation's variant Value into a value record.
#include "parser/values.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/value.h"
#include "parser/intrinsics/tablefns.h"
#include "parser/nametable.h"
#include "platform/memory.h"

namespace {

constexpr const char* kVarTypeNames[] = {
    "n/a",     "text",        "number",    "date",     "reserved_word", "function", "field",
    "uneval",  "expr",        "list",      "treenode", "var",           "int",      "aedesc",
    "variant", "table",       "selection", "jump",     "handler",       "ident",    "param",
    "const",   "loopcontrol", "array",     "record",
};

constexpr int16_t kErrorTextList = 144;

bool OwnsHandle(tVarType kind) {
  return kind == VTEXT || kind == VUNEVAL || kind == VEXPR;
}

Handle DuplicateHandle(Handle source) {
  if (source == nullptr) return nullptr;
  Handle copy = source;
  if (HandToHand(&copy) != noErr || copy == nullptr) QS_FAIL("memory error");
  return copy;
}

// Every byte zero is the empty value: kind VNONE and null payloads. Safe to write as bytes
// only while the record stays plain data.
static_assert(std::is_trivially_copyable_v<tValue> && std::is_trivially_destructible_v<tValue>);
static_assert(VNONE == 0);

void ClearValue(tValue* value) {
  std::memset(static_cast<void*>(value), 0, sizeof *value);
}

}  // namespace

std::string ScriptErrorText(int16_t number) {
  if (number == kErrTextTooLong) return "Text too long: a text holds at most 16 MB";
  Str255 text;
  GetIndStringFromResource(text, kErrorTextList, number);
  return PToStd(text);
}

const char* VarTypeName(uint8_t kind) {
  if (kind < std::size(kVarTypeNames)) return kVarTypeNames[kind];
  return "";
}

void KillOperand(tValue* value) {
  switch (value->kind) {
    case VTEXT:
    case VUNEVAL:
    case VEXPR:
      DisposeHandle(value->text);
      break;
    case VLIST:
      for (int32_t i = 0, n = ListCount(value); i < n; ++i) KillOperand(ListElement(value, i));
      DisposeHandle(value->text);
      break;
    case VARRAY:
      if (value->array != nullptr) value->array->Release();
      break;
    case VSELECTION:
      if (value->selection != nullptr) value->selection->Dispose();
      break;
    case VTABLE:
      if (value->table != nullptr) value->table->Release();
      break;
    default:
      break;
  }
  ClearValue(value);
}

void CopyOperand(const tValue* source, tValue* destination) {
  if (source == destination) return;
  *destination = *source;
  if (OwnsHandle(source->kind)) {
    destination->text = DuplicateHandle(source->text);
  } else if (source->kind == VLIST) {
    destination->text = DuplicateHandle(source->text);
    // The copied bytes still point at the source's payloads; each element is copied over
    // its own byte image.
    for (int32_t i = 0, n = ListCount(destination); i < n; ++i) {
      CopyOperand(ListElement(source, i), ListElement(destination, i));
    }
  } else if (source->kind == VARRAY) {
    if (source->array != nullptr) source->array->Retain();
  } else if (source->kind == VSELECTION) {
    if (source->selection != nullptr) destination->selection = source->selection->Copy();
  } else if (source->kind == VTABLE) {
    if (source->table != nullptr) source->table->Retain();
  }
}

void CopyOperandDestructive(tValue* source, tValue* destination) {
  if (source == destination) return;
  *destination = *source;
  ClearValue(source);
}

// The makers clear in place: a cleared temporary copied over the value would be read back
// straight after its partial writes, which stalls the store forwarding of the processor.
bool AppendWithin(std::string& text, std::string_view more) {
  if (!TextFits(text.size() + more.size())) return false;
  text += more;
  return true;
}

void MakeTextValue(tValue* value, std::string_view text) {
  if (!TextFits(text.size())) return MakeErrorValue(value, kErrTextTooLong);
  ClearValue(value);
  value->kind = VTEXT;
  value->text = NewHandle(Size(text.size() + 1));
  if (value->text == nullptr) QS_FAIL("memory error");
  if (!text.empty()) std::memcpy(*value->text, text.data(), text.size());
}

bool AppendToText(tValue* value, std::string_view more) {
  size_t length = TextOf(value).size();
  if (!TextFits(length + more.size())) return false;
  SetHandleSize(value->text, Size(length + more.size() + 1));
  if (MemError() != noErr) QS_FAIL("memory error");
  std::memcpy(*value->text + length, more.data(), more.size());
  (*value->text)[length + more.size()] = 0;
  return true;
}

void MakeNumberValue(tValue* value, double number) {
  ClearValue(value);
  value->kind = VNUMBER;
  value->number = number;
}

void SetNumber(tValue* value, double number) {
  KillOperand(value);
  MakeNumberValue(value, number);
}

void MakeDateValue(tValue* value, uint32_t date) {
  ClearValue(value);
  value->kind = VDATE;
  value->date = date;
}

void MakeErrorValue(tValue* value, int16_t error) {
  ClearValue(value);
  value->kind = VERROR;
  value->error = error;
}

std::string_view TextOf(const tValue* value) {
  if (value->kind == VERROR || value->text == nullptr || *value->text == nullptr) return {};
  const char* bytes = *value->text;
  size_t size = size_t(GetHandleSize(value->text));
  const void* nul = std::memchr(bytes, 0, size);
  return std::string_view(bytes, nul ? size_t(static_cast<const char*>(nul) - bytes) : size);
}

int32_t ListCount(const tValue* list) {
  if (list->text == nullptr) return 0;
  return int32_t(GetHandleSize(list->text) / Size(sizeof(tValue)));
}

tValue* ListElement(const tValue* list, int32_t index) {
  return reinterpret_cast<tValue*>(*list->text) + index;
}

// Defined here rather than by the foundation, which does not know the value record.
void Value::GetNativeValue(tValue& destination) const {
  switch (kind_) {
    case kValueText:
      MakeTextValue(&destination, text_);
      return;
    case kValueNumber:
      MakeNumberValue(&destination, number_);
      return;
    case kValueDate:
      MakeDateValue(&destination, date_);
      return;
    case kValueInteger:
      destination = tValue();
      destination.kind = VINT;
      destination.integer = integer_;
      return;
    case kValueArray:
      // The destination holds a reference of its own; the Value keeps borrowing.
      destination = tValue();
      destination.kind = VARRAY;
      destination.array = array_;
      if (array_ != nullptr) array_->Retain();
      return;
    default:
      // A selection is copied by the selection class, which does not exist yet.
      ConsoleOutput("[ERROR] Value: illegal conversion");
      MakeErrorValue(&destination, 17);
      return;
  }
}
