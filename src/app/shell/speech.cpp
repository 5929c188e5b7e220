// Speech on one channel of the platform's engine, the rows of a list read column by
// column, and the window choosing those columns. A channel that cannot be made is tried
// once per run: the failure is logged with one beep, and every later Speak only beeps.
// Nothing is ever handed to a shell.
#include "app/shell/speech.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <set>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/modal.h"
#include "framework/views/view.h"
#include "platform/alert.h"
#include "platform/speech.h"

// Speaks one text at a time and remembers which columns of a list to read. SpeakListPane settles
// the columns, ListRowsText turns the selected rows into one string, and Speak replaces the
// current channel with a new one for it. The state shared here is the channel with its text, the
// failure flag, and the column choice with the list it belongs to. In the column window, Before
// swaps item 3 for a clickable pane, each toggle reports back through ItemHit, and After copies
// the selection into the record. SpeechIdle has to be called regularly for a finished channel to
// be freed.
SpeechHooks gSpeechHooks;

namespace {

std::unique_ptr<platform::SpeechChannel> gSpeechChannel;
// Released after the channel in DisposeChannel, so the string passed to the channel's Speak exists
// for as long as the channel does.
std::unique_ptr<std::string> gSpeechText;
// Set when a channel cannot be made and cleared only by ResetSpeech.
bool gChannelFailed = false;
bool gSpeechAvailable = false;
std::vector<int16_t> gSpokenColumns;
// The remembered columns are valid only for the list with this identity. A separate flag tells
// whether there is a choice at all, so no identity has to stand for "none".
int16_t gSpokenColumnsList = 0;
bool gHaveSpokenColumns = false;

void DisposeChannel() {
  if (gSpeechChannel) gSpeechChannel->Stop();
  gSpeechChannel.reset();
  gSpeechText.reset();
}

}  // namespace

bool SpeechAvailable() {
  gSpeechAvailable = true;
  return true;
}

void Speak(ConstStringPtr text) {
  Speak(text ? std::make_unique<std::string>(PToStd(text)) : nullptr);
}

void Speak(std::unique_ptr<std::string> text) {
  // Comes before the checks, so any call cuts off the speech under way, even one that then only
  // beeps.
  DisposeChannel();
  if (!text || gChannelFailed) {
    platform::Beep();
    return;
  }
  gSpeechText = std::move(text);
  std::string error;
  gSpeechChannel = platform::CurrentSpeechEngine().MakeChannel(error);
  if (!gSpeechChannel) {
    gChannelFailed = true;
    gSpeechText.reset();
    ConsoleOutput("[ERROR] Speech is not available: %s", error.c_str());
    platform::Beep();
    return;
  }
  // A refusal here does not set gChannelFailed, so the next Speak makes a fresh channel and tries
  // again.
  if (!gSpeechChannel->Speak(*gSpeechText)) platform::Beep();
}

void StopSpeaking() { DisposeChannel(); }

void ResetSpeech() {
  DisposeChannel();
  gChannelFailed = false;
}

bool Speaking() { return gSpeechChannel && gSpeechChannel->Busy(); }

bool SpeechChannelOpen() { return gSpeechChannel != nullptr; }

bool SpeechPaused() { return gSpeechChannel && gSpeechChannel->Paused(); }

void PauseResumeSpeaking() {
  if (!gSpeechChannel) return;
  if (gSpeechChannel->Paused())
    gSpeechChannel->Resume();
  else
    gSpeechChannel->Pause();
}

void SpeechIdle() {
  // A paused channel is kept even when it is not busy; freeing it would leave nothing to resume.
  if (gSpeechChannel && !gSpeechChannel->Busy() && !gSpeechChannel->Paused()) DisposeChannel();
}

void ForgetSpokenColumns() {
  gSpokenColumns.clear();
  gSpokenColumnsList = 0;
  gHaveSpokenColumns = false;
}

std::string ListRowsText(SpeakableList& list, const std::vector<int16_t>& columns) {
  Str255 minus;
  GetIndStringFromResource(minus, 149, 1);
  std::string minusWord = PToStd(minus);
  std::string text;
  for (int32_t row : list.SelectedRows()) {
    // Comes before any CellText of the row, so the list can get the row ready once for all its
    // columns.
    list.PrepareRow(row);
    for (size_t n = 0; n < columns.size(); ++n) {
      std::string cell = list.CellText(row, columns[n]);
      // Only a leading "-" is replaced. With two columns holding "Rent" and "-50", the row reads
      // "Rent, minus 50. ".
      if (!cell.empty() && cell[0] == '-') cell = minusWord + cell.substr(1);
      text += cell;
      // An empty cell still adds its separator; with no columns at all the rows add nothing.
      text += n + 1 == columns.size() ? ". " : ", ";
    }
  }
  return text;
}

void SpeakListPane(SpeakableList& list, bool ask) {
  int16_t identity = list.ListIdentity();
  bool reuse = gHaveSpokenColumns && !ask && gSpokenColumnsList == identity;
  if (!reuse) {
    // Another list's choice is dropped so that its column numbers are not offered as this list's
    // starting selection. When the same list asks again, its old choice is the starting selection.
    if (gHaveSpokenColumns && gSpokenColumnsList != identity) ForgetSpokenColumns();
    std::vector<int16_t> columns = gSpokenColumns;
    // With fewer than two columns there is nothing to choose, so column 0 is used and no window
    // opens, even when ask is set.
    if (list.ColumnCount() < 2) {
      columns = {0};
    } else {
      auto choose = gSpeechHooks.chooseColumns ? gSpeechHooks.chooseColumns : ChooseSpokenColumns;
      // On cancel nothing is spoken and an earlier choice for this same list stays in force.
      if (!choose(list, columns)) return;
    }
    gSpokenColumns = columns;
    gSpokenColumnsList = identity;
    gHaveSpokenColumns = true;
  }
  Speak(std::make_unique<std::string>(ListRowsText(list, gSpokenColumns)));
}

// The column window's list: one row per column name, any number selected, a click
// toggling the row under it.
class CSpokenColumnsPane : public CPane {
 public:
  static constexpr int16_t kRowHeight = 18;
  std::vector<std::string> names;
  std::set<int16_t> selected;
  CSpeakForm* owner = nullptr;

  void Draw(const LongRect&) override {
    cairo_t* cr = GetContext();
    if (!cr) return;
    static const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kGrey{0x8000, 0x8000, 0x8000},
        kHighlight{0xB5B5, 0xD5D5, 0xFFFF}, kBlack{0, 0, 0};
    SetForeColor(&kWhite, 1);
    FillSolidRect(&frame);
    for (size_t row = 0; row < names.size(); ++row) {
      LongRect line{int32_t(frame.top + 1 + row * kRowHeight), frame.left + 1,
                    int32_t(frame.top + 1 + (row + 1) * kRowHeight), frame.right - 1};
      // There is no scrolling: rows that would start below the frame are not drawn.
      if (line.top >= frame.bottom) break;
      if (selected.count(int16_t(row))) {
        SetForeColor(&kHighlight, 1);
        FillSolidRect(&line);
      }
      SetForeColor(&kBlack, 1);
      LongRect textRect{line.top + 2, line.left + 6, line.bottom, line.right - 4};
      WriteText(names[row].c_str(), int16_t(std::min<size_t>(names[row].size(), 255)), &textRect, 'L');
    }
    SetForeColor(&kGrey, 1);
    FrameRect(&frame);
  }
  void DoClick(const LongPoint& point, CMachineEvent*) override {
    // The 1 skips the border, as in Draw. With the frame's top at 10, a click at 47 gives 36 / 18,
    // row 2. A click on the top border gives -1 / 18, which truncates to row 0.
    int32_t row = (point.v - frame.top - 1) / kRowHeight;
    if (row < 0 || row >= int32_t(names.size())) return;
    Toggle(int16_t(row));
  }
  void Toggle(int16_t row) {
    // erase answers how many it removed, so 0 means the row was not selected and has to be added.
    if (!selected.erase(row)) selected.insert(row);
    Refresh();
    // Tells the form that item 3 changed, which lets it enable or disable OK.
    if (owner) owner->ItemHit(3);
  }
};

namespace {

CSpokenColumnsPane* ColumnsPane(CForm* form) {
  // Null while item 3 is still the form's original pane; the callers treat that as nothing
  // selected.
  return dynamic_cast<CSpokenColumnsPane*>(form->GetPane(3, 0));
}

}  // namespace

void CSpeakForm::Before(CObject* data) {
  record_ = static_cast<SpeakColumnsRecord*>(data);
  CPane* holder = GetPane(3, 0);
  if (record_ && record_->list && holder) {
    SpeakableList& list = *record_->list;
    int16_t count = list.ColumnCount();
    // Without an earlier choice the last column starts selected: with 5 columns, column 4.
    if (record_->columns.empty() && count > 0) record_->columns.push_back(int16_t(count - 1));
    auto* pane = new CSpokenColumnsPane;
    pane->IPane(holder->enclosure, this, holder->width, holder->height, holder->hLocation,
                holder->vLocation, holder->hSizing, holder->vSizing);
    pane->SetWantsClicks(true);
    pane->owner = this;
    for (int16_t column = 0; column < count; ++column) {
      std::string name = list.ColumnName(column);
      pane->names.push_back(name.empty() ? "<unnamed>" : name);
    }
    for (int16_t column : record_->columns)
      if (column >= 0 && column < count) pane->selected.insert(column);
    // The swap comes before CForm::Before, so the base class already works with the new pane,
    // which takes over the old one's place and size.
    ReplaceItem(3, pane, items[2].kind);
  }
  CForm::Before(data);
  CSpokenColumnsPane* pane = ColumnsPane(this);
  SetItemEnable(2, pane && !pane->selected.empty());
}

void CSpeakForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  CSpokenColumnsPane* pane = ColumnsPane(this);
  SetItemEnable(2, pane && !pane->selected.empty());
}

void CSpeakForm::After() {
  CSpokenColumnsPane* pane = ColumnsPane(this);
  // The set yields its members in ascending order, so columns are spoken in list order however
  // they were clicked.
  if (record_ && pane) record_->columns.assign(pane->selected.begin(), pane->selected.end());
  CForm::After();
}

bool ChooseSpokenColumns(SpeakableList& list, std::vector<int16_t>& columns) {
  SpeakColumnsRecord record;
  record.list = &list;
  // The window edits a copy, so cancelling leaves the caller's columns as they were.
  record.columns = columns;
  if (!ModalForm(new CSpeakForm, CSpeakForm::kForm, &record, nullptr)) return false;
  columns = record.columns;
  return !columns.empty();
}
