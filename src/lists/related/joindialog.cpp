// The join dialog: one radio button for each destination the highlighted records may be
// followed to, the stack of buttons closed up below the last one listed; the tab pop-up
// filled for the table the chosen destination reaches (or the starting table's, for the
// records themselves); the highlight-or-show-only choice kept as a preference.
#include "lists/related/joindialog.h"

#include <cstdio>
#include <string>

#include "app/document/globals.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/modal.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/related/tabdest.h"
#include "lists/search/searchtables.h"
#include "platform/alert.h"
#include "schema/schema.h"

namespace {

// Items 1 to 12 give 12 buttons. ListedJoinDestinations stops at this count, so a listed
// destination always has a button to stand on.
constexpr int kMaxListed = CJoin::kLastDestItem - CJoin::kFirstDestItem + 1;
// The template's stack of destination buttons: the first one's top and each one's step.
constexpr int32_t kStackTop = 38, kStackStep = 22;

}  // namespace

// The range check comes before the array access because callers pass -1 for no table; the name is
// then empty and the prompt simply lacks it.
std::string RelatedTableName(int16_t table) {
  if (table < 0 || table >= gSchema8.tableCount) return {};
  return PToStd(gSchema8.tables[table].name);
}

uint16_t CJoin::conditions = 0;
bool CJoin::listAll = false;
const tJoinDest* CJoin::destination = nullptr;
int32_t CJoin::tab = 0;

std::vector<const tJoinDest*> ListedJoinDestinations(int16_t table, uint16_t conditions, bool listAll) {
  std::vector<const tJoinDest*> listed;
  // A table of -1, one past the end of gJoinTable, or one with a null row lists nothing, which
  // RunJoinDialog answers with a beep.
  if (table < 0 || table >= int16_t(std::size(gJoinTable)) || gJoinTable[table] == nullptr) return listed;
  // A row ends at the entry whose hopCount is 0. An offered entry is listed only when every bit of
  // its mask is held: a mask of 0x41 passes under conditions 0xC1 but not under 0x81, where 0x40
  // is absent. With listAll the mask is ignored, but an entry not offered still stays out.
  for (const tJoinDest* dest = gJoinTable[table]; dest->hopCount > 0 && listed.size() < kMaxListed; ++dest)
    if (dest->offered && (listAll || (dest->mask & conditions) == dest->mask)) listed.push_back(dest);
  return listed;
}

int16_t JoinDestinationTable(const tJoinDest& destination) {
  return destination.hopCount > 0 ? int16_t(destination.hops[destination.hopCount - 1].destTable) : -1;
}

void CJoin::Before(CObject* data) {
  CForm::Before(data);
  auto* start = dynamic_cast<CSelection*>(data);
  startTable_ = start ? start->FileNum() : -1;
  listed_ = ListedJoinDestinations(startTable_, conditions, listAll);

  SetTextCString(kPromptItem,
                 ("Show the records related to the highlighted " + RelatedTableName(startTable_) + " records:").c_str());
  // Button n stands for listed_[n], the mapping ChosenDestination relies on to turn a button back
  // into a destination. Buttons past the end of the list are hidden before their space is removed.
  for (int16_t n = 0; n < kMaxListed; ++n) {
    const int16_t item = int16_t(kFirstDestItem + n);
    if (n >= int16_t(listed_.size())) {
      HideItem(item);
      continue;
    }
    const tJoinDest& dest = *listed_[size_t(n)];
    const std::string name = dest.label ? dest.label : RelatedTableName(JoinDestinationTable(dest));
    SetTextStringF(item, "%d. %s", n + 1, name.c_str());
  }
  // The buttons left over give up their band, and the window its height.
  const int32_t removed = int32_t(kMaxListed - int(listed_.size())) * kStackStep;
  if (removed > 0) {
    // With 5 destinations listed, 7 buttons are left over: removed is 7 * 22 = 154 and top is 38 +
    // 5 * 22 = 148, so the band from 148 to 302 goes and the window becomes 154 shorter.
    const int32_t top = kStackTop + int32_t(listed_.size()) * kStackStep;
    RemoveSpace(LongRect{top, 0, top + removed, 0});
    if (window) {
      LongRect interior;
      window->GetInterior(interior);
      window->ChangeSize(interior.right - interior.left, interior.bottom - interior.top - removed);
    }
  }

  SetRadio(gGlobals.app.findSelectedAfterJoin ? kOnlyItem : kHighlightItem);
  SetCheck(kThemselvesItem, false);
  // The first button is set here in code, so the pop-up is filled here too, to agree with it from
  // the start.
  if (!listed_.empty()) {
    SetRadio(kFirstDestItem);
    FillTabs(JoinDestinationTable(*listed_[0]), listed_[0]->tab);
  } else {
    FillTabs(-1, 0);
  }
}

// The station is taken as the item number of the button that is on, so item 3 gives listed_[2]. A
// station outside the listed buttons gives null, which callers must check.
const tJoinDest* CJoin::ChosenDestination() {
  const int16_t station = GetStation(kDestinationGroup);
  const int n = station - kFirstDestItem;
  return n >= 0 && n < int(listed_.size()) ? listed_[size_t(n)] : nullptr;
}

void CJoin::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kThemselvesItem) {
    const tJoinDest* chosen = ChosenDestination();
    // Ticking the box shows the starting table's tabs with none preferred. Unticking it goes back
    // to the destination whose radio button is still on, with that destination's own tab.
    if (IsSet(kThemselvesItem)) FillTabs(startTable_, 0);
    else if (chosen) FillTabs(JoinDestinationTable(*chosen), chosen->tab);
  } else if (item >= kFirstDestItem && item <= kLastDestItem) {
    // A destination chosen while the records themselves were asked for means a change of mind.
    SetCheck(kThemselvesItem, false);
    if (const tJoinDest* chosen = ChosenDestination()) FillTabs(JoinDestinationTable(*chosen), chosen->tab);
  }
}

// Keeps tabValues_ in step with the pop-up: each appended item, separators included, pushes one
// value, so item k has its command at tabValues_[k - 1]. After depends on this when it reads the
// choice.
void CJoin::FillTabs(int16_t table, int32_t preferred) {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kTabItem, 0));
  if (!popup) return;
  popup->PDelAllItems();
  tabValues_.clear();
  int16_t chosen = 1;
  const tTabGroup* groups = table >= 0 && table < int16_t(std::size(gTabDestTable)) ? gTabDestTable[table] : nullptr;
  bool first = true;
  for (const tTabGroup* group = groups; group && group->count > 0; ++group) {
    if (!(group->mask & kTabGroupListed)) continue;
    // A separator goes before each listed group except the first, so a group that is skipped
    // leaves no stray line.
    if (!first) {
      popup->PAppendMenu("(-");
      tabValues_.push_back(0);
    }
    first = false;
    for (int16_t n = 0; n < group->count; ++n) {
      Str255 name;
      CopyCtoPstr(group->names[n], name, 255);
      popup->PAppendMenu(name);
      tabValues_.push_back(group->values[n]);
      // The size just after the push is the item's number counted from 1. For transactions
      // preferring 5921, five kinds and a separator come first, then "Unposted" as item 7 and
      // "Posted" as item 8, so chosen becomes 8. A preferred of 0 means none and leaves item 1
      // chosen.
      if (group->values[n] == preferred && preferred != 0) chosen = int16_t(tabValues_.size());
    }
  }
  if (tabValues_.empty()) {
    popup->PAppendMenu("No Tabs");
    tabValues_.push_back(0);
    SelectMenuItem(kTabItem, 1);
    DisableItem(kTabItem);
    return;
  }
  SelectMenuItem(kTabItem, chosen);
  EnableItem(kTabItem);
  GoToField(kTabItem);
}

void CJoin::After() {
  CForm::After();
  destination = IsSet(kThemselvesItem) ? nullptr : ChosenDestination();
  const int16_t chosen = SelectedMenuItem(kTabItem);
  // Menu items count from 1 and the vector from 0. A selection outside the list gives 0, the same
  // value as "No Tabs".
  tab = chosen >= 1 && chosen <= int16_t(tabValues_.size()) ? tabValues_[size_t(chosen - 1)] : 0;
  gGlobals.app.findSelectedAfterJoin = IsSet(kOnlyItem);
}

bool RunJoinDialog(CSelection* start) {
  // The last run's choice is cleared first, so a refused dialog leaves no old destination behind.
  // The conditions are not touched: the caller must have set them already, since both the check
  // below and Before list by them.
  CJoin::destination = nullptr;
  CJoin::tab = 0;
  CJoin::listAll = ModifierKeyIsDown(shiftKey);
  if (!start || ListedJoinDestinations(start->FileNum(), CJoin::conditions, CJoin::listAll).empty()) {
    platform::Beep();
    return false;
  }
  return ModalForm(new CJoin, CJoin::kForm, start, nullptr);
}
