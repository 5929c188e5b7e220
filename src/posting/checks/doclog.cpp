// The document's audit log. Records are only ever added: each is written once, at depth
// 0 of the session journal or inside the caller's operation, and its time is the
// LastModifiedTime the engine stamps on it. The table has no index but its slots, so the
// questions about the newest record of an event walk the table once.
#include "posting/checks/doclog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/document/globals.h"
#include "app/document/startup.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/records/recordqueries.h"
#include "parser/globalvars.h"
#include "parser/intrinsics/lookupfns.h"
#include "parser/intrinsics/registry.h"
#include "schema/schema.h"

namespace {

// The one CLog there is. It keeps no data of its own: every call works on whichever document gIFS
// points to at that moment, so nothing needs resetting when documents open or close.
CLog gTheLog;

// One row pairs an event code with its template. LogSentence takes the first row that matches, so
// a second row with the same code would never be reached.
struct tLogSentence {
  FourCharCode event;
  const char* sentence;
};

// "%#s" stands for a text; unless the code is treated below, Info1 to Info3 in order.
constexpr tLogSentence kSentences[] = {
    {MakeFourCC("NACC"), "Added account %#s"},
    {MakeFourCC("DACC"), "Deleted account %#s"},
    {MakeFourCC("CACC"), "Changed account code from %#s to %#s"},
    {MakeFourCC("CATY"), "Changed Account type of %#s from %#s to %#s"},
    {MakeFourCC("MACC"), "Merged account %#s with account %#s"},
    {MakeFourCC("CDEP"), "Changed department code from %#s to %#s"},
    {MakeFourCC("CSET"), "Changed department group code from %#s to %#s"},
    {MakeFourCC("CCAT"), "Changed category code from %#s to %#s"},
    {MakeFourCC("CCLS"), "Changed dept classification code from %#s to %#s"},
    {MakeFourCC("ATST"), "Added dept %#s to group %#s"},
    {MakeFourCC("DFST"), "Removed dept %#s from group %#s (transferred balances to dept %#s)"},
    {MakeFourCC("ASST"), "Departmentalised account %#s with group %#s"},
    {MakeFourCC("DSST"), "Undepartmentalised account %#s"},
    {MakeFourCC("CACT"), "Changed category of account %#s to %#s"},
    {MakeFourCC("CDCL"), "Changed classification of department %#s to %#s"},
    {MakeFourCC("gstc"), "\xE2\x80\xA2 Finalised GST for cycle %#s [pre v3]"},
    {MakeFourCC("aged"), "\xE2\x80\xA2 Aged debtors, cycle %#s   %#s %#s"},
    {MakeFourCC("reco"), "\xE2\x80\xA2 Reconciled bank account %#s, statement no. %#s"},
    {MakeFourCC("sess"), "\xE2\x80\xA2 Crash recovery from session file"},
    {MakeFourCC("MERN"), "Merged Names: %#s into %#s"},
    {MakeFourCC("gstf"), "\xE2\x80\xA2 Finalised GST for period ending %#s (cycle %#s)"},
    {MakeFourCC("cust"), "Memo: %#s%#s%#s"},
    {MakeFourCC("roll"), "\xE2\x80\xA2 Rollback"},
    {MakeFourCC("aver"), "Changed to application version: %#s/%#s/%#s"},
    {MakeFourCC("clBR"), "Cleared bank recs for %#s from page %#s"},
    {MakeFourCC("stok"), "Stocktake started"},
    {MakeFourCC("stkf"), "Stocktake finished"},
    {MakeFourCC("xpay"),
     "\xE2\x80\xA2 Exported payment previously exported with bank account number %#s%#s. Trans. seq# %#s"},
    {MakeFourCC("fx7g"), "Fixed faulty v7 GST finalisation"},
    {MakeFourCC("ok7g"), "Checked v7 GST finalisation"},
    {MakeFourCC("Memo"), "Memo: %#s %#s %#s"},
};

constexpr tDBTransaction kLogTransAddRecord = 3;
// Stands in for the CSET template when the old code is empty, which marks a new group rather than
// a renamed one.
constexpr char kCreatedGroup[] = "Created department group %#s";
constexpr int16_t kTaxNameVariable = 22;  // the locale's name of the sales tax

// The sentence with each "%#s" replaced by the next text in turn.
std::string Fill(std::string_view sentence, std::initializer_list<ConstStringPtr> texts) {
  // Only the template is scanned, never the texts put in, so a "%#s" inside a text comes out as it
  // is. "Merged account %#s with account %#s" with 100 and 200 gives "Merged account 100 with
  // account 200". A placeholder with no text left vanishes, and surplus texts are ignored, which
  // lets callers pass all three every time.
  std::string out;
  auto next = texts.begin();
  for (size_t at = 0; at < sentence.size();) {
    if (sentence.compare(at, 3, "%#s") == 0) {
      if (next != texts.end()) out += PToStd(*next++);
      at += 3;
    } else {
      out += sentence[at++];
    }
  }
  return out;
}

// Whether the open document may take a log record now.
bool Writable() {
  // The null test must come first, as the read-only test calls through the pointer.
  if (gIFS == nullptr || gIFS->IsReadOnly()) return false;
  return gGlobals.Accepted();
}

// The newest record of the event: its texts into `info` and its time; false when none.
bool Newest(uint32_t event, Str255 info[3], tDate* written) {
  // Newest means the highest sequence number, not the latest time. With matching records numbered
  // 5, 9 and 7, the walk takes 5, replaces it with 9 and passes over 7. `found` is kept apart from
  // `best` so that a first match numbered 0 still counts. When nothing matches, `info` and
  // `written` are left untouched, so callers preset them.
  uint32_t best = 0;
  bool found = false;
  EachLogRecord([&](CLogEntry& record, CSelection& selection) {
    if (record.REvent() != event) return;
    const uint32_t sequence = selection.SequenceNumber();
    if (found && sequence <= best) return;
    found = true;
    best = sequence;
    // The texts are copied out during the walk because the same record object is read over by the
    // next step.
    if (info != nullptr)
      for (int16_t i = 0; i < 3; ++i) record.GetText(int16_t(logfield::kInfo1 + i), info[i]);
    if (written != nullptr) *written = selection.LastModifiedDate();
  });
  return found;
}

void ToLogP(const std::string& text, Str255 out) {
  // A Pascal string counts its length in one byte, so anything past 255 bytes is cut.
  StdToP(std::string_view(text).substr(0, 255), out);
}

// The data model's writer: a text too long for its field is left out, as any other.
void LogFromModel(uint32_t event, const std::string& text1, const std::string& text2,
                  const std::string& text3) {
  Str255 buffers[3];
  // A text that stays null here is one to leave out. The others keep their places, so dropping the
  // second does not move the third into its field.
  ConstStringPtr texts[3] = {};
  const std::string* given[3] = {&text1, &text2, &text3};
  for (int i = 0; i < 3; ++i) {
    if (given[i]->size() > size_t(kLogTextMax)) continue;
    StdToP(*given[i], buffers[i]);
    texts[i] = buffers[i];
  }
  gLog->Log(event, texts[0], texts[1], texts[2]);
}

void LogFromScript(uint32_t event, ConstStringPtr text1, ConstStringPtr text2, ConstStringPtr text3) {
  gLog->Log(event, text1, text2, text3);
}

bool LastLogInfo(uint32_t event, StringPtr info1, StringPtr info2, StringPtr info3) {
  return gLog->GetLastLogInfo(event, info1, info2, info3);
}

tDate LastAgedDate() {
  return gLog->GetLastAgedDate();
}

}  // namespace

CLog* gLog = &gTheLog;

// The visitor is handed the same two objects each time, so it must copy what it wants to keep and
// must not dispose of them. A record that fails to read is passed over without notice.
void EachLogRecord(const std::function<void(CLogEntry& record, CSelection& selection)>& visit) {
  if (gIFS == nullptr) return;
  CSelection* selection = CSelection::New(kLogFile, "");
  auto* record = new CLogEntry;
  record->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    if (record->ReadError() == noErr) visit(*record, *selection);
  }
  record->Dispose();
  selection->Dispose();
}

// Callers get no result, so a record refused by Writable looks the same to them as one written.
void CLog::Log(uint32_t event, ConstStringPtr text1, ConstStringPtr text2, ConstStringPtr text3) {
  if (!Writable()) return;
  // An operation of its own unless the caller's encloses it, so that a crash keeps it.
  StSessionTransaction operation(kLogTransAddRecord);
  CSelection* selection = CSelection::New(kLogFile, "");
  CLogEntry* record = new CLogEntry;
  record->IRecord(selection);
  record->New();
  record->WEvent(event);
  const ConstStringPtr texts[3] = {text1, text2, text3};
  for (int16_t i = 0; i < 3; ++i) {
    // Byte 0 is the text's length, read only after the null test. "Cash at bank 001" has 16
    // characters, so its field is not set, while the event and the other texts are still written.
    if (texts[i] != nullptr && texts[i][0] <= kLogTextMax) record->SetText(int16_t(logfield::kInfo1 + i), texts[i]);
  }
  record->Write();
  // The record goes before the selection it was bound to; the enclosing operation ends after both,
  // when the function returns.
  record->Dispose();
  selection->Dispose();
}

tDate CLog::GetLastAgedDate() {
  tDate written = 0;
  return Newest(MakeFourCC("aged"), nullptr, &written) ? written : 0;
}

bool CLog::GetLastLogInfo(uint32_t event, StringPtr info1, StringPtr info2, StringPtr info3) {
  // Starts empty so that, with no matching record, the caller's buffers are emptied rather than
  // left with old contents.
  Str255 info[3] = {{0}, {0}, {0}};
  const bool found = Newest(event, info, nullptr);
  StringPtr out[3] = {info1, info2, info3};
  for (int i = 0; i < 3; ++i)
    if (out[i] != nullptr) std::memcpy(out[i], info[i], size_t(info[i][0]) + 1);
  return found;
}

uint32_t CLogEntry::REvent() {
  uint32_t event = 0;
  GetField(logfield::kDescription, &event);
  return event;
}

void CLogEntry::WEvent(uint32_t event) {
  SetField(logfield::kDescription, &event);
}

void CLogEntry::Fetch(int16_t field, StringPtr text) {
  // Field -1 is not stored; it is put together from the event and its texts on each call.
  if (field != -1) return CLogRec::Fetch(field, text);
  Str255 info[3];
  for (int16_t i = 0; i < 3; ++i) GetText(int16_t(logfield::kInfo1 + i), info[i]);
  ToLogP(LogSentence(REvent(), info[0], info[1], info[2]), text);
}

std::string CLogEntry::SearchableFullText(bool) {
  Str255 sentence;
  // Goes through the sentence field, so a search sees the same wording, cut at 255 bytes, as the
  // log shows.
  Fetch(-1, sentence);
  return PToStd(sentence) + " " + LogTimeText(Selection() ? Selection()->LastModifiedDate() : 0) + " ";
}

std::string LogTimeText(tDate written) {
  Str255 date;
  ShortDate(written, date);
  int16_t day, month, year, hour, minute, second;
  GetDMYHMS(written, day, month, year, hour, minute, second);
  // The format starts with the blank that parts date from time: 9:05:07 becomes " 09:05:07".
  char time[32];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", hour, minute, second);
  return PToStd(date) + time;
}

std::string LogSentence(uint32_t event, ConstStringPtr info1, ConstStringPtr info2, ConstStringPtr info3) {
  const tLogSentence* known =
      std::find_if(std::begin(kSentences), std::end(kSentences), [&](const tLogSentence& s) { return s.event == event; });
  if (known == std::end(kSentences)) return "?";
  // The texts must not be null here, even when empty. An empty old code with the new code EAST
  // reads "Created department group EAST".
  if (event == MakeFourCC("CSET") && info1[0] == 0) return Fill(kCreatedGroup, {info2});
  if (event != MakeFourCC("gstf")) return Fill(known->sentence, {info1, info2, info3});
  // The period end date first, then the cycle; the tax goes by its local name.
  std::string sentence = known->sentence;
  // The name is swapped in before the texts are filled in, so a "GST" within a text stays. An
  // empty local name leaves the template's own word.
  Str255 taxName;
  GetLocaleVar(kTaxNameVariable, taxName);
  if (taxName[0] != 0) {
    const size_t at = sentence.find("GST");
    if (at != std::string::npos) sentence.replace(at, 3, PToStd(taxName));
  }
  // With cycle 12 in the first text and 31/3 in the third, this reads "period ending 31/3 (cycle
  // 12)"; the second text is not shown.
  return Fill(sentence, {info3, info1});
}

// The hooks look up gLog when called, and Log itself checks for a writable document, so they can
// be bound before one is open.
void InstallDocumentLogHooks() {
  gRecordAuditLog = LogFromModel;
  gAuditLogWriter = LogFromScript;
  gLastLogInfo = LastLogInfo;
  gLastAgedDebtorsDate = LastAgedDate;
  gStartupHooks.log = [](const char* event) {
    // Exactly four characters make a code; any other length is dropped silently.
    if (std::strlen(event) != 4) return;
    // Read as unsigned so that a character above 127 cannot spread its sign into the other bytes.
    // The first character lands in the high byte: "roll" becomes 0x726F6C6C.
    const auto* bytes = reinterpret_cast<const unsigned char*>(event);
    gLog->Log(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
  };
}
