// Search-as-you-type, one phase a step: the quick-search fields of the table (dates,
// period names, codes that begin with the text), the same fields of its child tables,
// then the full text of the records and of their child records in slices of at most
// 250 ms. All of it adds into the found set, which never holds anything outside the base.
#include "lists/search/progressive.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "lists/search/searchtables.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "platform/clock.h"
#include "schema/schema.h"

namespace {

// A step may hold the idle time for 250 ms. Its full-text slice stops once the step has
// spent 200: the record in hand, the rows rebuilt and the frame drawn fit in what is left.
constexpr int32_t kProgressiveSliceMilliseconds = 200;
constexpr int16_t kFinished = 5;
constexpr int16_t kShortestBeginsWithField = 6;  // shorter codes are matched whole

// A typed date: 6 to 10 characters of digits and exactly two of "-", "." and "/", at
// least five of them digits, so that "1/2/24" stays a text.
bool LooksLikeDate(const std::string& text) {
  if (text.size() < 6 || text.size() > 10) return false;
  int digits = 0, separators = 0;
  for (unsigned char c : text) {
    if (std::isdigit(c))
      ++digits;
    else if (c == '-' || c == '.' || c == '/')
      ++separators;
    else
      return false;
  }
  return separators == 2 && digits >= 5;
}

// A quick-search field by its plain name; child tables name theirs with their table's
// name in front ("Detail.Account").
int16_t QuickFieldNumber(int16_t table, const char* plain) {
  Str255 name;
  StdToP(plain, name);
  int16_t field = FindFieldNum(table, name);
  if (field >= 0 || table < 0 || table >= gSchema8.tableCount || !gSchema8.tables[table].name) return field;
  StdToP(PToStd(gSchema8.tables[table].name) + "." + plain, name);
  return FindFieldNum(table, name);
}

bool IsText(const tFieldSchema* field) { return field && field->type == kString; }

// One quick-search field of the table ORed into the found set; false when the text
// means nothing for the field.
bool SearchQuickField(CSelection* sel, int16_t table, int16_t field, const std::string& text) {
  const tFieldSchema* schema = sel->FieldSchema(field);
  if (!schema || IsSecretField(*schema)) return false;
  if (schema->type == kDate) {
    if (!LooksLikeDate(text)) return false;
    Str255 typed;
    StdToP(text, typed);
    const tDate date = NumberFormatter().PtoD(typed);
    if (date == 0) return false;
    sel->SearchRaw(kSearchExtend, field, kRelEqual, &date, nullptr);
    return true;
  }
  if (table == kTransactionFile && field == kTransPeriod) {
    Str255 typed;
    StdToP(text, typed);
    const tPeriod period = PeriodFromName(typed);
    if (period == 0) return false;
    sel->SearchRaw(kSearchExtend, field, kRelEqual, &period, nullptr);
    return true;
  }
  if (!IsText(schema)) return false;
  const int capacity = schema->length - 1;
  if (capacity <= int(text.size())) return false;
  Str255 value;
  StdToP(capacity >= kShortestBeginsWithField ? text + "@" : text, value);
  sel->SearchRaw(kSearchExtend, field, kRelEqual, value, nullptr);
  return true;
}

// The table's quick-search fields, each ORed in; then only what the base holds stays.
void QuickFieldsPhase(CSelection* sel, FindState* state) {
  const int16_t table = sel->FileNum();
  const std::string text = PToStd(state->text);
  const QuickSearchFields fields = QuickSearchFieldsOf(table);
  for (int16_t k = 0; k < fields.count; ++k) {
    const int16_t field = QuickFieldNumber(table, fields.names[k]);
    if (field >= 0) SearchQuickField(sel, table, field, text);
  }
  sel->Intersect(state->base);
}

// The quick-search text fields of each child table; a match brings in its parent. False
// when the table has no child table.
bool ChildFieldsPhase(CSelection* sel, FindState* state) {
  const int16_t table = sel->FileNum();
  const std::string text = PToStd(state->text);
  bool hadChildren = false;
  for (int16_t n = 0;; ++n) {
    const int16_t child = GetNextSubfileForFile(table, n);
    if (child < 0) break;
    hadChildren = true;
    const QuickSearchFields fields = QuickSearchFieldsOf(child);
    for (int16_t k = 0; k < fields.count; ++k) {
      const int16_t field = QuickFieldNumber(child, fields.names[k]);
      if (field < 0) continue;
      CSelection* found = CSelection::New(child, "");
      const tFieldSchema* schema = found->FieldSchema(field);
      if (!IsText(schema) || IsSecretField(*schema)) {
        found->Dispose();
        continue;
      }
      // An account code typed without a department finds it in every department.
      const bool anyDepartment = child == kDetailFile && std::string(fields.names[k]) == "Account" &&
                                 text.find_first_of("-@") == std::string::npos;
      Str255 value;
      StdToP(text + (anyDepartment ? "-@" : "@"), value);
      found->SearchRaw(kSearchNew, field, kRelEqual, value, nullptr);
      if (found->RecordsInSelection() > 0) {
        state->foundInChild = true;
        sel->JoinFrom(found, false, -1, -1);
        sel->Intersect(state->base);
      }
      found->Dispose();
    }
  }
  return hadChildren;
}

// What the step begun at `began` has left of the slice budget; never 0, which means no limit.
int32_t SliceBudgetLeft(uint64_t began) {
  const int64_t spent = int64_t((platform::MonotonicNanoseconds() - began) / 1'000'000);
  return int32_t(std::max<int64_t>(kProgressiveSliceMilliseconds - spent, 1));
}

// One slice of a full-text phase, within what the step has left; true when the phase is done.
bool FullTextSlice(CSelection* sel, FindState* state, const char* prefix, uint64_t stepBegan) {
  std::string formula = prefix;
  // A blank before text of 7-bit characters only; the search skips one such blank.
  if (state->text[0] > 0 && state->text[1] < 0x80) formula += ' ';
  formula += PToStd(state->text);
  const int32_t total = state->base->RecordsInSelection();
  const int32_t next = sel->FindByFormulaProgressive(state->base, formula.c_str(), state->position, SliceBudgetLeft(stepBegan));
  if (next >= 0) {
    state->workDone += next - state->position;
    state->position = next;
    return false;
  }
  state->workDone += total - state->position;
  state->position = 0;
  return true;
}

void SetPercent(FindState* state) {
  if (state->phase >= kFinished || state->totalWork <= 0)
    state->percent = state->phase >= kFinished ? 100.0f : 0.0f;
  else
    state->percent = float(state->workDone) * 100.0f / float(state->totalWork);
  if (state->percent > 100.0f) state->percent = 100.0f;
}

}  // namespace

FindState::FindState(CSelection* base, ConstStringPtr typed) : base(base) {
  const uint8_t length = typed[0] > 31 ? 31 : typed[0];
  text[0] = length;
  for (int k = 1; k <= length; ++k) text[k] = typed[k];
}

FindState::~FindState() {
  if (base) base->Dispose();
}

bool FindProgressive(CSelection* sel, FindState* state) {
  if (!sel || !state || !state->base || state->phase > 4) return false;
  const uint64_t began = platform::MonotonicNanoseconds();
  const int16_t table = sel->FileNum();
  const bool hasMainChild = GetMainSubfileForFile(table) >= 0;

  if (state->phase == 0) {
    state->totalWork = state->base->RecordsInSelection() * (hasMainChild ? 2 : 1);
    state->workDone = 0;
    state->position = 0;
    state->phase = 1;
  }
  switch (state->phase) {
    case 1:
      QuickFieldsPhase(sel, state);
      state->phase = 2;
      break;
    case 2:
      state->phase = 3;
      if (ChildFieldsPhase(sel, state)) break;
      [[fallthrough]];
    case 3:
      if (FullTextSlice(sel, state, "#fulltext1:", began)) state->phase = 4;
      break;
    case 4:
      if (!hasMainChild || FullTextSlice(sel, state, "#fulltext2:", began)) state->phase = kFinished;
      break;
  }
  SetPercent(state);
  return state->phase < kFinished;
}

tPeriod PeriodFromName(ConstStringPtr name) {
  if (!name || name[0] == 0 || !gPeriods.Data()) return 0;
  const tPeriod current = gPeriods.CurrentPeriod();
  if (current <= 0) return 0;
  for (int16_t n = 1; n <= gPeriods.NumPeriods(); ++n) {
    Str255 periodName;
    gPeriods.GetPerName(n, periodName);
    if (MatchPStrings(periodName, name) != 0) continue;
    const tPeriod candidate = tPeriod(CPeriods::PYearOf(current) * 100 + n);
    return candidate > current ? tPeriod(candidate - 100) : candidate;
  }
  return 0;
}
