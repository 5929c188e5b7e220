// The join dialog of Show Related: the destinations a table's highlighted records may be
// followed to, or the records themselves; the tab of the list window they go to; and
// whether they are highlighted there or shown alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/form.h"

struct tJoinDest;

class CJoin : public CForm {
 public:
  static constexpr int16_t kForm = 29800;
  enum : int16_t {
    kFirstDestItem = 1,
    kLastDestItem = 12,
    kThemselvesItem = 13,
    kShowItem = 14,
    kCancelItem = 15,
    kTabItem = 16,
    kHighlightItem = 17,
    kOnlyItem = 18,
    kPromptItem = 20,
  };
  static constexpr int16_t kDestinationGroup = 1;

  // Shared with JoinList: the conditions are set before the dialog opens (with whether
  // Shift lists every offered destination); the choice is read after it was accepted.
  static uint16_t conditions;
  static bool listAll;
  static const tJoinDest* destination;  // null: the records themselves
  static int32_t tab;

  // data: the starting selection.
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;

  const std::vector<const tJoinDest*>& Listed() const { return listed_; }
  // The tab command of each item of the tab pop-up (0 for separators and "No Tabs").
  const std::vector<int32_t>& TabValues() const { return tabValues_; }

 private:
  // The pop-up holds the tabs of the table, the preferred one chosen (else the first).
  void FillTabs(int16_t table, int32_t preferred);
  const tJoinDest* ChosenDestination();

  int16_t startTable_ = -1;
  std::vector<const tJoinDest*> listed_;
  std::vector<int32_t> tabValues_;
};

// The destinations of the table that the dialog lists under the conditions, at most 12:
// the offered ones whose mask the conditions hold, every offered one with listAll.
std::vector<const tJoinDest*> ListedJoinDestinations(int16_t table, uint16_t conditions, bool listAll);
// The table a destination's last hop reaches.
int16_t JoinDestinationTable(const tJoinDest& destination);
// The table's name as the dialog and the progress window show it; empty for no table.
std::string RelatedTableName(int16_t table);
// Runs the dialog modally over the starting selection; false when it was cancelled, or,
// with a beep, when the table lists no destination.
bool RunJoinDialog(CSelection* start);
