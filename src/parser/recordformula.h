// Formulas over one record at a time: the record's fields named bare (and a related
// record's qualified fields), the formula parsed once into a tree and the tree evaluated
// per record with functions that have side effects refused. Searches, sorts, selection
// sums and list rows all read records this way.
#pragma once

#include <cstdint>
#include <memory>

class CNameTable;
class CParser;
class CRecord;
struct tValue;

// A new table of the record's bare field names and, with `related`, that record's qualified
// ones, chained to `context` (null: the built-ins). The caller disposes of it with DisposeAll.
CNameTable* NewRecordNames(CRecord* record, CRecord* related, CNameTable* context);

// A formula parsed once into a tree of a parser of its own (a tree lives on the operand
// stack of the parser that built it).
class FormulaTree {
 public:
  FormulaTree();
  ~FormulaTree();
  FormulaTree(const FormulaTree&) = delete;
  FormulaTree& operator=(const FormulaTree&) = delete;

  bool Build(const char* formula, CNameTable* names);
  bool Parsed() const { return parsed; }
  const tValue& Tree() const { return *tree; }
  // The formula's value for the record now in the image; an error value on failure or when
  // the formula did not parse.
  void Evaluate(tValue* result);
  // The parser's error, and where the last parse failed.
  int16_t Error() const;
  int32_t ErrorPosition() const;
  CParser& Parser() { return *parser; }

 protected:
  // Frees the tree and the parser, before the names the tree refers to go.
  void Release();

 private:
  CParser* parser;
  std::unique_ptr<tValue> tree;
  bool parsed = false;
  int16_t parseError = 0;
};

// A formula tree over its own table of the record's names. Names() takes further names
// before Parse.
class RecordFormula : public FormulaTree {
 public:
  // `related`: a record whose qualified fields the formula may name too.
  // `context`: where names other than fields resolve (null: the built-ins).
  explicit RecordFormula(CRecord* record, CRecord* related = nullptr, CNameTable* context = nullptr);
  ~RecordFormula();

  CNameTable* Names() const { return names; }
  bool Parse(const char* formula) { return Build(formula, names); }

 private:
  CNameTable* names;
};
