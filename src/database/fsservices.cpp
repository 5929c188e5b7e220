// The operations of a filesystem selection that the layers above the engine carry out,
// because they read records through record objects or evaluate formulas: general
// searches and sorts, the progressive find, reading a record found by sequence number or
// code into a record object, and writing rows as text. The engine reaches them through
// gSelectionHooks, which those layers fill when their libraries start.
#include <string>

#include "database/fsselection.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"

SelectionHooks gSelectionHooks;

namespace {

// The program always installs these before anything can call them.
template <class Hook>
Hook Installed(Hook hook) {
  if (hook == nullptr) QS_FAIL("selection hook not installed");
  return hook;
}

constexpr int16_t kSequenceField = 1;

}  // namespace

void CFilesystemSelection::SearchGeneral(CRecord* record, bool (*predicate)(CRecord*), const char* formula) {
  Installed(gSelectionHooks.searchGeneral)(this, record, predicate, formula);
}

bool CFilesystemSelection::SortGeneral(CRecord* record, void (*key)(CRecord*, void*), const tFieldSchema* keySchema,
                                       tDirection direction, const char* formula) {
  return Installed(gSelectionHooks.sortGeneral)(this, record, key, keySchema, direction, formula);
}

int32_t CFilesystemSelection::FindByFormulaProgressive(CSelection* source, const char* formula, int32_t start,
                                                       int32_t milliseconds) {
  return Installed(gSelectionHooks.findByFormulaProgressive)(this, source, formula, start, milliseconds);
}

bool CFilesystemSelection::LoadRecordBySeqnum(int32_t seq, CSelection*, CRecord* record, bool) {
  Search(kSearchNew, kSequenceField, kRelEqual, seq);
  if (count > 0) return Installed(gSelectionHooks.readRecordAtIndex)(this, record, 0);
  ConsoleOutput("[ERROR] %s ", ("missing trans seq " + std::to_string(seq)).c_str());
  return false;
}

bool CFilesystemSelection::LoadRecordByCode(ConstStringPtr code, CXList*, int16_t, int16_t field, CRecord* record) {
  SearchRaw(kSearchNew, field, kRelEqual, code, nullptr);
  if (count != 1) return false;
  return Installed(gSelectionHooks.readRecordAtIndex)(this, record, 0);
}

int32_t CFilesystemSelection::SelectProgressive(const char* columns, int32_t from, int32_t to,
                                                int32_t milliseconds, std::string& out, ConstStringPtr wanted) {
  if (gSelectionHooks.selectProgressive == nullptr) return -1;
  return gSelectionHooks.selectProgressive(this, columns, from, to, milliseconds, out, wanted);
}

void CSelection::ClearCache() {
  if (gSelectionHooks.disposeSearchCache != nullptr) gSelectionHooks.disposeSearchCache();
}
