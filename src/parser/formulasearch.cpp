// Formula searches and calculated sorts over a selection's records.
#include "parser/formulasearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/progressive.h"
#include "parser/recordformula.h"
#include "parser/recordfields.h"
#include "parser/storednumber.h"
#include "parser/tokens.h"
#include "parser/values.h"
#include "platform/clock.h"

uint64_t gCalculatedSortLimitNanoseconds = kCalculatedSortLimitNanoseconds;
bool gFormulaFastPaths = true;

namespace {

// The selection's current record into the record object's image.
void ReadCurrent(CFilesystemSelection* selection, CRecord* record) {
  selection->LoadRecord(record->ImageBuffer());
}

// The formula parsed over the record's names; a formula that does not parse is logged.
bool ParseLogged(RecordFormula& compiled, const char* formula) {
  if (compiled.Parse(formula)) return true;
  ConsoleOutput("[ERROR] %s ", ("parse error " + std::to_string(compiled.Error())).c_str());
  return false;
}

// A formula that is only arithmetic, comparisons, and, or and not over numbers and the
// record's own numeric fields, kept as a flat tree that gives exactly what the evaluator
// gives for it. Its fields are read straight from the record image, so a search need
// decode no more than those fields of each record, and a field that only the right side
// of an and or an or reads only when that side is reached.
class NumericFormula {
 public:
  // False when the tree is anything more; then the evaluator must run it.
  bool Compile(const tValue& tree, CNameTable* names, CRecord* record) {
    nodes.clear();
    if (Add(&tree, names, record, 0, true) < 0) return false;
    fields.clear();
    lazyFields.clear();
    for (const tNode& node : nodes)
      if (node.kind == Kind::kField && node.eager) Note(fields, node.field->FieldNumber());
    for (tNode& node : nodes) {
      if (node.kind != Kind::kField) continue;
      int16_t number = node.field->FieldNumber();
      if (std::find(fields.begin(), fields.end(), number) == fields.end())
        node.lazy = Note(lazyFields, number);
    }
    conjuncts.clear();
    if (!AddConjuncts(0)) conjuncts.clear();
    return lazyFields.size() <= 64;
  }
  // The fields every evaluation reads.
  const std::vector<int16_t>& Fields() const { return fields; }

  // The test a visit can make of each record before the formula is asked, which then
  // holds when the rest of it does; null when the formula does not begin with one.
  const tStoredIntegerTest* FirstTest() const {
    return !conjuncts.empty() && conjuncts[0].integer ? &conjuncts[0].test : nullptr;
  }

  // Whether the formula holds for the record a ReadFieldsOfAll visit of the table has put
  // in the image (not-a-number holds), the first test passed already when `tested`; false
  // in `evaluated` when a field did not give a number after all.
  bool Holds(CLFile* table, const unsigned char* fields, bool tested, bool* evaluated) {
    visited = table;
    image = fields;
    decoded = 0;
    if (conjuncts.empty()) return Value(0, evaluated) != 0;
    // Comparisons give 0 or 1, so a chain of ands of them holds when each does, in turn.
    for (size_t k = tested ? 1 : 0, n = conjuncts.size(); k < n; ++k) {
      const tConjunct& c = conjuncts[k];
      if (c.lazy >= 0 && !(decoded & (uint64_t(1) << c.lazy))) {
        decoded |= uint64_t(1) << c.lazy;
        visited->ReadVisitedField(c.fieldNumber);
      }
      if (c.integer) {
        if (!c.test.Passes(image)) return false;
        continue;
      }
      if (Value(c.comparison, evaluated) == 0) return false;
    }
    return true;
  }

  // The formula's number for the record a ReadFieldsOfAll visit of the table has put in the
  // image; false in `evaluated` when a field did not give a number after all.
  double ValueOf(CLFile* table, const unsigned char* fields, bool* evaluated) {
    visited = table;
    image = fields;
    decoded = 0;
    return Value(0, evaluated);
  }

 private:
  // kFieldWithNumber: a binary operator whose left operand is a field (at `left`) and whose
  // right is a number, the most usual comparison, evaluated in one step.
  // kWithNumber: the same with any left operand.
  enum class Kind : uint8_t { kNumber, kField, kUnary, kBinary, kFieldWithNumber, kWithNumber, kAnd, kOr };
  struct tNode {
    Kind kind = Kind::kNumber;
    tToken op = 0;
    bool eager = true;  // read by every evaluation
    int32_t left = -1, right = -1;
    int32_t lazy = -1;  // the field's place among the lazy fields
    double number = 0;
    bool comparison = false;  // a comparison whose outcomes apart are below
    double whenLess = 0, whenGreater = 0;
    CField* field = nullptr;
    const tFieldSchema* schema = nullptr;  // the field's
  };
  static constexpr int kMostDepth = 64;

  static int32_t Note(std::vector<int16_t>& list, int16_t field) {
    auto at = std::find(list.begin(), list.end(), field);
    if (at != list.end()) return int32_t(at - list.begin());
    list.push_back(field);
    return int32_t(list.size() - 1);
  }

  int32_t Add(const tValue* node, CNameTable* names, CRecord* record, int depth, bool eager) {
    if (node == nullptr || depth > kMostDepth) return -1;
    auto at = int32_t(nodes.size());
    nodes.emplace_back();
    nodes.back().eager = eager;
    if (node->kind == VNUMBER) {
      nodes[size_t(at)].number = node->number;
      return at;
    }
    if (IsReferenceKind(node->kind)) {
      CField* field = RecordField(node->ident, names, record);
      if (field == nullptr) return -1;
      nodes[size_t(at)].kind = Kind::kField;
      nodes[size_t(at)].field = field;
      nodes[size_t(at)].schema = &record->FieldSchema(field->FieldNumber());
      return at;
    }
    if (node->kind != VTREENODE) return -1;
    const tParseTreeNode& n = node->node;
    Kind kind;
    if (n.op == TOK_AND || n.op == TOK_OR) {
      kind = n.op == TOK_AND ? Kind::kAnd : Kind::kOr;
    } else if (n.op == TOK_NOT || n.op == TOK_NEGATE) {
      kind = Kind::kUnary;
    } else if (IsBinaryOperator(n.op) && n.right != nullptr) {
      kind = Kind::kBinary;
    } else {
      return -1;
    }
    int32_t left = Add(n.left, names, record, depth + 1, eager);
    if (left < 0) return -1;
    int32_t right = -1;
    bool rightEager = eager && kind == Kind::kBinary;
    if (kind != Kind::kUnary && (right = Add(n.right, names, record, depth + 1, rightEager)) < 0) return -1;
    tNode& made = nodes[size_t(at)];
    if (kind == Kind::kBinary && nodes[size_t(right)].kind == Kind::kNumber) {
      kind = nodes[size_t(left)].kind == Kind::kField ? Kind::kFieldWithNumber : Kind::kWithNumber;
      made.number = nodes[size_t(right)].number;
      if (n.op >= TOK_EQ && n.op <= TOK_GT) {
        // The comparison's outcomes for numbers plainly apart, as the evaluator gives them.
        made.comparison = CombineNumbers(n.op, 0, 1, &made.whenLess) && CombineNumbers(n.op, 1, 0, &made.whenGreater);
      }
    }
    made.kind = kind;
    made.op = n.op;
    made.left = left;
    made.right = right;
    return at;
  }

  // The plain field variable the name resolves to, as the evaluator finds it, when it is
  // one of the record's numeric fields.
  static CField* RecordField(const CIdentifier* name, CNameTable* names, CRecord* record) {
    if (name == nullptr || names == nullptr) return nullptr;
    Str63 sought = {0};
    name->GetName(sought);
    auto* field = dynamic_cast<CField*>(names->Lookup(sought));
    if (field == nullptr || typeid(*field) != typeid(CField) || field->Record() != record) return nullptr;
    int16_t number = field->FieldNumber();
    if (number < 4 || number >= record->NumFields() || record->IsColourField(number) ||
        IsSecretField(record->FieldSchema(number)))
      return nullptr;
    const unsigned char zeros[8] = {};
    double ignored = 0;
    return StoredFieldNumber(record->FieldSchema(number), zeros, &ignored) ? field : nullptr;
  }

  double FieldValue(const tNode& node, bool* evaluated) {
    if (node.lazy >= 0 && !(decoded & (uint64_t(1) << node.lazy))) {
      decoded |= uint64_t(1) << node.lazy;
      visited->ReadVisitedField(node.field->FieldNumber());
    }
    double number = 0;
    if (StoredFieldNumber(*node.schema, image + (node.schema->offset - kRecordHeaderSize), &number))
      return number;
    *evaluated = false;
    return 0;
  }

  // A kFieldWithNumber node's operation on the field's number.
  static double Compared(const tNode& node, double left) {
    // Numbers a whole unit apart are unequal however closely the evaluator compares
    // (not-a-number is never apart).
    if (node.comparison && std::fabs(left - node.number) >= 1)
      return left < node.number ? node.whenLess : node.whenGreater;
    return Combined(node.op, left, node.number);
  }

  // The evaluator's arithmetic, the four operations done here rather than looked up.
  static double Combined(tToken op, double left, double right) {
    switch (op) {
      case TOK_PLUS: return left + right;
      case TOK_MINUS: return left - right;
      case TOK_TIMES: return left * right;
      case TOK_DIVIDE: return left / right;
      default: break;
    }
    double result = 0;
    CombineNumbers(op, left, right, &result);
    return result;
  }

  // The comparisons of a formula that is only ands of comparisons of a number with a
  // field's number worked on by numbers alone, in the order the evaluator meets them, each
  // with what it reads of its field; false for any other formula.
  bool AddConjuncts(int32_t at) {
    const tNode& node = nodes[size_t(at)];
    if (node.kind == Kind::kAnd) return AddConjuncts(node.left) && AddConjuncts(node.right);
    int32_t fieldAt = -1;
    bool rising = true;
    if ((node.kind != Kind::kFieldWithNumber && node.kind != Kind::kWithNumber) || !node.comparison ||
        !Monotone(node.left, &fieldAt, &rising))
      return false;
    const tNode& field = nodes[size_t(fieldAt)];
    tConjunct c{at, field.lazy, field.field->FieldNumber()};
    c.test.offset = uint32_t(field.schema->offset - kRecordHeaderSize);
    double whenEqual = 0;
    if (std::isfinite(node.number) && CombineNumbers(node.op, 1, 1, &whenEqual) &&
        tStoredIntegerTest::KindOf(*field.schema, &c.test.kind)) {
      // Not-a-number is no outcome of a comparison, and would hold as any number but 0.
      bool pass[3] = {node.whenLess != 0, whenEqual != 0, node.whenGreater != 0};
      if (!rising) std::swap(pass[0], pass[2]);
      c.integer = StoredIntegerTest(node, rising, pass, &c.test);
    }
    conjuncts.push_back(c);
    return true;
  }

  // Whether the node's number only rises, or only falls, as one field's number does: the
  // field worked on by adding, subtracting, multiplying and dividing with finite numbers
  // (no multiplying or dividing by 0, nor dividing a number by the field), so that it is
  // never not-a-number. Rounding to the nearest double keeps that order at each step.
  bool Monotone(int32_t at, int32_t* field, bool* rising) const {
    const tNode& node = nodes[size_t(at)];
    auto arithmetic = [](tToken op) { return op == TOK_PLUS || op == TOK_MINUS || op == TOK_TIMES || op == TOK_DIVIDE; };
    switch (node.kind) {
      case Kind::kField:
        *field = at;
        *rising = true;
        return true;
      case Kind::kUnary:
        if (node.op != TOK_NEGATE || !Monotone(node.left, field, rising)) return false;
        *rising = !*rising;
        return true;
      case Kind::kFieldWithNumber:
      case Kind::kWithNumber:
        if (node.comparison || !arithmetic(node.op) || !std::isfinite(node.number) ||
            ((node.op == TOK_TIMES || node.op == TOK_DIVIDE) && node.number == 0) ||
            !Monotone(node.left, field, rising))
          return false;
        if ((node.op == TOK_TIMES || node.op == TOK_DIVIDE) && node.number < 0) *rising = !*rising;
        return true;
      case Kind::kBinary: {
        // A number on the left: + and * give what they give with the sides swapped.
        const tNode& number = nodes[size_t(node.left)];
        if (number.kind != Kind::kNumber || !std::isfinite(number.number) || node.op == TOK_DIVIDE ||
            !arithmetic(node.op) || (node.op == TOK_TIMES && number.number == 0) ||
            !Monotone(node.right, field, rising))
          return false;
        if ((node.op == TOK_TIMES && number.number < 0) || node.op == TOK_MINUS) *rising = !*rising;
        return true;
      }
      default:
        return false;
    }
  }

  // The number of a node Monotone accepted when its field gives x, worked out as Value does.
  double MonotoneValue(int32_t at, double x) const {
    const tNode& node = nodes[size_t(at)];
    switch (node.kind) {
      case Kind::kField: return x;
      case Kind::kUnary: return ApplyUnaryToNumber(node.op, MonotoneValue(node.left, x));
      case Kind::kFieldWithNumber:
      case Kind::kWithNumber: return Combined(node.op, MonotoneValue(node.left, x), node.number);
      case Kind::kBinary: return Combined(node.op, nodes[size_t(node.left)].number, MonotoneValue(node.right, x));
      default: return 0;
    }
  }

  // A comparison of a Monotone node with a number, as a test of the field's stored integer:
  // its values are sought for the first that compares equal and the first that compares
  // beyond (below when falling), so that the evaluator's closeness of equal numbers and
  // every rounding on the way hold as they are. `pass` tells which of the three runs of
  // values pass, from the lowest; false when they do not make one test.
  bool StoredIntegerTest(const tNode& comparison, bool rising, const bool pass[3], tStoredIntegerTest* test) const {
    using K = tStoredIntegerTest::Kind;
    int64_t lowest = 0, highest = 0;
    switch (test->kind) {
      case K::kLong: lowest = INT32_MIN, highest = INT32_MAX; break;
      case K::kUnsignedLong: highest = UINT32_MAX; break;
      case K::kShort: lowest = INT16_MIN, highest = INT16_MAX; break;
      case K::kUnsignedShort: highest = UINT16_MAX; break;
      case K::kByte: lowest = INT8_MIN, highest = INT8_MAX; break;
      case K::kUnsignedByte: highest = UINT8_MAX; break;
      case K::kMoney: lowest = -(int64_t(1) << 47), highest = (int64_t(1) << 47) - 1; break;
    }
    bool money = test->kind == K::kMoney;
    // 0 below the number, 1 equal to it, 2 above, as the evaluator compares.
    auto outcome = [&](int64_t stored) {
      double left = MonotoneValue(comparison.left, money ? double(stored) / 100.0 : double(stored));
      double less = 0, greater = 0;
      CombineNumbers(TOK_LT, left, comparison.number, &less);
      CombineNumbers(TOK_GT, left, comparison.number, &greater);
      int order = less != 0 ? 0 : greater != 0 ? 2 : 1;
      return rising ? order : 2 - order;
    };
    // The first stored value whose outcome is at least `least` (one past the highest if none).
    auto first = [&](int least) {
      int64_t low = lowest, high = highest + 1;
      while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (outcome(middle) >= least)
          high = middle;
        else
          low = middle + 1;
      }
      return low;
    };
    // The runs: below equal, from equal to below beyond, and beyond; the test splits the
    // values at one bound, or picks one value out.
    int64_t equal = first(1), beyond = first(2);
    auto split = [&](int64_t at, bool below, bool from) {
      test->bound = at;
      test->outcomes = uint8_t((below ? 1 : 0) | (from ? 2 | 4 : 0));
      return true;
    };
    if (equal == beyond || pass[1] == pass[2]) return split(equal, pass[0], pass[2]);
    if (pass[0] == pass[1]) return split(beyond, pass[0], pass[2]);
    if (beyond - equal != 1) return false;
    test->bound = equal;
    test->outcomes = pass[1] ? 2 : 1 | 4;
    return true;
  }

  double Value(int32_t at, bool* evaluated) {
    const tNode& node = nodes[size_t(at)];
    switch (node.kind) {
      case Kind::kNumber:
        return node.number;
      case Kind::kField:
        return FieldValue(node, evaluated);
      case Kind::kUnary:
        return ApplyUnaryToNumber(node.op, Value(node.left, evaluated));
      case Kind::kAnd:
        // The right operand's own number when the left is true.
        return IsTrue(Value(node.left, evaluated)) ? Value(node.right, evaluated) : 0;
      case Kind::kOr:
        return IsTrue(Value(node.left, evaluated)) ? 1 : Value(node.right, evaluated);
      case Kind::kFieldWithNumber:
        return Compared(node, FieldValue(nodes[size_t(node.left)], evaluated));
      case Kind::kWithNumber:
        return Compared(node, Value(node.left, evaluated));
      case Kind::kBinary: {
        double left = Value(node.left, evaluated);
        return Combined(node.op, left, Value(node.right, evaluated));
      }
    }
    return 0;
  }

  std::vector<tNode> nodes;
  std::vector<int16_t> fields, lazyFields;
  struct tConjunct {
    int32_t comparison;  // its node
    int32_t lazy;        // of the field compared
    int16_t fieldNumber;
    bool integer = false;       // compared as whole numbers by the test
    tStoredIntegerTest test{};  // its offset is the value's in the image in any case
  };
  std::vector<tConjunct> conjuncts;  // the comparisons of a chain of ands, else empty
  CLFile* visited = nullptr;
  const unsigned char* image = nullptr;  // the record's fields, as a record image holds them
  uint64_t decoded = 0;  // the lazy fields read for this record
};

// A search of all the records by a numeric formula, each record's fields read on their
// own; false, with the selection as it was, when the formula or the table does not allow it.
bool SearchAllByNumbers(CFilesystemSelection* selection, CRecord* record, RecordFormula& compiled) {
  NumericFormula numeric;
  if (record->FileNum() != selection->FileNum() ||
      !numeric.Compile(compiled.Tree(), compiled.Names(), record))
    return false;
  struct tWalk {
    NumericFormula* formula;
    CLFile* table;
    CSet* found;
    const unsigned char* image;
    bool evaluated;
  } walk{&numeric, selection->TableFile(), new CSet, record->ImageBuffer(), true};
  walk.found->ISet(int32_t(walk.table->FileExtent()));
  auto visit = [](uint32_t recordNumber, OSErr error, void* reference) {
    auto* w = static_cast<tWalk*>(reference);
    if (error != noErr) ConsoleOutput("[ERROR] LoadRecord: record %d unreadable (%d)", recordNumber, error);
    // An unreadable record's fields are zeros that the first test has not seen.
    bool tested = error == noErr && w->formula->FirstTest() != nullptr;
    if (w->formula->Holds(w->table, w->image, tested, &w->evaluated)) w->found->Select(int32_t(recordNumber));
    return w->evaluated;
  };
  const std::vector<int16_t>& fields = numeric.Fields();
  bool read = walk.table->ReadFieldsOfAll(fields.data(), int(fields.size()), nullptr, record->ImageBuffer(),
                                          visit, &walk, numeric.FirstTest());
  if (read && walk.evaluated) selection->AllRecordsAmong(walk.found);
  walk.found->Dispose();
  return read && walk.evaluated;
}

// Whether the selection walks its members in record-number order (key 0 ascending, no
// address table), as a visit of the table's records meets them.
bool InRecordOrder(CFilesystemSelection* selection) {
  return selection->KeyNo() == 0 && !selection->Tabulated() && selection->WalkDirection() == kAscending &&
         !selection->Set()->Sparse();
}

// A visit of the members of a selection by a numeric formula. It ends early, to be taken
// again by the evaluator, at a record that cannot be read (the evaluator's read reports
// the damage) or a field that does not give a number.
struct tNumbersWalk {
  NumericFormula* formula;
  CLFile* table;
  const unsigned char* image;
  bool evaluated = true;
  bool clean = true;
  int32_t visits = 0;
  // Set by the visitors that use them.
  std::vector<uint32_t>* found = nullptr;
  const SliceTimer* timer = nullptr;
  bool stopped = false;
  uint32_t last = 0;
  double sum = 0;
  std::vector<double>* bySlot = nullptr;
  std::vector<bool>* seen = nullptr;
};

// One slice of a progressive search of the source's own records by a numeric formula, each
// record's fields read straight from its packed image, from position `start` until the
// budget is spent (the budget read every 64 records). The matches go to the target only
// once the slice has read cleanly. False, having added nothing, when the source's order is
// not its records' order, the formula is more than numbers or the table is not packed, a
// record cannot be read or a field does not give a number: the evaluator takes the slice.
bool SliceByNumbers(CFilesystemSelection* target, CFilesystemSelection* source, CRecord* record,
                    RecordFormula& compiled, int32_t start, int32_t milliseconds, int32_t* next) {
  NumericFormula numeric;
  if (record->FileNum() != source->FileNum() || target->FileNum() != source->FileNum()) return false;
  source->FirstRecord();  // in step with its table: members whose records have gone are dropped
  if (!InRecordOrder(source) || !numeric.Compile(compiled.Tree(), compiled.Names(), record)) return false;
  CSet* members = source->Set();
  int32_t total = source->RecordsInSelection();
  int32_t from = start < total ? members->NthSetBit(start + 1) : -1;
  if (from < 0) {
    *next = -1;
    return true;
  }
  std::vector<uint32_t> found;
  SliceTimer timer(milliseconds);
  tNumbersWalk walk{&numeric, source->TableFile(), record->ImageBuffer()};
  walk.found = &found;
  walk.timer = &timer;
  auto visit = [](uint32_t recordNumber, OSErr error, void* reference) {
    auto* w = static_cast<tNumbersWalk*>(reference);
    if (error != noErr) return w->clean = false;
    if (w->formula->Holds(w->table, w->image, false, &w->evaluated)) w->found->push_back(recordNumber);
    if (!w->evaluated) return false;
    w->last = recordNumber;
    if ((++w->visits & 63) == 0 && w->timer->Expired()) {
      w->stopped = true;
      return false;
    }
    return true;
  };
  const std::vector<int16_t>& fields = numeric.Fields();
  bool read = walk.table->ReadFieldsOfAll(fields.data(), int(fields.size()), members, record->ImageBuffer(), visit,
                                          &walk, nullptr, uint32_t(from));
  if (!read || !walk.clean || !walk.evaluated) return false;
  for (uint32_t n : found) target->AddToSelection_WithoutSettingCurrentRecord(int32_t(n), n | kPackedAddressBit);
  *next = walk.stopped ? members->BitIndex(int32_t(walk.last) + 1) : -1;
  if (*next >= total) *next = -1;
  return true;
}

bool IsDeletable(CRecord* record) {
  return record->IsDeletable();
}

// Narrows the selection to the records for which the predicate holds or, without one,
// the formula gives a number other than 0; with neither, to no records.
void KeepMatching(CFilesystemSelection* selection, CRecord* record, bool (*predicate)(CRecord*),
                  RecordFormula* compiled) {
  auto* keep = new CSet;
  keep->ISet(selection->RecordsInSelection());
  if (predicate != nullptr || compiled != nullptr) {
    int32_t position = 0;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord(), ++position) {
      ReadCurrent(selection, record);
      bool holds;
      if (predicate != nullptr) {
        holds = predicate(record);
      } else {
        tValue value;
        compiled->Evaluate(&value);
        compiled->Parser().ForceNumeric(&value);
        holds = value.kind == VNUMBER && value.number != 0;
        KillOperand(&value);
      }
      if (holds) keep->Select(position);
    }
  }
  selection->UseSubset(keep);
  keep->Dispose();
}

void SearchGeneral(CFilesystemSelection* selection, CRecord* record, bool (*predicate)(CRecord*),
                   const char* formula) {
  if (selection == nullptr || record == nullptr) return;
  CRecord* deletable = nullptr;
  if (predicate == nullptr && formula != nullptr && std::strcmp(formula, "*deletable") == 0) {
    deletable = MakeNativeRecord(selection->FileNum());
    deletable->IRecord(selection);
    record = deletable;
    predicate = IsDeletable;
  }
  if (predicate == nullptr && formula == nullptr) return;

  if (predicate != nullptr) {
    KeepMatching(selection, record, predicate, nullptr);
  } else {
    RecordFormula compiled(record);
    if (!ParseLogged(compiled, formula) || !gFormulaFastPaths || !SearchAllByNumbers(selection, record, compiled)) {
      selection->AllRecords();
      KeepMatching(selection, record, nullptr, compiled.Parsed() ? &compiled : nullptr);
    }
  }
  if (deletable != nullptr) deletable->Dispose();
}

}  // namespace

bool SearchFormula(CFilesystemSelection* selection, CRecord* record, const char* formula,
                   CNameTable* context) {
  if (selection == nullptr || record == nullptr || formula == nullptr) return false;
  RecordFormula compiled(record, nullptr, context);
  if (!ParseLogged(compiled, formula)) return false;
  KeepMatching(selection, record, nullptr, &compiled);
  return true;
}

bool SumByNumbers(CFilesystemSelection* selection, CRecord* record, RecordFormula& compiled, double* total) {
  NumericFormula numeric;
  if (!gFormulaFastPaths || selection == nullptr || record == nullptr || record->FileNum() != selection->FileNum() ||
      selection->Set()->Sparse() || !numeric.Compile(compiled.Tree(), compiled.Names(), record))
    return false;
  selection->FirstRecord();  // in step with its table
  CLFile* table = selection->TableFile();
  tNumbersWalk walk{&numeric, table, record->ImageBuffer()};
  const std::vector<int16_t>& fields = numeric.Fields();
  int32_t count = selection->RecordsInSelection();
  if (InRecordOrder(selection)) {
    // The visit meets the members in the selection's order: summed as they come, as the
    // evaluator would add them.
    auto visit = [](uint32_t, OSErr error, void* reference) {
      auto* w = static_cast<tNumbersWalk*>(reference);
      if (error != noErr) return w->clean = false;
      w->sum += w->formula->ValueOf(w->table, w->image, &w->evaluated);
      ++w->visits;
      return w->evaluated;
    };
    if (!table->ReadFieldsOfAll(fields.data(), int(fields.size()), selection->Set(), record->ImageBuffer(), visit,
                                &walk) ||
        !walk.clean || !walk.evaluated || walk.visits != count)
      return false;
    *total = walk.sum;
    return true;
  }
  // Any other order: each member's number kept by its record number, then added in the
  // order of the address table the evaluator's walk would take.
  Handle addresses = selection->Tabularise();
  if (addresses == nullptr) return false;
  std::vector<double> bySlot(size_t(std::max<int32_t>(selection->FileExtent(), 0)));
  std::vector<bool> seen(bySlot.size());
  walk.bySlot = &bySlot;
  walk.seen = &seen;
  auto visit = [](uint32_t recordNumber, OSErr error, void* reference) {
    auto* w = static_cast<tNumbersWalk*>(reference);
    if (error != noErr || recordNumber >= w->bySlot->size()) return w->clean = false;
    (*w->bySlot)[recordNumber] = w->formula->ValueOf(w->table, w->image, &w->evaluated);
    (*w->seen)[recordNumber] = true;
    return w->evaluated;
  };
  if (!table->ReadFieldsOfAll(fields.data(), int(fields.size()), selection->Set(), record->ImageBuffer(), visit,
                              &walk) ||
      !walk.clean || !walk.evaluated)
    return false;
  // The table is in the order key's ascending order; a walk backwards reads it from the end.
  const auto* entries = reinterpret_cast<const tPRec*>(*addresses);
  bool backwards = selection->WalkDirection() == kDescending;
  double sum = 0;
  for (int32_t j = 0; j < count; ++j) {
    tPRec entry = entries[backwards ? count - 1 - j : j];
    uint32_t slot = entry & ~kPackedAddressBit;
    if ((entry & kPackedAddressBit) == 0 || slot >= seen.size() || !seen[slot]) return false;
    sum += bySlot[slot];
  }
  *total = sum;
  return true;
}

bool CurrentRecordText(CSelection* selection, const std::string& expression, std::string* text) {
  if (selection == nullptr || text == nullptr) return false;
  CRecord* record = MakeNativeRecord(selection->FileNum());
  record->IRecord(nullptr);
  selection->LoadRecord(record->ImageBuffer());
  bool ok = false;
  {
    RecordFormula compiled(record);
    tValue value;
    if (ParseLogged(compiled, expression.c_str())) {
      compiled.Evaluate(&value);
      ok = value.kind != VERROR && compiled.Parser().ForceText(&value) && value.kind == VTEXT;
      if (ok) *text = std::string(TextOf(&value));
    }
    KillOperand(&value);
  }
  record->Dispose();
  return ok;
}

bool Calculate_Str32_fn(const char* formula, CRecord* record, void* out, CParser* parser,
                        CNameTable* names) {
  (void)record;
  tValue value;
  parser->Parse(formula, &value, names);
  bool ok = value.kind != VERROR;
  auto* text = static_cast<StringPtr>(out);
  if (parser->ForceText(&value) && value.kind == VTEXT) {
    CopyCtoPstr(std::string(TextOf(&value)).c_str(), text, 31);
  } else {
    ConsoleOutput("[ERROR] %s ", ("sort fn error is: " + std::to_string(value.kind == VERROR ? value.error : 0)).c_str());
    text[0] = 0;
  }
  KillOperand(&value);
  return ok;
}

namespace {

// A sort that takes too long to load its keys says so: the records stay in key-0 order
// and the answer is false, so that no column shows them as sorted.
bool SortGeneral(CFilesystemSelection* selection, CRecord* record, void (*key)(CRecord*, void*),
                 const tFieldSchema* keySchema, tDirection direction, const char* formula) {
  if (selection == nullptr || record == nullptr || keySchema == nullptr) return false;
  size_t width = keySchema->length;
  selection->SortByKey(0, kAscending);
  std::vector<unsigned char> keys(size_t(selection->RecordsInSelection()) * width, 0);

  RecordFormula* compiled = nullptr;
  if (key == nullptr) compiled = new RecordFormula(record);
  bool abandoned = compiled != nullptr && !ParseLogged(*compiled, formula != nullptr ? formula : "");
  bool tooLong = false;
  uint64_t start = platform::MonotonicNanoseconds();
  size_t j = 0;
  auto failed = [&] {
    ConsoleOutput("[ERROR] %s ", (std::string("error in calculated sort function: ") + (formula ? formula : "")).c_str());
    abandoned = true;
  };
  for (selection->FirstRecord(); !abandoned && !selection->EndSelection(); selection->NextRecord(), ++j) {
    ReadCurrent(selection, record);
    unsigned char* place = keys.data() + j * width;
    if (key != nullptr) {
      key(record, place);
    } else {
      tValue value;
      compiled->Evaluate(&value);
      if (value.kind == VERROR) {
        KillOperand(&value);
        failed();
        break;
      }
      if (keySchema->type == kDate) {
        if (value.kind != VDATE) compiled->Parser().ForceNumeric(&value);
        uint32_t date = value.kind == VDATE ? value.date : uint32_t(value.kind == VNUMBER ? value.number : 0);
        std::memcpy(place, &date, std::min<size_t>(width, sizeof date));
      } else if (keySchema->type == kDouble) {
        compiled->Parser().ForceNumeric(&value);
        double number = value.kind == VNUMBER ? value.number : 0;
        std::memcpy(place, &number, std::min<size_t>(width, sizeof number));
      } else if (keySchema->type == kString) {
        if (compiled->Parser().ForceText(&value) && value.kind == VTEXT) {
          CopyCtoPstr(std::string(TextOf(&value)).c_str(), place, int16_t(std::min<size_t>(width - 1, 31)));
        } else {
          KillOperand(&value);
          failed();
          break;
        }
      }
      KillOperand(&value);
    }
    if (platform::MonotonicNanoseconds() - start > gCalculatedSortLimitNanoseconds) {
      ConsoleOutput("[ERROR] Loading calculated sort data took too long; sort aborted");
      abandoned = tooLong = true;
    }
  }
  delete compiled;
  if (abandoned) {
    selection->SortByKey(0, kAscending);
    if (tooLong)
      SimpleAlert("Sort stopped",
                  "Working out the values to sort by took too long, so the records are shown in "
                  "their usual order.",
                  2);
    return false;
  }
  selection->OrderByKeys(*keySchema, direction, keys.data());
  return true;
}

int32_t FindByFormulaProgressive(CFilesystemSelection* target, CSelection* source,
                                 const char* formula, int32_t start, int32_t milliseconds) {
  auto* files = dynamic_cast<CFilesystemSelection*>(source);
  if (target == nullptr || files == nullptr || formula == nullptr) return -1;
  if (start >= files->RecordsInSelection()) return -1;
  int16_t table = target->FileNum();
  bool sameTable = files->FileNum() == table;
  if (IsFullTextFind(formula, sameTable))
    return FindFullTextProgressive(target, files, formula, start, milliseconds);
  bool childTable = !sameTable && files->FileNum() == GetMainSubfileForFile(table);
  if (!sameTable && !childTable) return -1;

  CRecord* record = MakeNativeRecord(files->FileNum());
  record->IRecord(files);
  // The parent of a child record, or the transaction of a detail line.
  int16_t relatedTable = childTable ? table : table == kDetailFile ? kTransactionFile : -1;
  std::optional<ParentRecord> related;
  if (relatedTable >= 0) related.emplace(relatedTable);
  int16_t link = files->SchemaParentLinkField();
  int32_t result = -2;
  {
    RecordFormula compiled(record, related ? related->Record() : nullptr);
    auto badSearch = [formula] { ConsoleOutput("[ERROR] %s ", (std::string("bad search ") + formula).c_str()); };
    if (!ParseLogged(compiled, formula)) {
      badSearch();
    } else if (sameTable && gFormulaFastPaths && SliceByNumbers(target, files, record, compiled, start, milliseconds, &result)) {
      // read straight from the packed records
    } else {
      result = ProgressiveSlice(files, record, start, milliseconds, [&](const tSourceRecord& at) {
        bool parentFound = related && related->Select(uint32_t(record->GetLong(link)));
        tValue value;
        compiled.Evaluate(&value);
        if (value.kind == VERROR) {
          KillOperand(&value);
          badSearch();
          return false;
        }
        compiled.Parser().ForceNumeric(&value);
        bool holds = value.kind == VNUMBER && value.number != 0;  // not-a-number counts as true
        KillOperand(&value);
        if (holds && sameTable) target->AddToSelection_WithoutSettingCurrentRecord(at.recordNumber, at.address);
        if (holds && childTable && parentFound) related->AddTo(target);
        return true;
      });
    }
  }
  related.reset();
  record->Dispose();
  return result;
}

}  // namespace

void InstallFormulaSearchHooks() {
  gSelectionHooks.searchGeneral = SearchGeneral;
  gSelectionHooks.sortGeneral = SortGeneral;
  gSelectionHooks.findByFormulaProgressive = FindByFormulaProgressive;
}
