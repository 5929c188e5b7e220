// The array functions of scripts: making an array from key and value pairs, and testing
// for and removing an element by key. An array value refers to its array, so removing an
// element through one value removes it for every value and variable sharing the array.
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/keys.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace {

bool AnyErrorArgument(CParser* parser, const tParamList* arguments) {
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    const tValue* argument = (*arguments)[i];
    if (argument->kind == VERROR) {
      parser->Error(argument->error);
      return true;
    }
  }
  return false;
}

// Checks the arguments of the two-argument element functions and finds the element the
// key names (null when there is none); false after raising an error.
bool FindElement(CParser* parser, tParamList* arguments, CAssociativeArray** array,
                 CIdentifier** element) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return false;
  if (AnyErrorArgument(parser, arguments)) return false;
  const tValue* target = (*arguments)[0];
  if (target->kind != VARRAY || target->array == nullptr) {
    parser->Error(kErrExpectedArray);
    return false;
  }
  Str63 key;
  GetArrayKey((*arguments)[1], key);
  *array = target->array;
  *element = target->array->Lookup(key);  // an array has no parent to fall through to
  return true;
}

}  // namespace

void Fn_CreateArray(CParser* parser, tParamList* arguments, tValue* result) {
  if (AnyErrorArgument(parser, arguments)) return;
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  for (int32_t i = 0; i < arguments->Count(); i += 2) {
    Str63 key;
    GetArrayKey((*arguments)[i], key);
    // A last key without its value gets 0, as an element read before it is set does.
    tValue value;
    if (i + 1 < arguments->Count()) {
      CopyOperand((*arguments)[i + 1], &value);
    } else {
      MakeNumberValue(&value, 0);
    }
    CVariable* element = MakeVariable(key, VNUMBER, 0.0);
    element->SetValue(&value);
    array->Insert(element);  // a repeated key replaces the earlier element
  }
  KillOperand(result);
  result->kind = VARRAY;
  result->array = array;
}

void Fn_DeleteElement(CParser* parser, tParamList* arguments, tValue* result) {
  CAssociativeArray* array = nullptr;
  CIdentifier* element = nullptr;
  if (!FindElement(parser, arguments, &array, &element)) return;
  if (element != nullptr) {
    array->Remove(element);
    element->Dispose();
  }
  SetNumber(result, element != nullptr ? 1 : 0);
}

void Fn_ElementExists(CParser* parser, tParamList* arguments, tValue* result) {
  CAssociativeArray* array = nullptr;
  CIdentifier* element = nullptr;
  if (FindElement(parser, arguments, &array, &element))
    SetNumber(result, element != nullptr ? 1 : 0);
}
