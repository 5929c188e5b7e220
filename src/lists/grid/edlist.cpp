// Building an embedded edit list in a form's item: the column list and the user's widths,
// the header, the scroll pane with the grid the form makes, the footer; switching to
// another column list; sorting by a title; storing the widths when the list goes. The
// header and footer panes themselves are in edlist_panes.cpp.
#include "lists/grid/edlist.h"

#include <algorithm>
#include <numeric>

#include "foundation/core/waitcursor.h"
#include "framework/forms/form.h"
#include "framework/forms/xwindow.h"
#include "framework/views/control.h"
#include "lists/columnsoverride.h"
#include "lists/grid/editclist.h"

namespace {

// Bits of the column list's flags. IEdList tests them and also hands the flags to the form's
// MakeListPane.
enum : uint16_t { kListFillsEnclosure = 0x80, kListBorder = 0x40, kListHScroll = 0x08, kListSizeBox = 0x04 };

// Stops at count or at the end of the vector, whichever comes first, and adds in 32 bits because
// the 16-bit widths together can exceed that range.
int32_t SumOfWidths(const std::vector<tColumn>& columns, int16_t count) {
  int32_t sum = 0;
  for (int16_t i = 0; i < count && size_t(i) < columns.size(); ++i) sum += columns[size_t(i)].width;
  return sum;
}

// The header's background is the base of the grid's row tint.
RGBColor HeaderBackgroundOf(CEListHdr*) { return CEListHdr::kFill; }
// IEdList installs this and its neighbours as hooks in CEditList, through which the grid reaches
// the panes around it. Either pane may be null, as a list can do without a header or a footer.
void RefreshFooterColumnOf(CEListFtr* footer, int16_t column) {
  if (footer) footer->RefreshCol(column);
}

// The header and the footer scroll sideways with the grid.
void ScrollFollowersOf(CEListHdr* header, CEListFtr* footer, int32_t hSteps) {
  if (header) header->Scroll(hSteps, 0, true, false);
  if (footer) footer->Scroll(hSteps, 0, true, false);
}

}  // namespace

// Skips n - 1 separators, then takes the text up to the next one. For "Net;Tax;Total" and n = 2,
// start moves to 4, the end is found at 7 and the answer is "Tax". An n below 1 gives an empty
// text.
std::string GetRowText(const std::string& text, int16_t n) {
  if (n < 1) return {};
  size_t start = 0;
  for (int16_t line = 1; line < n; ++line) {
    size_t at = text.find(';', start);
    if (at == std::string::npos) return {};
    start = at + 1;
  }
  size_t end = text.find(';', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int16_t CountFooterRows(const std::vector<tColumn>& columns, int16_t count) {
  int16_t most = 0;
  for (int16_t i = 0; i < count && size_t(i) < columns.size(); ++i) {
    const auto& footer = columns[size_t(i)].footer;
    if (!footer) continue;
    // Lines are separators plus one, so a footer text that is present but empty still counts as
    // one line, and "a;b;c;d" is held to 3.
    int16_t lines = int16_t(std::min<size_t>(std::count(footer->begin(), footer->end(), ';') + 1, kMaxFooterRows));
    most = std::max(most, lines);
  }
  return most;
}

RGBColor LightenedTint(const RGBColor& colour) {
  auto lighten = [](uint16_t channel) {
    // Works on the high byte and repeats the result in both bytes, so white stays 0xFFFF. For
    // 0x8080: 255 - (255 - 128) / 3 = 213, giving 0xD5D5.
    const int c = channel >> 8;
    const int lightened = 255 - (255 - c) / 3;
    return uint16_t(lightened << 8 | lightened);
  };
  return RGBColor{lighten(colour.red), lighten(colour.green), lighten(colour.blue)};
}

// ---- column lists and widths -------------------------------------------------------------

void CEdList::IEdList_ColLoad(int16_t id, pb_colList& list, int16_t extra, CEditList* grid) {
  LoadColList(id, list);
  // The grid changes the list before the stored widths are applied, so those widths meet the
  // columns in their final form. IEdList passes null because its grid does not exist yet.
  if (grid) grid->TweakColumnList(id, &list, extra);
  ::ApplyColListOverride(id, list, ModifierKeyIsDown(optionKey));
}

void CEdList::StoreColListOverride(int16_t id) {
  if (!grid) return;
  // geometry holds no columns, so the live ones are copied in from the grid. Clearing
  // widthsChanged afterwards keeps Dispose from storing the same widths again.
  pb_colList list = geometry;
  list.columns = grid->colList;
  list.count = int16_t(list.columns.size());
  ::StoreColListOverride(id, list);
  if (header) header->widthsChanged = 0;
}

// ---- building ----------------------------------------------------------------------------

bool CEdList::IEdList(CForm* owner, int16_t id, int16_t item, bool fitWindow, int16_t extra) {
  // Items count from 1. These checks come before any member is changed.
  if (!owner || item < 1 || item > owner->itemCount) return false;
  CPane* holder = owner->GetPane(item, 0);
  if (!holder) return false;
  form = owner;
  listId = id;
  CEditList::headerBackground = HeaderBackgroundOf;
  CEditList::refreshFooterColumn = RefreshFooterColumnOf;
  CEditList::scrollFollowers = ScrollFollowersOf;

  pb_colList list;
  IEdList_ColLoad(id, list, extra, nullptr);
  geometry = list;
  geometry.columns.clear();
  // Never negative and never more than the columns really loaded, so the resize further down can
  // only drop surplus columns, not add blank ones.
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(list.count, 0), list.columns.size()));

  // Takes over the placeholder's place, size and sizing, which is why the placeholder is disposed
  // of only near the end.
  IPane(holder->enclosure, owner, holder->width, holder->height, holder->hLocation, holder->vLocation,
        holder->hSizing, holder->vSizing);
  const bool fills = (list.flags & kListFillsEnclosure) != 0;
  const bool bordered = (list.flags & kListBorder) != 0;
  if (fills) FitToEnclosure(true, true);

  CView* inside = this;
  LongRect area{0, 0, height, width};
  if (bordered) {
    borderPane = new CBorder;
    borderPane->IBorder(this, this, width, height, 0, 0, sizeELASTIC, sizeELASTIC);
    borderPane->SetThickness(2);
    inside = borderPane;
    borderPane->GetInterior(area);
  }
  const int32_t areaWidth = area.right - area.left;

  // Without filling its enclosure the header is a point taller than declared, so that its
  // bottom line meets the grid's top.
  const int16_t headerHeight = list.headerHeight > 0 ? int16_t(list.headerHeight + (fills ? 0 : 1)) : 0;
  if (headerHeight > 0) {
    header = new CEListHdr;
    // The grid is not made yet, so the header gets null here and is linked once the grid has its
    // columns.
    header->IEListHdr(inside, this, nullptr, int16_t(areaWidth), headerHeight, area.left, area.top);
  }

  int32_t top = area.top;
  // For a declared height of 20 the grid starts 19 points down when filling the enclosure, 18
  // inside a border and 20 otherwise, so in each case it overlaps the header's bottom.
  if (list.headerHeight > 0) top += fills ? list.headerHeight - 1 : bordered ? list.headerHeight - 2 : headerHeight - 1;
  // The footer overlaps the grid's bottom line by one point.
  const int16_t footerHeight = list.footerHeight > 0 ? int16_t(list.footerHeight + 1) : 0;
  // A declared footer of 30 makes a pane of 31: the grid ends 30 points above the area's bottom
  // and the footer begins 31 above it.
  const int32_t bottom = area.bottom - (footerHeight > 0 ? footerHeight - 1 : 0);
  scroll = new CScrollPane;
  scroll->IScrollPane(inside, this, int16_t(areaWidth), int16_t(std::max<int32_t>(bottom - top, 0)), area.left, top,
                      sizeELASTIC, sizeELASTIC, (list.flags & kListHScroll) != 0, true,
                      (list.flags & kListSizeBox) != 0);
  // One sideways step is the width of the first column, at least 1 so that a hidden or absent
  // first column still gives a usable step.
  scroll->SetSteps(int16_t(count > 0 ? std::max<int16_t>(list.columns[0].width, 1) : 1), 1);
  scroll->SetOverlaps(0, 0);

  CPane* made = owner->MakeListPane(item, int16_t(list.flags));
  grid = dynamic_cast<CEditList*>(made);
  if (!grid) {
    // A form that makes no grid of its own gets the plain line-item grid.
    if (made) made->Dispose();
    grid = new CEditCList;
  }

  if (footerHeight > 0) {
    footer = new CEListFtr;
    footer->IEListFtr(inside, grid, int16_t(areaWidth), footerHeight, area.left, area.bottom - footerHeight);
    footer->vSizing = sizeFIXEDBOTTOM;
  }

  std::vector<tColumn> columns = std::move(list.columns);
  columns.resize(size_t(count));
  // The grid takes ownership of the column vector here. Header and footer read their columns from
  // the grid, so their SetColumns calls have to come after this.
  grid->IEditList(scroll, owner, owner, std::move(columns), list.stretch, list.lineHeight, 0, item);
  grid->SetHeader(header);
  grid->SetFooter(footer);
  grid->SetContainer(this);
  if (!scroll->panorama) scroll->InstallPanorama(grid);
  if (header) {
    header->grid = grid;
    header->SetColumns(count);
  }
  if (footer) {
    footer->grid = grid;
    footer->SetColumns(count);
  }
  holder->Dispose();
  owner->InstallNewListPane(item, grid);
  owner->listPane = grid;
  if (fitWindow) grid->FitEnclosingWindowToMe();
  // Comes after the window has been fitted, since the limit is worked out from the grid's present
  // height and stretch width.
  if (grid->stretchColumn >= 0) SetWindowMaxShrink(false);
  return true;
}

void CEdList::Dispose() {
  // Has to come before the pointers are cleared, because StoreColListOverride reads both the grid
  // and the header. Widths the user left alone are not stored.
  if (header && header->widthsChanged) StoreColListOverride(listId);
  grid = nullptr;
  header = nullptr;
  footer = nullptr;
  CPane::Dispose();
}

void CEdList::ChangeListDef(int16_t id, int16_t extra) {
  if (id == listId || !grid) return;
  // The outgoing widths are stored while the grid's columns and geometry still belong to the old
  // list; once either is replaced they would be saved wrongly under the old id.
  StoreColListOverride(listId);
  pb_colList list;
  IEdList_ColLoad(id, list, extra, grid);
  listId = id;
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(list.count, 0), list.columns.size()));
  std::vector<tColumn> columns = std::move(list.columns);
  columns.resize(size_t(count));
  geometry = list;
  geometry.columns.clear();

  grid->colList = std::move(columns);
  grid->columns = count;
  // A stretch index past the last column counts as no stretch column.
  grid->stretchColumn = list.stretch < count ? list.stretch : -1;
  if (grid->stretchColumn >= 0) {
    tColumn& stretch = grid->colList[size_t(grid->stretchColumn)];
    // The stretch column takes up whatever the others leave: in a grid of 500 with widths adding
    // up to 420, a stretch width of 80 becomes 160. If the columns are too wide it shrinks, down
    // to 0 at the least.
    const int32_t grown = stretch.width + (grid->width - SumOfWidths(grid->colList, count));
    stretch.width = int16_t(std::clamp<int32_t>(grown, 0, INT16_MAX));
  }
  grid->Refresh();
  if (header) {
    header->SetColumns(count);
    header->Refresh();
  }
  if (footer) {
    footer->SetColumns(count);
    footer->footerRows = CountFooterRows(grid->colList, count);
    // A footer of 39 points with 3 lines gives 39 / 3 - 1 = 12 per line; no lines gives 0 and
    // avoids the division.
    footer->rowHeight = footer->footerRows > 0 ? int16_t(list.footerHeight / footer->footerRows - 1) : 0;
    const int16_t wanted = list.footerHeight > 0 ? int16_t(list.footerHeight + 1) : 0;
    // With d = 10 the scroll pane loses 10 points at its bottom, and the footer moves up 10 and
    // grows by 10, so its lower edge stays put. A negative d does the reverse.
    const int32_t d = wanted - footer->height;
    if (d != 0 && scroll) {
      scroll->ChangeSize(LongRect{0, 0, -d, 0}, true);
      footer->Place(footer->hLocation, footer->vLocation - d, true);
      footer->ChangeSize(LongRect{0, 0, d, 0}, true);
    }
    footer->Refresh();
  }
  if (grid->stretchColumn >= 0) SetWindowMaxShrink(false);
}

// ---- sorting, titles, colours ------------------------------------------------------------

int16_t CEdList::SelectColumn(int16_t column) {
  if (!grid || column < 0 || column >= grid->columns) return -99;
  int16_t direction = sortDirection;
  // Only a repeated choice of the sorted column turns the direction round; another column keeps
  // the current one.
  if (column == sortColumn) direction = direction == kSortAscending ? kSortDescending : kSortAscending;
  auto* lines = dynamic_cast<CEditCList*>(grid);
  // The new column and direction are remembered only when the sort succeeds, so after a failure
  // the next choice starts from the same state. A grid that is not a CEditCList is left unsorted.
  if (lines && lines->SortByColumn(column, direction)) {
    sortColumn = column;
    sortDirection = direction;
  }
  return -99;
}

void CEdList::SetColumnTitle(int16_t column, const std::string& title) {
  if (!grid || column < 0 || size_t(column) >= grid->colList.size()) return;
  grid->colList[size_t(column)].title = title.substr(0, 255);
  if (header) header->Refresh();
}

void CEdList::SetHeaderColour(const RGBColor& colour) {
  if (!header) return;
  // This is a reference to the header's own colour, so the comparison has to be done before the
  // new colour is assigned.
  const RGBColor& old = header->headerColour;
  // Only the high bytes count: 0x8080 and 0x80FF are taken as equal and cause no redraw, though
  // the new value is still stored.
  const bool differs = (colour.red >> 8) != (old.red >> 8) || (colour.green >> 8) != (old.green >> 8) ||
                       (colour.blue >> 8) != (old.blue >> 8);
  header->headerColour = colour;
  header->tint = LightenedTint(colour);
  if (differs) {
    Refresh();
    if (grid) grid->Refresh();
  }
}

void CEdList::SetWindowMaxShrink(bool redraw) {
  if (!grid || grid->stretchColumn < 0 || size_t(grid->stretchColumn) >= grid->colList.size()) return;
  auto* window = dynamic_cast<CXWindow*>(GetEnclosingWindow());
  if (!window) return;
  // Lets the grid shrink to about five lines: at 201 points with lines of 20 it may lose 201 - 100
  // + 1 = 102. Sideways it may lose the full stretch width; a grid already lower than that gets 0.
  const int32_t vertical = grid->height - 5 * grid->LineHeight() + 1;
  const int32_t horizontal = grid->colList[size_t(grid->stretchColumn)].width;
  window->SetMaxShrink(LongPoint{std::max<int32_t>(vertical, 0), std::max<int32_t>(horizontal, 0)}, redraw);
}

// Walks the whole tree below this pane with its own stack. For this pane it calls CPane's version
// directly, since its own Enable and Disable come back here and would recurse without end.
void CEdList::SetEnabledAll(bool on) {
  std::vector<CView*> pending{this};
  while (!pending.empty()) {
    CView* view = pending.back();
    pending.pop_back();
    if (auto* pane = dynamic_cast<CPane*>(view)) {
      if (on)
        pane == this ? CPane::Enable() : pane->Enable();
      else
        pane == this ? CPane::Disable() : pane->Disable();
    }
    // A view may have no list of subviews, and the list counts from 1. Views that are not panes
    // are not switched themselves, but their subviews are still visited.
    if (view->subviews)
      for (int32_t n = 1; n <= view->subviews->GetNumItems(); ++n)
        pending.push_back(static_cast<CView*>(static_cast<CObject*>(view->subviews->NthItem(n))));
  }
  Refresh();
}

void CEdList::Enable() { SetEnabledAll(true); }
void CEdList::Disable() { SetEnabledAll(false); }
