// The identifiers that live in name tables: CIdentifier (a name of at most 63 bytes),
// CVariable (a name with a value and the flags the optimiser and the script compiler
// read), CConstant and CHandler. Record-field and global variables, and the loop
// control variables, derive from CVariable elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/objects.h"
#include "parser/values.h"
#include "platform/mactypes.h"

class CNameTable;
class CCompiler;

inline constexpr int kMaxIdentifierLength = 63;

// The current object number of form printing, made current while a variable's
// expression text is evaluated; 0 otherwise.
extern int16_t gObjectNumber;

class CIdentifier : public CObject {
 public:
  void IIdentifier(ConstStringPtr name);
  // A longer name is cut at 63 bytes and then back to the last whole UTF-8 character.
  void SetName(ConstStringPtr name);
  ConstStringPtr GetName() const { return name; }
  void GetName(StringPtr buffer) const;  // a buffer of 64 bytes

 protected:
  Str63 name = {0};
};

// Payload of MakeVariable, read by the kind: a P-string for text; a number for number,
// date (as a tDate), reserved word (as its token) and error (as its number); an object
// for selection and array (the variable takes over the caller's array reference).
struct tVariablePayload {
  tVariablePayload() {}
  tVariablePayload(ConstStringPtr text) : text(text) {}
  tVariablePayload(double number) : number(number) {}
  tVariablePayload(CObject* object) : object(object) {}

  ConstStringPtr text = nullptr;
  double number = 0;
  CObject* object = nullptr;
};

class CVariable : public CIdentifier {
 public:
  void Dispose() override;   // frees the value
  CObject* Copy() override;  // the copy owns a copy of the value

  // The class a name of this variable stands for in a parse tree: 19 for text, number or
  // date; 4, 5, 16, 18, 22 for those kinds; 6 (field) for any other.
  virtual tVarType GetIdentClass() const;
  virtual void IVariable(ConstStringPtr name);
  // A copy of the value; a list gives error 19, a text without a handle is logged.
  virtual void GetValue(tValue* result);
  // The value as a literal: ERROR n, "text", a number, 'date'; other kinds empty.
  virtual void GetStrValue(StringPtr buffer);
  // The value's text of at most 255 bytes.
  virtual void GetPString(StringPtr buffer);
  virtual int32_t GetInteger();
  virtual double GetFloat();
  virtual uint32_t GetDate();
  virtual std::string GetString();
  virtual bool Mutable() const { return true; }
  virtual bool IsArray() const { return value.kind == VARRAY; }
  // The element named by the index's array key, made as the number 0 when missing; any
  // variable that is not an array answers itself.
  virtual CVariable* GetIndexedValue(const tValue* index);

  // Frees the old value and takes over the new one; the source is left empty.
  void SetValue(tValue* newValue);
  void SetStringValue(std::string_view text);
  void SetEvaluating(bool flag) { evaluating = flag; }
  bool NonVolatile() const { return !isVolatile; }

  bool permanent = false;  // a table never replaces it by a newcomer of the same name
  tValue value;
  bool evaluating = false;  // its uneval or expr text is being evaluated
  bool isVolatile = false;  // the optimiser folds only variables without it
  bool persistent = false;  // script property declarations
  bool shared = false;
  bool property = false;
  CNameTable* fixedFor = nullptr;  // the optimiser may fold it against this table
  int16_t objectNumber = 0;        // made current while its expression text is evaluated
};

class CConstant : public CVariable {
 public:
  tVarType GetIdentClass() const override { return VCONST; }
  bool Mutable() const override { return false; }
};

// A script handler. Its value is of kind handler and names the handler itself.
class CHandler : public CVariable {
 public:
  CObject* Copy() override;
  bool Mutable() const override { return false; }

  CCompiler* owner = nullptr;               // none while a handler declared by uses is not bound
  int32_t entry = 0;                        // step index
  std::vector<std::string> parameterNames;  // in declaration order
  bool isPublic = false;
  bool elevated = false;
};

// A constant for kind 21, a handler for 18, otherwise a volatile variable.
CVariable* MakeVariable(ConstStringPtr name, tVarType kind, tVariablePayload payload = {});
CVariable* MakeStringVariable(const char* name, const std::string& text);
