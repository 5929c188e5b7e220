// Speech: texts read aloud on one channel of the platform's speech engine (espeak-ng in
// the program), the selected rows of a list spoken column by column, and the window in
// which the user chooses those columns (form 13210). A channel that cannot be made costs
// one beep and a log line; every later Speak beeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

bool SpeechAvailable();
void Speak(ConstStringPtr text);
// Takes the text; a missing one beeps.
void Speak(std::unique_ptr<std::string> text);
void StopSpeaking();
bool Speaking();
bool SpeechChannelOpen();
bool SpeechPaused();
// Pauses at the current word, or resumes a paused speech; nothing without a channel.
void PauseResumeSpeaking();
// From the idle pass: frees the channel once the speech has ended.
void SpeechIdle();
// Stops speech and forgets a failed channel, so that the next Speak tries again (tests).
void ResetSpeech();

// What a list offers to be spoken: its identity, its columns and its selected rows.
class SpeakableList {
 public:
  virtual ~SpeakableList() = default;
  virtual int16_t ListIdentity() = 0;
  virtual int16_t ColumnCount() = 0;
  virtual std::string ColumnName(int16_t column) = 0;  // empty: none
  virtual std::vector<int32_t> SelectedRows() = 0;     // in selection order
  virtual void PrepareRow(int32_t row) = 0;
  virtual std::string CellText(int32_t row, int16_t column) = 0;
};

// The text spoken for the rows: each cell then ", ", each row ended by ". "; a cell
// starting with "-" is read with "minus " in its place.
std::string ListRowsText(SpeakableList& list, const std::vector<int16_t>& columns);
// Speaks the selected rows; asks for the columns when told to or when none were chosen
// for this list (3016 asks, 3017 does not).
void SpeakListPane(SpeakableList& list, bool ask);
// Forgets the remembered columns (tests, and a closed document).
void ForgetSpokenColumns();

struct SpeechHooks {
  // Asks for the columns; false when cancelled. Null: the column window, modally.
  bool (*chooseColumns)(SpeakableList& list, std::vector<int16_t>& columns) = nullptr;
};
extern SpeechHooks gSpeechHooks;

// What the column window is given: the list and the chosen columns (in and out).
struct SpeakColumnsRecord : CObject {
  SpeakableList* list = nullptr;
  std::vector<int16_t> columns;
};

// 2 OK (only while a row is selected), 3 the list of the column names.
class CSpeakForm : public CForm {
 public:
  static constexpr int16_t kForm = 13210;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;

 private:
  SpeakColumnsRecord* record_ = nullptr;
};

// Runs the column window modally; false when cancelled.
bool ChooseSpokenColumns(SpeakableList& list, std::vector<int16_t>& columns);
