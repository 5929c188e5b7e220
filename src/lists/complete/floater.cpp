// The completion floater: a borderless popup under the field listing what the typed text
// matches, searched in the source's text with one case-blind Boyer-Moore pass per
// keystroke, at most 21 lines collected and 20 measured. The matcher is the director of
// the popup and the edit field's completion matcher while it lives.
#include "lists/complete/autocomplete.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/core/application.h"
#include "framework/core/chore.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xedittext.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "parser/intrinsics/tablefns.h"
#include "platform/nativeview.h"

namespace {

// ShowFloater, Draw and DoClick all count rows by this height, so a change made in only one of
// them would put clicks on the wrong row.
constexpr int16_t kRowHeight = 16;
constexpr int16_t kStartWidth = 350;
constexpr int16_t kMaxWidth = 750;
constexpr int16_t kNameColumnLimit = 350;
// A list of 20 lines or more is hidden rather than cut, so the floater shows 19 rows at most, and
// collecting can stop early without losing a row that would have been shown.
constexpr int kMeasured = 20;
constexpr int kCollected = 21;
const RGBColor kFloaterHighlight{61 * 257, 128 * 257, 223 * 257};
const RGBColor kFloaterWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kFloaterBlack{0, 0, 0};
const RGBColor kFloaterGrey{0x8000, 0x8000, 0x8000};
const char kTabHint[] = "Tab key to accept highlighted item";
const char kAtHint[] = "Type @ for full choices list...";

// The one floater in use, or null. KillAutoCompletionFloater clears it before the matcher is
// disposed, so a matcher waiting for its chore is no longer found here.
CAutoComplete* gMatcher = nullptr;
// A click in the floater is being handled: the floater it closes goes after it.
int gFloaterClicks = 0;

// Puts off a matcher's disposal until the click has been handled, because DoClick is still running
// in that matcher's pane. Clearing the pointer after use makes a second Perform harmless.
class CDisposeFloaterChore : public CChore {
 public:
  void Perform(int32_t&) override {
    if (going) going->Dispose();
    going = nullptr;
  }
  CAutoComplete* going = nullptr;
};

// The line of the text that holds the offset: [start, end) without its line feed.
void LineAround(const std::string& text, size_t at, char separator, size_t& start, size_t& end) {
  // The search back starts before the offset, so a separator at the offset itself ends the line
  // and does not begin it. Offset 0 is handled apart, since 0 - 1 would wrap round and search the
  // whole text.
  size_t before = at == 0 ? std::string::npos : text.rfind(separator, at - 1);
  start = before == std::string::npos ? 0 : before + 1;
  end = text.find(separator, at);
  if (end == std::string::npos) end = text.size();
}

// The code of a line: after its leading blank, up to the tab.
std::string CodeOfLine(std::string_view line) {
  size_t tab = line.find('\t');
  // Without a tab the find gives npos, and the whole line is then taken as the code.
  std::string_view code = line.substr(0, tab);
  if (!code.empty() && code[0] == ' ') code.remove_prefix(1);
  return std::string(code);
}

// Hands each line (or history entry) of the text that holds the typed text after a blank to
// take, once per line, with whether the hit begins the line, until take answers false.
template <class Take>
void ForEachLineHit(const std::string& text, const std::string& typed, char separator, Take take) {
  // The blank in front limits hits to the beginnings of words: typed "12" finds " 1200" and "Bank
  // 12" but not "A312". Codes and names both carry a leading blank in the cache lines, so their
  // first words are found too.
  std::string pattern = " " + typed;
  BoyerMooreSearch search(pattern.data(), uint32_t(pattern.size()), true);
  size_t at = 0;
  while (at < text.size()) {
    int32_t hit = search.Find(text.data() + at, uint32_t(text.size() - at));
    if (hit < 0) return;
    size_t found = at + size_t(hit), start = 0, end = 0;
    LineAround(text, found, separator, start, end);
    // Going on after the line's end is what keeps a line with several hits from being handed over
    // twice. For a last line without a separator this passes the text's size and ends the loop.
    at = end + 1;
    if (!take(std::string_view(text.data() + start, end - start), found == start)) return;
  }
}

int16_t CompareCodes(const std::string& a, const std::string& b) {
  Str255 pa, pb;
  StdToP(a, pa);
  StdToP(b, pb);
  return CompPStrings(pa, pb);
}

}  // namespace

CAutoComplete* TheAutoComplete() { return gMatcher; }

// ---- the matcher ----

void CAutoComplete::IAutoComplete(CXEditText* editField, int16_t fromSource, const std::string& tags,
                                  const std::string* list) {
  IDirector(gApplication);
  field = editField;
  source = fromSource;
  filter = tags;
  // The list is copied, so the caller's string may go as soon as this returns.
  if (list) ownList = *list;
  CWindow* fieldWindow = field ? field->GetEnclosingWindow() : nullptr;
  LongRect frame{}, global{};
  if (field) {
    field->GetFrame(frame);
    field->FrameToGlobalR(frame, global);
  }
  auto* popup = new CWindow;
  popup->IWindow(0, true, gDesktop, this);
  // The popup begins 4 below the field's bottom edge, with its left edge on the field's. The width
  // and height here are only starting values, which ShowFloater replaces.
  platform::NRect content{double(global.left), double(global.bottom + 4), 250, double(kRowHeight)};
  auto* native = new platform::NativeWindow(content, platform::kPopupWindow);
  if (fieldWindow) native->parentWindow = fieldWindow->nativeWindow;
  popup->AttachNativeWindow(native);
  popup->ShowOrHide(false);
  window = popup;
  pane = new CAutoCompletePane;
  pane->IPane(popup, this, 250, kRowHeight, 0, 0, sizeELASTIC, sizeELASTIC);
  pane->owner = this;
  // Sources -1 to -3 are the three history caches: GetAutoCompleteCache turns -1 into kind 0 and
  // -3 into kind 2.
  pane->history = source < 0 && source >= -3;
  pane->codeList = source >= 0 && source != kCompletionOwnList;
  // The name column starts at this distance, so codes lie under the field and names to the right
  // of it, at 350 at the furthest.
  pane->fieldWidth = int16_t(std::clamp<int32_t>(frame.right - frame.left, 0, kNameColumnLimit));
  pane->SetWantsClicks(true);
  (void)Text();  // the cache is built now, not at the first key
}

void CAutoComplete::Dispose() {
  // Each global is cleared only if it still points here: when disposal comes late, through the
  // chore, a newer floater may already have taken its place.
  if (gMatcher == this) gMatcher = nullptr;
  if (gAutoComplete == this) gAutoComplete = nullptr;
  pane = nullptr;
  CDirector::Dispose();
}

// For any source but the matcher's own list, this is the live cache, built on demand, so the
// reference should not be kept across calls that may change or empty it.
const std::string& CAutoComplete::Text() const {
  if (source == kCompletionOwnList) return ownList;
  return GetAutoCompleteCache(source);
}

bool CAutoComplete::IsShowing() const { return window && window->visible; }

void CAutoComplete::HideFloater() {
  if (window) window->ShowOrHide(false);
}

// Needs paneWidth and the rows set beforehand. Three rows of a code list give 16 * 3 + 31 = 79 for
// the height.
void CAutoComplete::ShowFloater(int16_t rows, int16_t hintHeight) {
  if (!window || !pane) return;
  int32_t height = kRowHeight * rows + hintHeight;
  window->ChangeSize(pane->paneWidth, height);
  pane->Refresh();
  window->ShowOrHide(true);
}

// Runs anew for each typed text: it collects the matching lines, notes the lowest code that begins
// with the text, sorts the lines and then looks up that code's row to highlight it.
void CAutoComplete::UpdateMatches(ConstStringPtr typed) {
  if (source < 0 && source >= -3) {
    UpdateHistoryMatches(typed);
    return;
  }
  if (!pane) return;
  std::string text = PToStd(typed);
  if (text.empty()) {
    HideFloater();
    return;
  }
  // These views point into the text being searched, so nothing may change that text until they
  // have been joined into a string below.
  std::vector<std::string_view> taken;
  std::string best;
  bool haveBest = false;
  int32_t widest = kStartWidth;
  ForEachLineHit(Text(), text, '\n', [&](std::string_view line, bool codeBegins) {
    std::string code = CodeOfLine(line);
    // Lines whose code begins with a tilde are passed over, even when the hit is in their name,
    // and do not count towards the limit.
    if (!code.empty() && code[0] == '~') return true;
    // Each tag of the comma-separated filter must follow a vertical tab, and its beginning is
    // enough: "C=Y" accepts a line tagged "C=YN" as well as "C=YY".
    if (!filter.empty() && !LinePassesFilter(std::string(line), filter)) return true;
    // Only a hit at the line's start can become the highlighted choice. A hit in a name, or in a
    // later word of a code, lists the line without proposing it.
    if (codeBegins && (!haveBest || CompareCodes(code, best) < 0)) {
      best = code;
      haveBest = true;
    }
    if (int(taken.size()) < kMeasured) {
      size_t tab = line.find('\t'), vt = line.find('\v');
      if (tab != std::string::npos && vt != std::string::npos && vt > tab) {
        std::string_view name = line.substr(tab + 1, vt - tab - 1);
        // A name 300 wide beside a field 120 wide asks for 300 + 120 + 10 = 430. Narrower results
        // stay at the starting 350, and the limit of 750 is applied after the search.
        widest = std::max(widest, int32_t(std::ceil(pane->XTextWidth(name.data(), 0, int16_t(std::min<size_t>(name.size(), 255))))) +
                                      pane->fieldWidth + 10);
      }
    }
    taken.push_back(line);
    return int(taken.size()) < kCollected;
  });
  pane->paneWidth = int16_t(std::min<int32_t>(widest, kMaxWidth));
  int16_t rows = int16_t(taken.size());
  if (rows == 0 || rows >= kMeasured) {
    pane->rows.clear();
    pane->rowCount = 0;
    pane->highlighted = -1;
    HideFloater();
    return;
  }
  std::string joined;
  for (std::string_view line : taken) {
    joined.append(line);
    joined += '\n';
  }
  // The row to highlight can be looked for only after this, since sorting moves the lines.
  pane->rows = sort_text_string(joined, 1, false, false, false, '\n');
  pane->rowCount = rows;
  pane->highlighted = -1;
  if (haveBest) {
    // The tab closes the code, so that a best code of "12" does not find the row of "120".
    std::string key = " " + best + "\t";
    BoyerMooreSearch exact(key.data(), uint32_t(key.size()), true);
    int32_t where = exact.Find(pane->rows.data(), uint32_t(pane->rows.size()));
    // The line feeds before the hit give the row number: none for row 0, two for row 2.
    if (where >= 0)
      pane->highlighted = int16_t(std::count(pane->rows.begin(), pane->rows.begin() + where, '\n'));
  }
  // The typed code itself, alone: nothing to offer.
  if (rows == 1 && haveBest && best.size() == text.size()) {
    // Comparing lengths is enough, because the best code is already known to begin with the typed
    // text, upper and lower case counting as the same.
    HideFloater();
    return;
  }
  // The extra height holds the hints Draw places from the bottom: two lines for a code list, one
  // for a list of the matcher's own.
  ShowFloater(rows, pane->codeList ? 31 : 16);
}

// Works as UpdateMatches does, but entries end with a vertical tab, only the text before the tab
// is shown, and no row is highlighted until an arrow key picks one.
void CAutoComplete::UpdateHistoryMatches(ConstStringPtr typed) {
  if (!pane) return;
  std::string text = PToStd(typed);
  if (text.empty()) {
    HideFloater();
    return;
  }
  std::string joined;
  int rows = 0;
  int32_t widest = 0;
  ForEachLineHit(Text(), text, '\v', [&](std::string_view entry, bool) {
    size_t tab = entry.find('\t');
    if (tab == std::string::npos) return true;
    // Here the filter is a single tag and must equal all that follows the tab; it is not split at
    // commas.
    if (!filter.empty() && entry.substr(tab + 1) != filter) return true;
    std::string_view shown = entry.substr(0, tab);
    if (rows < kMeasured)
      widest = std::max(widest, int32_t(std::ceil(pane->XTextWidth(shown.data(), 0, int16_t(std::min<size_t>(shown.size(), 255))))) + 10);
    joined.append(shown);
    joined += '\v';
    return ++rows < kCollected;
  });
  pane->paneWidth = int16_t(std::clamp<int32_t>(widest, kStartWidth, kMaxWidth));
  pane->highlighted = -1;
  if (rows == 0 || rows >= kMeasured) {
    pane->rows.clear();
    pane->rowCount = 0;
    HideFloater();
    return;
  }
  pane->rows = sort_text_string(joined, 1, false, false, false, '\v');
  pane->rowCount = int16_t(rows);
  ShowFloater(int16_t(rows), 0);
}

bool CAutoComplete::DoKey(char key) {
  // The answer tells whether the floater was showing, not whether the highlight moved.
  if (!IsShowing() || !pane) return false;
  if (key == kUpArrowChar) {
    // Going up from the first row leads to -1, which means no row is highlighted; going down stops
    // at the last row.
    if (pane->highlighted >= 0) --pane->highlighted;
  } else if (key == kDownArrowChar) {
    if (pane->highlighted < pane->rowCount - 1) ++pane->highlighted;
  }
  pane->Refresh();
  return true;
}

std::string CAutoComplete::GetSelectedMatch() {
  // A hidden floater may still hold rows and a highlight from an earlier text, and these must not
  // be accepted.
  if (!IsShowing() || !pane) return {};
  return pane->GetSelectedMatch();
}

// ---- the pane ----

namespace {

// Row i of the pane's rows.
std::string_view RowText(const CAutoCompletePane& pane, int16_t row) {
  char separator = pane.history ? '\v' : '\n';
  size_t start = 0;
  for (int16_t i = 0; i < row; ++i) {
    size_t next = pane.rows.find(separator, start);
    // A row number past the last separator gives an empty view.
    if (next == std::string::npos) return {};
    start = next + 1;
  }
  size_t end = pane.rows.find(separator, start);
  if (end == std::string::npos) end = pane.rows.size();
  return std::string_view(pane.rows).substr(start, end - start);
}

}  // namespace

std::string CAutoCompletePane::GetSelectedMatch() const {
  if (highlighted < 0 || highlighted >= rowCount) return {};
  std::string_view row = RowText(*this, highlighted);
  if (history) {
    if (!row.empty() && row[0] == ' ') row.remove_prefix(1);
    return std::string(row);
  }
  return CodeOfLine(row);
}

void CAutoCompletePane::Widen(int32_t nameWidth) {
  paneWidth = int16_t(std::clamp<int32_t>(std::max<int32_t>(paneWidth, nameWidth + fieldWidth + 10), 0, kMaxWidth));
}

void CAutoCompletePane::Draw(const LongRect&) {
  LongRect box = frame;
  SetForeColor(&kFloaterWhite, 1);
  FillSolidRect(&box);
  SetForeColor(&kFloaterBlack, 1);
  // The outline's right and bottom lines lie on the rectangle's far coordinates: one in, so
  // they fall on the pane's last column and row.
  LongRect outline{box.top, box.left, box.bottom - 1, box.right - 1};
  FrameRect(&outline);
  CanvasCreateFont(gSystemFontName, 11, 0);
  int16_t nameAt = int16_t(std::min<int32_t>(fieldWidth, kNameColumnLimit));
  for (int16_t i = 0; i < rowCount; ++i) {
    std::string_view row = RowText(*this, i);
    // The band stays inside the outline and is one short of the row's height: row 2 runs from 32
    // to 47 below the top.
    LongRect band{box.top + kRowHeight * i, box.left + 1, box.top + kRowHeight * i + kRowHeight - 1, box.right - 1};
    if (i == highlighted) {
      SetForeColor(&kFloaterHighlight, 1);
      FillSolidRect(&band);
      SetForeColor(&kFloaterWhite, 1);
    } else {
      SetForeColor(&kFloaterBlack, 1);
    }
    if (history) {
      LongRect text{band.top, band.left + 3, band.bottom, band.right};
      WriteText(row.data(), int16_t(std::min<size_t>(row.size(), 255)), &text, 'L');
      continue;
    }
    size_t tab = row.find('\t'), vt = row.find('\v');
    // A list handed in by a caller must have a tab and a later vertical tab in each line too.
    // Without this check the name's start and length would be worked out from positions that were
    // not found.
    if (tab == std::string::npos || vt == std::string::npos || vt < tab) {
      ConsoleOutput("[ERROR] corrupt autocomplete data");
      const char corrupt[] = "corrupt autocomplete data";
      LongRect text{band.top, band.left + 3, band.bottom, band.right};
      WriteText(corrupt, int16_t(sizeof corrupt - 1), &text, 'L');
      continue;
    }
    LongRect codeBox{band.top, band.left + 3, band.bottom, band.left + nameAt};
    WriteText(row.data(), int16_t(tab), &codeBox, 'L');
    std::string_view name = row.substr(tab + 1, vt - tab - 1);
    LongRect nameBox{band.top, band.left + nameAt, band.bottom, band.right};
    WriteText(name.data(), int16_t(std::min<size_t>(name.size(), 255)), &nameBox, 'L');
    Widen(int32_t(std::ceil(XTextWidth(name.data(), 0, int16_t(std::min<size_t>(name.size(), 255))))));
  }
  if (history) return;
  SetForeColor(&kFloaterGrey, 1);
  CanvasCreateFont(gSystemFontName, 10, 0);
  int32_t bottom = box.bottom;
  if (codeList) {
    LongRect tabHint{bottom - 29, box.left + 4, bottom - 15, box.right};
    WriteText(kTabHint, int16_t(sizeof kTabHint - 1), &tabHint, 'L');
    LongRect atHint{bottom - 15, box.left + 4, bottom - 1, box.right};
    WriteText(kAtHint, int16_t(sizeof kAtHint - 1), &atHint, 'L');
  } else {
    LongRect tabHint{bottom - 16, box.left + 4, bottom - 2, box.right};
    WriteText(kTabHint, int16_t(sizeof kTabHint - 1), &tabHint, 'L');
  }
}

void CAutoCompletePane::DoClick(const LongPoint& point, CMachineEvent*) {
  int32_t row = (point.v - frame.top) / kRowHeight;
  // Clicks on the hints end here: with three rows, a click 50 below the top gives 50 / 16 = 3,
  // which is no row.
  if (row < 0 || row >= rowCount) return;
  highlighted = int16_t(row);
  Refresh();
  // A single click only moves the highlight; a double click accepts the row.
  if (gClicks < 2 || !owner || !owner->field) return;
  CXEditText* field = owner->field;
  // The field and the match are fetched before the floater is ended, and the steps after that use
  // only these local copies.
  std::string match = GetSelectedMatch();
  // While this object lives the counter is above zero, which makes KillAutoCompletionFloater put
  // off the disposal. The destructor lowers the count on every way out.
  struct Clicking {
    Clicking() { ++gFloaterClicks; }
    ~Clicking() { --gFloaterClicks; }
  } clicking;
  KillAutoCompletionFloater();  // this pane goes once the click is over
  if (!match.empty()) {
    field->SetTextPtr(match.data(), match.size());
    field->InitiateTimeout();
  }
  CMachineEvent tab;
  tab.SetMacEvent(nullptr);
  // The Tab comes after the floater has been ended, so the field handles it with the match already
  // as its text and no list open.
  field->DoKeyDown(kTabChar, &tab);
}

// ---- making and ending the floater ----

void InstantiateAutoCompletionFloater(CXEditText* field, int16_t source, std::string filter) {
  // An equal request keeps the present floater, with its rows and highlight, instead of building a
  // new one.
  if (gMatcher && gMatcher->field == field && gMatcher->source == source && gMatcher->filter == filter)
    return;
  KillAutoCompletionFloater();
  auto* matcher = new CAutoComplete;
  matcher->IAutoComplete(field, source, filter, nullptr);
  gMatcher = matcher;
  gAutoComplete = matcher;
}

void InstantiateAutoCompletionFloater(CXEditText* field, std::string list) {
  if (gMatcher && gMatcher->field == field && gMatcher->source == kCompletionOwnList &&
      gMatcher->ownList == list)
    return;
  KillAutoCompletionFloater();
  auto* matcher = new CAutoComplete;
  matcher->IAutoComplete(field, kCompletionOwnList, std::string{}, &list);
  gMatcher = matcher;
  gAutoComplete = matcher;
}

void KillAutoCompletionFloater() {
  CAutoComplete* going = gMatcher;
  if (!going) return;
  // Both globals are cleared before anything is disposed, so a further call made meanwhile finds
  // nothing to end, and a new floater can be made while the old one waits.
  gMatcher = nullptr;
  gAutoComplete = nullptr;
  if (gFloaterClicks > 0 && gApplication) {
    // The popup disappears at once, though its objects live on until the chore runs.
    going->HideFloater();
    auto* chore = new CDisposeFloaterChore;
    chore->going = going;
    gApplication->AssignUrgentChore(chore);
    return;
  }
  going->Dispose();
}

void InstallAutoCompletion() {
  InstallAutoCompletionCaches();
  // Through this hook the window code can end the floater without knowing the matcher.
  gWindowHooks.closeAutoCompletion = KillAutoCompletionFloater;
}
