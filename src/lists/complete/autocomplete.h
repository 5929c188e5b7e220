// Auto-completion: the text caches of the code tables and of the entry history, and the
// floater that lists what the typed text matches under the field.
//
// A table cache holds one line per record: a blank, the code, a tab and a blank, the name,
// a vertical tab, the tags (several joined by vertical tabs) and a line feed. A history
// cache starts with a vertical tab and holds entries of a blank, the text, a tab, a type
// tag and a vertical tab. The caches are built on first use from the open document, kept
// current by the record layer's hooks (read for editing, written, deleted) and emptied
// when the document changes under them (closed, reverted, rolled back, a transaction
// aborted). Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/director.h"
#include "framework/forms/completion.h"
#include "framework/views/view.h"
#include "platform/mactypes.h"

class CRecord;
class CSelection;
class CXEditText;

// Sources of a floater besides table numbers: history kinds are -1, -2, -3; a caller's own
// list is 9999.
constexpr int16_t kCompletionOwnList = 9999;
// History kinds.
enum : int16_t { kHistoryDescriptions = 0, kHistoryToFor = 1, kHistoryDetails = 2 };

// The cache of a table, built when empty; a negative argument n gives the history cache of
// kind -n - 1. Empty for a document that is not local and for tables without lines.
const std::string& GetAutoCompleteCache(int16_t table);
const std::string& GetHistoryCache(int16_t kind);
// The record's line as a P-string (empty for tables without lines); code, when given,
// receives the code.
void MakeCacheLine(CRecord* record, StringPtr line, StringPtr code);
void AddToCache(CRecord* record);
// A changed record's line replaces its former one.
void UpdateCache(ConstStringPtr formerLine, CRecord* record);
// Before a selection's records are deleted: its one record's line goes, or the table's
// cache is emptied.
void RemoveFromCache(CSelection* selection);
void InvalidateAllAutoCompleteCaches();
// Table caches are built from the packed records as they lie where the table allows; off,
// each record is read whole (for tests and measurements: the lines are the same).
extern bool gCompletionCacheFastBuild;
extern uint32_t gCompletionCacheFastBuilds;  // the builds that took the packed records
// The name part of the line of that code, or the empty name.
void GetNameFromAutocompleteCache(int16_t table, ConstStringPtr code, StringPtr name);
void AddToHistory(std::string text, int16_t kind, const char* tag);
// "t=jn", "t=ex" or "t=in" for a transaction type code (first letter in the high byte).
const char* GetHistoryTypeFilter(int16_t typeCode);
// Letters A to Z lowered, as the caches compare texts ignoring case.
std::string FoldLettersASCII(std::string text);
// Whether a cache line passes a filter of comma-separated tags.
bool LinePassesFilter(const std::string& line, const std::string& filter);

// The floater for a field over a table or history source and a filter, kept when one
// exists for the same source; or over a caller's own list (source 9999).
void InstantiateAutoCompletionFloater(CXEditText* field, int16_t source, std::string filter);
void InstantiateAutoCompletionFloater(CXEditText* field, std::string list);
void KillAutoCompletionFloater();
// Completion of a field from a history source (-1, -2, -3) with a filter.
void AutoFillHistory(CXEditText* field, int16_t source, const char* filter);
// Fills the record layer's, the selections' and the windows' hooks; once at start-up.
void InstallAutoCompletion();
void InstallAutoCompletionCaches();  // the record layer's and the selections' alone

class CAutoCompletePane;

// The matcher: the field it serves, its source and filter, the text it matches against and
// the floater window under the field.
class CAutoComplete : public CDirector, public MCompletionMatcher {
 public:
  void IAutoComplete(CXEditText* field, int16_t source, const std::string& filter,
                     const std::string* ownList);
  void Dispose() override;

  // Recomputes and shows the matches of the typed text.
  void UpdateMatches(ConstStringPtr text);
  void UpdateHistoryMatches(ConstStringPtr text);

  // MCompletionMatcher
  CXEditText* CompletingField() const override { return field; }
  bool IsShowing() const override;
  bool DoKey(char key) override;
  std::string GetSelectedMatch() override;
  bool InAccountMode() const override { return accountMode; }

  CXEditText* field = nullptr;
  int16_t source = 0;
  std::string filter;
  std::string ownList;  // source 9999
  bool accountMode = false;
  CAutoCompletePane* pane = nullptr;  // in the director's window, the floater

  void HideFloater();

 private:
  // The text matched against: the cache, the history or the own list.
  const std::string& Text() const;
  void ShowFloater(int16_t rows, int16_t hintHeight);
};

// The rows of the floater: the codes at the left, the names from the field's width, the
// highlighted row in blue, the hint lines in grey.
class CAutoCompletePane : public CPane {
 public:
  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  std::string GetSelectedMatch() const;
  // Widens the pane for a name of that width; never beyond 750.
  void Widen(int32_t nameWidth);

  std::string rows;        // line-feed separated (vertical-tab separated for history)
  int16_t rowCount = 0;
  int16_t highlighted = -1;
  int16_t paneWidth = 350;
  bool history = false;
  bool codeList = false;
  int16_t fieldWidth = 0;
  CAutoComplete* owner = nullptr;
};

// The matcher of the current field as the lists know it.
CAutoComplete* TheAutoComplete();
