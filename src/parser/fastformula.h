// A formula of the forms a run over many records mostly takes (literals, field references,
// + - * / and Concat over them) compiled once from its tree into steps that hold their
// variables: no look-up by name, no operand stack, no argument list per record. It answers
// only where the tree evaluator gives a text or a number without error and leaves every
// other case to the evaluator, so both give the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CField;
class CVariable;
class FormulaTree;
struct tValue;

class FastFormula {
 public:
  // False when the tree holds a form this does not take (nothing is then answered). The
  // variables are those the formula's names stand for now: compile again after the names
  // change.
  bool Compile(FormulaTree& formula);
  bool Compiled() const { return !steps.empty(); }

  // The formula's value for the record now in the image, as text the way the evaluator's
  // ForceText gives it by default; false when the evaluator must answer (another kind of
  // value, an error, a text past the cap). The view lasts until the next call.
  bool EvaluateText(std::string_view* text);

 private:
  enum class Kind : uint8_t { kText, kNumber, kField, kAdd, kSubtract, kMultiply, kDivide, kConcat };
  struct Step {
    Kind kind;
    double number = 0;              // kNumber
    std::string_view literal;       // kText: the tree's own text
    CVariable* variable = nullptr;  // kField
    CField* field = nullptr;        // kField of a plain record field: its text read straight
    std::vector<int32_t> operands;  // steps, left first
  };
  // A step's value; `text` views `owned` or a literal.
  struct Slot {
    bool isText = false;
    double number = 0;
    std::string_view text;
    std::string owned;
  };

  int32_t Add(const tValue* node, int depth);
  bool Run(int32_t step);

  FormulaTree* tree = nullptr;
  std::vector<Step> steps;  // operands before the steps using them; the last is the root
  std::vector<Slot> slots;
};
