// The document's audit log: the Log table's records of events that change the document's
// structure or history (accounts re-coded or merged, crash recoveries, version changes,
// repairs, memos), each a four-character event code and up to three short texts. CLog
// writes it and answers the two questions other parts ask of it; CLogEntry reads a record
// back as its sentence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/dates.h"
#include "model/business/servicerecords.h"
#include "platform/mactypes.h"

class CSelection;

// Fields of a Log record.
namespace logfield {
inline constexpr int16_t kDescription = 4;  // the event code
inline constexpr int16_t kWho = 5;
inline constexpr int16_t kInfo1 = 6;
inline constexpr int16_t kInfo2 = 7;
inline constexpr int16_t kInfo3 = 8;
}  // namespace logfield

// The longest text a Log record keeps; a longer one is left out, not cut.
inline constexpr int kLogTextMax = 15;

class CLog {
 public:
  // Writes one record: nothing while no document is open, its set-up not accepted or it
  // is open only for reading. Each text present and at most 15 characters long goes into
  // its field; a longer one is left out.
  void Log(uint32_t event, ConstStringPtr text1 = nullptr, ConstStringPtr text2 = nullptr,
           ConstStringPtr text3 = nullptr);
  // When the newest 'aged' record was written; 0 when there is none.
  tDate GetLastAgedDate();
  // The three texts of the newest record of the event; false, the buffers emptied, when
  // there is none.
  bool GetLastLogInfo(uint32_t event, StringPtr info1, StringPtr info2, StringPtr info3);
};

// The open document's log; never null (with no document open it writes nothing).
extern CLog* gLog;

// A Log record that reads as its sentence: field -1 is the sentence the log window shows.
class CLogEntry : public CLogRec {
 public:
  void Fetch(int16_t field, StringPtr text) override;
  // The sentence, a blank, the time written as text, a blank.
  std::string SearchableFullText(bool flag) override;
  tFullTextSource FullTextSource() const override { return tFullTextSource::kRecord; }
  uint32_t REvent();
  void WEvent(uint32_t event);
};

// When a record was written, as the log window and the find command show it: the date in
// the user's short form and the time to the second.
std::string LogTimeText(tDate written);

// Reads each Log record of the open document in turn; the selection stands on it.
void EachLogRecord(const std::function<void(CLogEntry& record, CSelection& selection)>& visit);

// The sentence of an event with its three texts ("?" for a code the log does not know).
std::string LogSentence(uint32_t event, ConstStringPtr info1, ConstStringPtr info2, ConstStringPtr info3);

// Binds the data model's, the expression language's and the shell's log hooks to gLog.
void InstallDocumentLogHooks();
