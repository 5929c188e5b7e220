// The auto-allocation rules at work: matching a line against one rule (by its text, a
// formula, or an outstanding invoice), choosing the first rule that fits, and the cache of
// outstanding invoices. Rules are kept in priority order until their table changes, and
// both the rules and the cache belong to the document open when they were made.
#include "receivables/autosplit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "model/business/servicerecords.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordformula.h"
#include "parser/values.h"
#include "schema/schema.h"

bool gFuzzyInvoiceMatching = true;

namespace {

constexpr uint16_t kReceiptLine = TwoLetterCode("CR");
constexpr uint16_t kPaymentLine = TwoLetterCode("CP");
constexpr double kAmountTolerance = 0.0001;
constexpr auto kCacheLife = std::chrono::seconds(10);

// ---- texts, ASCII letters folded ----

char FoldedByte(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool AutoSplitSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldedByte(a[i]) != FoldedByte(b[i])) return false;
  return true;
}

// An empty sought text is in no text: every text holds the empty one, so it would show
// that an invoice's empty reference or name was named.
bool AutoSplitContains(std::string_view text, std::string_view sought) {
  if (sought.empty() || sought.size() > text.size()) return false;
  return std::search(text.begin(), text.end(), sought.begin(), sought.end(),
                     [](char a, char b) { return FoldedByte(a) == FoldedByte(b); }) != text.end();
}

std::string TextField(const CRecord& record, int16_t field) {
  Str255 text;
  record.GetText(field, text);
  return PToStd(text);
}

uint32_t CurrentGeneration() { return gApplication ? gApplication->documentGeneration : 0; }

// ---- the outstanding-invoice cache ----

struct tInvoiceEntry {
  uint16_t type = 0;
  int32_t sequence = 0;
  char name[12] = {};
  char ourRef[12] = {};
  double outstanding = 0;
};
static_assert(sizeof(tInvoiceEntry) == 40);

struct tInvoiceCache {
  bool made = false;
  std::vector<tInvoiceEntry> entries;
  std::chrono::steady_clock::time_point used;
  uint32_t generation = 0;
  const CFileSys* document = nullptr;
};

tInvoiceCache& InvoiceCache() {
  static tInvoiceCache cache;
  return cache;
}

void CopyCode(char (&into)[12], const std::string& code) {
  const size_t n = std::min(code.size(), sizeof into - 1);
  std::memcpy(into, code.data(), n);
  into[n] = 0;
}

// The cache made for another document (or before this one was closed, reverted or rolled
// back) names invoices that are not this document's.
void DropStaleInvoiceCache() {
  tInvoiceCache& cache = InvoiceCache();
  if (cache.made && (cache.generation != CurrentGeneration() || cache.document != gIFS)) {
    cache.made = false;
    cache.entries.clear();
    cache.entries.shrink_to_fit();
  }
}

bool CacheEntryNamed(const tInvoiceEntry& entry, std::string_view text, std::string_view ref) {
  const std::string_view ourRef(entry.ourRef);
  const std::string_view name(entry.name);
  if (!ourRef.empty() && AutoSplitSameText(ourRef, ref)) return true;
  if (AutoSplitContains(text, name) || AutoSplitContains(text, ourRef)) return true;
  if (name.find('.') == std::string_view::npos) return false;
  std::string plain;
  for (char c : name)
    if (c != '.') plain += c;
  return AutoSplitContains(text, plain);
}

// ---- matching an outstanding invoice ----

// The invoices of the selection ("DII" for type "DI", "CII" for "CI"), posted, whose Gross
// is the amount to the cent.
std::vector<int32_t> InvoicesOfAmount(CSelection* selection, uint16_t type, double amount) {
  std::vector<int32_t> found;
  const std::string wantedType = type == kDI ? "DII" : "CII";
  const double wanted = DollarRound(amount);
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    Str255 typeText, status;
    trans->RType(typeText);
    trans->RStatus(status);
    if (PToStd(typeText) != wantedType || PToStd(status) != "P") continue;
    if (std::fabs(DollarRound(trans->RGross()) - wanted) < kAmountTolerance)
      found.push_back(int32_t(selection->SequenceNumber()));
  }
  trans->Dispose();
  return found;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    // A word that holds a wildcard would stand for other references than itself.
    if (end > at) {
      std::string word = text.substr(at, end - at);
      Str255 p;
      StdToP(word, p);
      if (!HoldsWildcard(p)) words.push_back(std::move(word));
    }
    at = end + 1;
  }
  return words;
}

// The search over the transactions themselves: the words of the text as references, then
// as name codes, else every transaction; the one posted invoice of the amount.
int32_t SearchInvoiceForLine(uint16_t type, const std::string& text, double amount) {
  CSelection* selection = CSelection::New(kTransactionFile, "auto-match");
  selection->ClearSelection();
  const std::vector<std::string> words = WordsOf(text);
  auto addBy = [&](int16_t field) {
    for (const std::string& word : words) {
      Str255 p;
      StdToP(word, p);
      selection->Search(kSearchExtend, field, kRelEqual, p);
    }
  };
  addBy(kTransOurRef);
  if (selection->RecordsInSelection() != 1) addBy(kTransNameCode);
  if (selection->RecordsInSelection() == 0) selection->AllRecords();
  const std::vector<int32_t> found = InvoicesOfAmount(selection, type, std::fabs(amount));
  selection->Dispose();
  return found.size() == 1 ? found.front() : 0;
}

bool MatchesOutstandingInvoice(CSplit& rule, const tSplitLine& line) {
  const uint16_t type = line.kind == kReceiptLine ? kDI : kCI;
  const std::string text = line.memo + " " + line.name;
  int32_t invoice = 0;
  if (gFuzzyInvoiceMatching) {
    DropStaleInvoiceCache();
    tInvoiceCache& cache = InvoiceCache();
    const auto now = std::chrono::steady_clock::now();
    if (!cache.made || now - cache.used > kCacheLife) GenerateOutstandingInvoiceCache();
    cache.used = now;
    invoice = FindMatchingInvoiceInCache(type, text, line.ref, line.amount);
  } else {
    invoice = SearchInvoiceForLine(type, text, line.amount);
  }
  if (invoice == 0) return false;
  rule.matchedInvoice = invoice;
  return true;
}

// ---- formulas ----

// A rule's formula parsed once over the line's variables, evaluated for line after line. A
// rule's formula is document data run over every line: it may read the line but change
// neither the document nor the world, and a formula that fails matches nothing.
class tFormulaMatcher {
 public:
  explicit tFormulaMatcher(const std::string& formula) : names(new CNameTable) {
    names->INameTable(FormulaRoot());
    const char* textNames[] = {"Name", "Memo", "Ref", "Contra", "NameOrMemo"};
    for (size_t n = 0; n < std::size(textNames); ++n) texts[n] = AddVariable(textNames[n], VTEXT);
    amount = AddVariable("Amount", VNUMBER);
    tree = std::make_unique<FormulaTree>();
    tree->Build(formula.c_str(), names);
  }
  ~tFormulaMatcher() {
    tree.reset();  // the tree refers to the names
    names->DisposeAll();
  }
  tFormulaMatcher(const tFormulaMatcher&) = delete;
  tFormulaMatcher& operator=(const tFormulaMatcher&) = delete;

  bool Matches(const tSplitLine& line) {
    if (!tree->Parsed()) return false;
    const std::string values[] = {line.name, line.memo, line.ref, line.contra,
                                  line.name + " " + line.memo + " " + line.ref};
    for (size_t n = 0; n < std::size(values); ++n) texts[n]->SetStringValue(values[n]);
    tValue number;
    number.kind = VNUMBER;
    number.number = line.amount;
    amount->SetValue(&number);
    tValue result;
    tree->Evaluate(&result);  // under gSuppressUnsafeFuncs
    const bool matches = result.kind == VNUMBER && !std::isnan(result.number) && result.number != 0;
    KillOperand(&result);
    return matches;
  }

 private:
  CVariable* AddVariable(const char* name, tVarType kind) {
    Str255 pname;
    StdToP(name, pname);
    const unsigned char empty[1] = {0};
    CVariable* variable =
        kind == VTEXT ? MakeVariable(pname, VTEXT, tVariablePayload(static_cast<ConstStringPtr>(empty)))
                      : MakeVariable(pname, VNUMBER, tVariablePayload(0.0));
    names->Insert(variable);
    return variable;
  }

  CNameTable* names;
  CVariable* texts[5] = {};
  CVariable* amount = nullptr;
  std::unique_ptr<FormulaTree> tree;
};

// ---- the rules in priority order ----

struct tKeptRules {
  bool made = false;
  uint32_t generation = 0;
  const CFileSys* document = nullptr;
  uint32_t changes = 0, deletions = 0;
  std::vector<CSplit*> rules;  // detached copies
  // The formula rules' formulas, parsed once, by the rules' places above.
  std::vector<std::unique_ptr<tFormulaMatcher>> formulas;

  void Clear() {
    for (CSplit* rule : rules) rule->Dispose();
    rules.clear();
    formulas.clear();
    made = false;
  }
};

tKeptRules& KeptRules() {
  static tKeptRules kept;
  return kept;
}

// The rules, by descending priority (ties in the table's order); null without a document.
const std::vector<CSplit*>* RulesByPriority() {
  tKeptRules& kept = KeptRules();
  const CLFile* table = gIFS ? gIFS->File(kAutoSplitFile) : nullptr;
  if (!table) {
    kept.Clear();
    return nullptr;
  }
  if (kept.made && kept.generation == CurrentGeneration() && kept.document == gIFS &&
      kept.changes == table->Status() && kept.deletions == table->Deletions())
    return &kept.rules;
  kept.Clear();
  CSelection* selection = CSelection::New(kAutoSplitFile, "rules");
  selection->AllRecords();
  auto* stored = new CSplit;
  stored->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    stored->Read();
    if (stored->ReadError() != 0) continue;
    auto* copy = new CSplit;
    copy->IRecord(nullptr);
    std::memcpy(copy->ImageBuffer(), stored->ImageView(), size_t(stored->ImageSize()));
    kept.rules.push_back(copy);
  }
  stored->Dispose();
  selection->Dispose();
  std::stable_sort(kept.rules.begin(), kept.rules.end(),
                   [](const CSplit* a, const CSplit* b) { return a->RPriority() > b->RPriority(); });
  kept.formulas.resize(kept.rules.size());
  for (size_t n = 0; n < kept.rules.size(); ++n) {
    const CSplit& rule = *kept.rules[n];
    if (rule.TestFlags(CSplit::kInactive) || rule.TestFlags(CSplit::kMatchInvoice) || !rule.TestFlags(CSplit::kFormula))
      continue;
    Str255 formula;
    rule.RSplitMatch(formula);
    kept.formulas[n] = std::make_unique<tFormulaMatcher>(PToStd(formula));
  }
  kept.made = true;
  kept.generation = CurrentGeneration();
  kept.document = gIFS;
  kept.changes = table->Status();
  kept.deletions = table->Deletions();
  return &kept.rules;
}

}  // namespace

namespace {

// IsMatchFor with the rule's formula parsed already (null: parsed here when it is one).
bool RuleMatches(CSplit& rule, const tSplitLine& line, tFormulaMatcher* formula) {
  if (rule.TestFlags(CSplit::kInactive)) return false;
  if (rule.TestFlags(CSplit::kMatchInvoice)) return MatchesOutstandingInvoice(rule, line);
  Str255 stored;
  rule.RSplitMatch(stored);
  const std::string match = PToStd(stored);
  if (rule.TestFlags(CSplit::kFormula)) {
    if (formula) return formula->Matches(line);
    return tFormulaMatcher(match).Matches(line);
  }
  const std::string* texts[] = {&line.memo, &line.name, &line.ref};
  if (rule.TestFlags(CSplit::kContains)) {
    for (const std::string* text : texts)
      if (AutoSplitContains(*text, match)) return true;
    return false;
  }
  const std::string pattern = match + "@";
  for (const std::string* text : texts)
    if (CompTextToPattern(*text, pattern) == 0) return true;
  return false;
}

}  // namespace

bool IsMatchFor(CSplit& rule, const tSplitLine& line) { return RuleMatches(rule, line, nullptr); }

CSplit* FindSplit(const tSplitLine& line) {
  const std::vector<CSplit*>* rules = RulesByPriority();
  if (!rules) {
    ConsoleOutput("[ERROR] no splits selection");
    return nullptr;
  }
  const std::vector<std::unique_ptr<tFormulaMatcher>>& formulas = KeptRules().formulas;
  for (size_t n = 0; n < rules->size(); ++n) {
    CSplit* rule = (*rules)[n];
    if (line.kind == kReceiptLine && rule->TestFlags(CSplit::kNotReceipts)) continue;
    if (line.kind == kPaymentLine && rule->TestFlags(CSplit::kNotPayments)) continue;
    if (RuleMatches(*rule, line, formulas[n].get())) return rule;
  }
  return nullptr;
}

void GenerateOutstandingInvoiceCache() {
  tInvoiceCache& cache = InvoiceCache();
  cache.entries.clear();
  cache.made = false;
  if (!gIFS) return;
  CSelection* selection = CSelection::New(kTransactionFile, "outstanding");
  Str255 p;
  StdToP("CII", p);
  selection->Search(kSearchNew, kTransType, kRelEqual, p);
  StdToP("DII", p);
  selection->Search(kSearchExtend, kTransType, kRelEqual, p);
  StdToP("P", p);
  selection->Search(kSearchNarrow, kTransStatus, kRelEqual, p);
  cache.entries.reserve(size_t(selection->RecordsInSelection()));
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    tInvoiceEntry entry;
    entry.type = trans->RShortType();
    entry.sequence = int32_t(selection->SequenceNumber());
    CopyCode(entry.name, TextField(*trans, kTransNameCode));
    CopyCode(entry.ourRef, TextField(*trans, kTransOurRef));
    entry.outstanding = trans->RGross() - trans->RAmtPaid();
    cache.entries.push_back(entry);
  }
  trans->Dispose();
  selection->Dispose();
  cache.made = true;
  cache.used = std::chrono::steady_clock::now();
  cache.generation = CurrentGeneration();
  cache.document = gIFS;
}

int32_t FindMatchingInvoiceInCache(uint16_t type, const std::string& text, const std::string& ref, double amount) {
  DropStaleInvoiceCache();
  const tInvoiceCache& cache = InvoiceCache();
  if (!cache.made || cache.entries.empty()) return 0;
  const double wanted = std::fabs(amount);
  auto fits = [&](const tInvoiceEntry& entry) {
    return entry.type == type && std::fabs(entry.outstanding - wanted) <= kAmountTolerance;
  };
  int32_t counted = 0, answer = 0;
  for (const tInvoiceEntry& entry : cache.entries)
    if (fits(entry) && CacheEntryNamed(entry, text, ref)) {
      ++counted;
      answer = entry.sequence;
    }
  if (counted == 0)
    for (const tInvoiceEntry& entry : cache.entries)
      if (fits(entry)) {
        ++counted;
        answer = entry.sequence;
      }
  return counted == 1 ? answer : 0;
}

int32_t OutstandingInvoiceCacheSize() {
  DropStaleInvoiceCache();
  const tInvoiceCache& cache = InvoiceCache();
  return cache.made ? int32_t(cache.entries.size()) : -1;
}

void ForgetAutoSplitCaches() {
  tInvoiceCache& cache = InvoiceCache();
  cache.made = false;
  cache.entries.clear();
  KeptRules().Clear();
}
