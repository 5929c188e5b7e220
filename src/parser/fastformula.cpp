// The compiled steps follow the evaluator's rules for the cases they take (evaluator.cpp's
// operators on two numbers or, for +, two texts; Concat's join of texts) and give up on
// any other, which the evaluator then answers whole.
#include "parser/fastformula.h"

#include <typeinfo>

#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/textfns.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordfields.h"
#include "parser/recordformula.h"
#include "parser/tokens.h"
#include "parser/values.h"

namespace {

// Deeper trees are left to the evaluator, which bounds its own recursion.
constexpr int kMostDepth = 64;

}  // namespace

bool FastFormula::Compile(FormulaTree& formula) {
  tree = &formula;
  steps.clear();
  if (!formula.Parsed() || Add(&formula.Tree(), 0) < 0) {
    steps.clear();
    return false;
  }
  slots.resize(steps.size());
  return true;
}

// The node's step after those of its operands; -1 for a form not taken.
int32_t FastFormula::Add(const tValue* node, int depth) {
  if (node == nullptr || depth > kMostDepth) return -1;
  Step step{};
  switch (node->kind) {
    case VTEXT:
      step.kind = Kind::kText;
      step.literal = TextOf(node);
      break;
    case VNUMBER:
      step.kind = Kind::kNumber;
      step.number = node->number;
      break;
    case VFIELD: {
      // The evaluator looks the name up in the parser's chain at every read; the chain is
      // the same from record to record.
      CNameTable* names = tree->Parser().nameTable;
      if (node->ident == nullptr || names == nullptr) return -1;
      Str63 name = {0};
      node->ident->GetName(name);
      step.kind = Kind::kField;
      step.variable = dynamic_cast<CVariable*>(names->Lookup(name));
      if (step.variable == nullptr) return -1;
      // A subclass reads its value its own way.
      if (typeid(*step.variable) == typeid(CField)) step.field = static_cast<CField*>(step.variable);
      break;
    }
    case VTREENODE: {
      const tParseTreeNode& n = node->node;
      if (n.op == TOK_FUNCTION) {
        if (n.left == nullptr || n.left->kind != VFUNCTION || n.left->function.function != Fn_Concat) return -1;
        step.kind = Kind::kConcat;
        for (const tValue* link = n.right; link != nullptr; link = link->node.right) {
          if (link->kind != VTREENODE || link->node.op != TOK_COMMA) return -1;
          const int32_t argument = Add(link->node.left, depth + 1);
          if (argument < 0) return -1;
          step.operands.push_back(argument);
        }
        break;
      }
      switch (n.op) {
        case TOK_PLUS: step.kind = Kind::kAdd; break;
        case TOK_MINUS: step.kind = Kind::kSubtract; break;
        case TOK_TIMES: step.kind = Kind::kMultiply; break;
        case TOK_DIVIDE: step.kind = Kind::kDivide; break;
        default: return -1;
      }
      const int32_t left = Add(n.left, depth + 1);
      const int32_t right = left < 0 ? -1 : Add(n.right, depth + 1);
      if (right < 0) return -1;
      step.operands = {left, right};
      break;
    }
    default:
      return -1;
  }
  steps.push_back(std::move(step));
  return int32_t(steps.size()) - 1;
}

bool FastFormula::Run(int32_t index) {
  const Step& step = steps[size_t(index)];
  Slot& out = slots[size_t(index)];
  switch (step.kind) {
    case Kind::kText:
      out.isText = true;
      out.text = step.literal;
      return true;
    case Kind::kNumber:
      out.isText = false;
      out.number = step.number;
      return true;
    case Kind::kField: {
      // A stored text goes straight into the slot, with no value made and freed.
      if (step.field != nullptr && ReadRecordFieldText(step.field->Record(), step.field->FieldNumber(), &out.owned)) {
        out.isText = true;
        out.text = out.owned;
        return true;
      }
      tValue value;
      step.variable->GetValue(&value);
      bool taken = true;
      if (value.kind == VTEXT && value.text != nullptr) {
        out.isText = true;
        out.owned.assign(TextOf(&value));
        out.text = out.owned;
      } else if (value.kind == VNUMBER) {
        out.isText = false;
        out.number = value.number;
      } else {
        taken = false;
      }
      KillOperand(&value);
      return taken;
    }
    case Kind::kConcat: {
      // Concat of texts only: another kind is made text by rules the evaluator keeps.
      size_t length = 0;
      for (int32_t operand : step.operands) {
        if (!Run(operand) || !slots[size_t(operand)].isText) return false;
        length += slots[size_t(operand)].text.size();
      }
      if (!TextFits(length)) return false;
      out.owned.clear();
      for (int32_t operand : step.operands) out.owned += slots[size_t(operand)].text;
      out.isText = true;
      out.text = out.owned;
      return true;
    }
    default:
      break;
  }
  const Slot& left = slots[size_t(step.operands[0])];
  const Slot& right = slots[size_t(step.operands[1])];
  if (!Run(step.operands[0]) || !Run(step.operands[1])) return false;
  if (step.kind == Kind::kAdd && left.isText && right.isText) {
    if (!TextFits(left.text.size() + right.text.size())) return false;
    // The operands' texts are their own slots' or the tree's, never this one's.
    out.owned.assign(left.text).append(right.text);
    out.isText = true;
    out.text = out.owned;
    return true;
  }
  if (left.isText || right.isText) return false;
  double number = left.number;
  switch (step.kind) {
    case Kind::kAdd: number += right.number; break;
    case Kind::kSubtract: number -= right.number; break;
    case Kind::kMultiply: number *= right.number; break;
    case Kind::kDivide: number /= right.number; break;  // as the evaluator: no test for zero
    default: return false;
  }
  out.isText = false;
  out.number = number;
  return true;
}

bool FastFormula::EvaluateText(std::string_view* text) {
  if (steps.empty()) return false;
  const int32_t root = int32_t(steps.size()) - 1;
  if (!Run(root)) return false;
  Slot& result = slots[size_t(root)];
  if (!result.isText) {
    // A number is written by the evaluator's own conversion.
    tValue value;
    MakeNumberValue(&value, result.number);
    tree->Parser().ForceText(&value, kFmtDefault);
    const bool taken = value.kind == VTEXT && value.text != nullptr;
    if (taken) result.owned.assign(TextOf(&value));
    KillOperand(&value);
    if (!taken) return false;
    result.text = result.owned;
  }
  *text = result.text;
  return true;
}
