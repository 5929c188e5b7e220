// The pass that makes the recurring transactions due, and the hooks through which the
// start-up, the idle pass, the period opening and posting reach reminders and schedules.
//
// A pass walks the schedules due today (today read once) and, for each, makes a copy for
// every due date of the schedule's chain up to today: the newest copy is the template of
// the next. The chain stays in memory: the copy just made (its lines with it) is the next
// copy's template, so a template is read once a schedule, and each copy is written once,
// already marked as it will stay (recurring only while it is the schedule's newest). The
// whole pass is one abortable database transaction holding the copies, the templates'
// changes, the reference numbers taken and the schedules' advance: what is due is the
// schedules' state, so a crash, a restore or a clock set back or forward never makes a due
// date twice. A pass stops after about 5,000 copies; passes follow until none is due.
#include "posting/reminders/recurring.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "database/fssearch.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/files.h"
#include "posting/engine/posting.h"
#include "posting/checks/tablescan.h"
#include "posting/engine/postingcontext.h"
#include "posting/reminders/recurrence.h"
#include "schema/schema.h"

void (*gRecurringCrashPoint)(const char* where) = nullptr;

namespace {

constexpr tDBTransaction kRecurringPassKind = 30;
constexpr int32_t kMostCopies = 5000;
constexpr int32_t kNotMadeBase = 1024;
constexpr int16_t kTemplateNotFoundAlert = 88;
constexpr int16_t kSequenceField = 1;
// A template keeps the print mark and bits 8 up of its Flags.
constexpr int32_t kTemplateKeptFlags = fTrans_InvReceiptPrinted | int32_t(0xFFFFFF00u);
constexpr double kPriceTolerance = 0.0001;
// The recurring transactions' settings: bytes of the document globals' section 4.
constexpr uint32_t kCheckPricesByte = 177, kUpdatePricesByte = 178, kUpdateDescriptionsByte = 179;
constexpr const char* kChangedPricesText = "Some prices in recurring transactions have changed";

void CrashPoint(const char* where) {
  if (gRecurringCrashPoint) gRecurringCrashPoint(where);
}

bool TakesSeriesNumber(uint16_t type) {
  return type == kCP || type == kCR || type == kDI || type == kJN || type == kSO || type == kPO;
}

std::string DateText(tDate date) {
  Str255 text;
  NumberFormatter().FmtDtoP(0, date, text);
  return PToStd(text);
}

// Reference numbers for the copies of one pass. The series kept in the document settings
// are advanced in memory and journalled once, with the pass, rather than as one 3 KB entry
// of the settings per copy. A bank account's payment series (kept in its record) and any
// number waiting to be handed out again go through the number service as usual.
class PassNumbers {
 public:
  bool Take(uint16_t series, StringPtr ref, ConstStringPtr bank) {
    if (series == kCP || NumberService::RefNumStackSize() > 0)
      return NumberService::GetNextReferenceNumberAndIncrement(series, ref, bank);
    Str255 next;
    if (!NumberService::Int_GetNextReferenceNumber(series, next, bank)) return false;
    if (!NumberService::Int_IncrementReferenceNumber(series, bank, false)) return false;
    CopyPString(next, ref);
    taken = true;
    return true;
  }
  // The settings into the pass's transaction: kept with it, or put back when it aborts.
  void Journal() {
    if (taken) PutSharedGlobals(nullptr);
    taken = false;
  }

 private:
  bool taken = false;
};

// The document file grows in large steps while a pass adds its blocks, not a block at a
// time, and is cut back to its blocks afterwards.
class PassGrowth {
 public:
  PassGrowth() : file(gIFS->BlockFile()), was(file->LengthTracking()) { file->SetLengthTracking(true); }
  ~PassGrowth() { file->SetLengthTracking(was); }
  PassGrowth(const PassGrowth&) = delete;
  PassGrowth& operator=(const PassGrowth&) = delete;

 private:
  CBlockFile* file;
  bool was;
};

// The templates of the pass's schedules and their lines, found by one walk each of the
// sequence and parent indexes over the templates' range rather than by two searches a
// schedule, when the templates lie close enough together for the walks to pay. The pass
// deletes nothing while it copies and writes no template's lines; should the tables lose a
// record all the same, the lists are dropped and each schedule searches as before.
class TemplateIndex {
 public:
  void Read(CSelection* schedules, CSelection* transactions, CSelection* details) {
    auto* due = dynamic_cast<CFilesystemSelection*>(schedules);
    auto* trans = dynamic_cast<CFilesystemSelection*>(transactions);
    auto* lines = dynamic_cast<CFilesystemSelection*>(details);
    if (due == nullptr || trans == nullptr || lines == nullptr) return;
    if (due->RecordsInSelection() < kFewestSchedules) return;
    // The due schedules' references, from one pass over the schedules' own blocks.
    CLFile* schedulesFile = due->TableFile();
    const size_t refAt = size_t(schedulesFile->Schema()->fields[CMessage::kRef].offset - kRecordHeaderSize);
    int64_t count = 0;
    int32_t low = INT32_MAX, high = 0;
    const bool read = posting::ScanTableFields(schedulesFile, {CMessage::kRef}, due->Set(),
                                               [&](CLFile&, const unsigned char* values, uint32_t) {
                                                 int32_t ref;
                                                 std::memcpy(&ref, values + refAt, sizeof ref);
                                                 if (ref <= 0) return;
                                                 low = std::min(low, ref);
                                                 high = std::max(high, ref);
                                                 ++count;
                                               });
    if (!read) return;
    if (count < kFewestSchedules || int64_t(high) - low + 1 > kMostSpread * count) return;
    if (!trans->IntegerKeyItems(kSequenceField, low, high, &templates) ||
        !lines->IntegerKeyItems(CSubFile::kParentField, low, high, &children)) {
      templates.clear();
      children.clear();
      return;
    }
    std::sort(templates.begin(), templates.end());
    std::sort(children.begin(), children.end());
    transFile = trans->TableFile();
    linesFile = lines->TableFile();
    transDeletions = transFile->Deletions();
    linesDeletions = linesFile->Deletions();
  }

  // The template's record number; -1 when the lists do not say.
  int32_t Template(int32_t ref) const {
    if (transFile == nullptr || transFile->Deletions() != transDeletions) return -1;
    auto at = std::lower_bound(templates.begin(), templates.end(), uint64_t(uint32_t(ref)) << 32);
    if (at == templates.end() || uint32_t(*at >> 32) != uint32_t(ref)) return -1;
    if (at + 1 != templates.end() && uint32_t(at[1] >> 32) == uint32_t(ref)) return -1;  // two: searched
    return int32_t(uint32_t(*at));
  }

  // The template's lines in record-number order; false when the lists do not say.
  bool Lines(int32_t ref, std::vector<int32_t>* records) const {
    if (linesFile == nullptr || linesFile->Deletions() != linesDeletions) return false;
    records->clear();
    auto at = std::lower_bound(children.begin(), children.end(), uint64_t(uint32_t(ref)) << 32);
    for (; at != children.end() && uint32_t(*at >> 32) == uint32_t(ref); ++at) records->push_back(int32_t(uint32_t(*at)));
    return true;
  }

 private:
  static constexpr int64_t kFewestSchedules = 16;
  // Templates among at most this many transactions each: a wider range walks more index
  // items than the searches would.
  static constexpr int64_t kMostSpread = 4;
  std::vector<uint64_t> templates, children;  // value << 32 | record number, sorted
  CLFile* transFile = nullptr;
  CLFile* linesFile = nullptr;
  uint32_t transDeletions = 0, linesDeletions = 0;
};

CRecord* MakeName() { return new CName; }
CRecord* MakeProduct() { return new CProduct; }

class RecurringPass {
 public:
  explicit RecurringPass(int32_t only);
  ~RecurringPass();
  RecurringPass(const RecurringPass&) = delete;
  RecurringPass& operator=(const RecurringPass&) = delete;

  void Run();
  // Before the pass's transaction ends, kept or aborted.
  void Settle() { numbers.Journal(); }
  int32_t Made() const { return made; }
  int32_t NotMade() const { return notMade; }
  int32_t NotFound() const { return notFound; }
  // Whether the pass stopped at its cap with copies still due.
  bool Capped() const { return made > kMostCopies; }

 private:
  void RunSchedule();
  // Reads the schedule's template; false (the schedule ended or left as it is) when there
  // is none to copy.
  bool ReadTemplate(bool* changed);
  void MakeCopy(tDate due);
  void PriceLines(uint16_t type, CName* name, double customerDiscount);
  // Moves the schedule past the due date just used; false when it ended.
  bool Advance(tRecurrenceRec& r, tDate due);
  void WriteCopy(bool recurring);
  // Throws when a table refused a record since the pass began: the pass is then taken
  // back whole rather than kept with a copy, a template or a schedule missing.
  void CheckWritten() const;

  const int32_t only;
  const tDate now;
  const tDate today;
  const tRecurringSettings settings;
  const tDate periodEnd;
  int32_t made = 0, notFound = 0, notMade = 0, changedPrices = 0;
  const uint32_t writeFailures = gRecordWriteFailures;
  CSelection* messages;
  CMessage* schedule;
  CSelection* transactions;
  CTransaction* trans;
  CSelection* details;
  CSubFile* lines;
  posting::RecordCache names{kNameFile, CName::kCode, MakeName};
  posting::RecordCache products{kProductFile, CProduct::kCode, MakeProduct};
  PassNumbers numbers;
  // The system lines ask for the same few accounts of every copy: each is read once a pass.
  StRunAccountSystems accountSystems;
  PassGrowth growth;
  TemplateIndex templates;
  std::vector<int32_t> templateLines;
};

RecurringPass::RecurringPass(int32_t only)
    : only(only),
      now(CurrentDateTime()),
      today(now - now % 86400),
      settings(RecurringSettings()),
      periodEnd(gPeriods.REndDate(gPeriods.CurrentPeriod())),
      messages(CSelection::New(kMessageFile, "recurring")),
      schedule(new CMessage),
      transactions(CSelection::New(kTransactionFile, "recurring")),
      trans(new CTransaction),
      details(CSelection::New(kDetailFile, "recurring")),
      lines(new CSubFile) {
  schedule->IRecord(messages);
  trans->IRecord(transactions);
  lines->ISubFile(details, kDetailFile);
}

RecurringPass::~RecurringPass() {
  lines->DisposeAll();
  details->Dispose();
  trans->Dispose();
  transactions->Dispose();
  schedule->Dispose();
  messages->Unlock();
  messages->Dispose();
}

// The count not made travels below 1024.
int32_t PassOutcome(int64_t made, int32_t notMade) {
  if (notMade == 0) return int32_t(std::min<int64_t>(made, INT32_MAX));
  const int64_t most = (INT32_MAX - (kNotMadeBase - 1)) / kNotMadeBase;
  return -int32_t(std::min(made, most) * kNotMadeBase + std::min(notMade, kNotMadeBase - 1));
}

void RecurringPass::Run() {
  messages->Search(kSearchNew, CMessage::kNextDate, kRelLessEqual, int32_t(today));
  messages->Search(kSearchNarrow, CMessage::kKeep, kRelEqual, 0);
  messages->Search(kSearchNarrow, CMessage::kRef, kRelGreater, int32_t(0));
  if (only != 0) messages->Search(kSearchNarrow, CMessage::kRef, kRelEqual, only);
  messages->TryLock();
  OrderForRewriting(messages);
  templates.Read(messages, transactions, details);
  for (messages->FirstRecord(); !messages->EndSelection() && made <= kMostCopies; messages->NextRecord()) {
    if (!schedule->TryReadWithLock()) continue;
    if (schedule->ReadError() != 0) {
      schedule->Unlock();
      continue;
    }
    RunSchedule();
    CrashPoint("schedule");
  }
  messages->Search(kSearchNew, CMessage::kNextDate, kRelEqual, int32_t(0));
  if (messages->RecordsInSelection() > 0 && !messages->TryDeleteSelection())
    throw Exception(ioErr, "an ended schedule could not be deleted");
  messages->ClearSelection();
  if (changedPrices > 0) {
    Str255 text;
    StdToP(kChangedPricesText, text);
    MakeImmediateMessage(text, false, kProductNotice);
  }
  numbers.Journal();
  CheckWritten();
  CrashPoint("end");
}

bool RecurringPass::ReadTemplate(bool* changed) {
  const int32_t ref = schedule->RReference();
  const int32_t record = templates.Template(ref);
  auto* files = dynamic_cast<CFilesystemSelection*>(transactions);
  bool listed = false;  // read from the lists: the record they name is the template
  if (record >= 0 && files != nullptr && files->UsePackedRecords(&record, 1)) {
    // Read before its number is asked: the number of a record not yet read would cost a
    // read of its own. A record that does not read whole, or is another, is searched for.
    transactions->FirstRecord();
    const bool locked = trans->TryReadWithLock();
    listed = trans->ReadError() == 0 && transactions->SequenceNumber() == uint32_t(ref);
    if (listed && !locked) return false;  // tried again next time
    if (!listed && locked) trans->Unlock();
  }
  if (!listed) {
    transactions->Search(kSearchNew, kSequenceField, kRelEqual, ref);
    if (transactions->RecordsInSelection() != 1) {
      ++notFound;
      schedule->WNextDate(0);
      *changed = true;
      return false;
    }
    transactions->FirstRecord();
    if (!trans->TryReadWithLock()) return false;  // tried again next time
  }
  if (trans->ReadError() != 0) {
    ConsoleOutput("[ERROR] the recurring transaction %d could not be read; its schedule waits", int(ref));
    trans->Unlock();
    return false;
  }
  if (!trans->RRecurring()) {
    trans->Unlock();
    schedule->WNextDate(0);
    *changed = true;
    return false;
  }
  if (templates.Lines(ref, &templateLines))
    lines->ReadListedSubRecords(uint32_t(ref), templateLines.data(), templateLines.size());
  else
    lines->ReadSubRecords(uint32_t(ref));
  return true;
}

void RecurringPass::RunSchedule() {
  tRecurrenceRec r;
  schedule->RDescription(r);
  r.startDate = schedule->RStartDate();
  r.endDate = schedule->REndDate();
  bool changed = false;
  bool haveTemplate = false;  // trans and lines hold the schedule's newest transaction
  bool templateStored = true;  // as stored: Recurring still set
  for (;;) {
    const tDate due = schedule->RNextDate();
    if (due == 0 || due > today) break;
    if (!haveTemplate && !(haveTemplate = ReadTemplate(&changed))) break;
    const uint16_t type = trans->RShortType();
    const bool order = type == kPO || type == kSO;
    if (due > periodEnd && !order) {
      ++notMade;
      break;
    }
    if (templateStored) {
      // The template hands its recurrence on to its copy.
      trans->WRecurring(false);
      trans->WFlags(trans->RFlags() & kTemplateKeptFlags);
      trans->Write();
      CheckWritten();
      trans->Unlock();
      templateStored = false;
    }
    const int32_t madeBefore = made++;
    MakeCopy(due);
    const bool going = Advance(r, due);
    const tDate next = schedule->RNextDate();
    // Whether this pass makes the next copy from this one; the schedule's newest copy
    // stays recurring only while the schedule goes on.
    const bool nextNow = going && next <= today && madeBefore < kMostCopies && (order || next <= periodEnd);
    CrashPoint("copy");
    WriteCopy(going && !nextNow);
    changed = true;
    if (madeBefore >= kMostCopies) break;
  }
  if (haveTemplate && templateStored) trans->Unlock();
  if (changed) {
    schedule->WDescription(r);
    schedule->Write();
    CheckWritten();
  }
  schedule->Unlock();
}

bool RecurringPass::Advance(tRecurrenceRec& r, tDate due) {
  const tDate start = schedule->RStartDate();
  const tDate next = CalculateNext(r, start);
  if (next != 0 && next <= due) {
    // Damaged or imported data (a start of 0, a pattern stepping back): the next copy
    // would fall on a date already made.
    ConsoleOutput("[ERROR] the schedule of recurring transaction %d ended: its next date %s does not follow %s",
                  int(schedule->RReference()), DateText(next).c_str(), DateText(due).c_str());
    schedule->WStartDate(0);
    schedule->WNextDate(0);
    return false;
  }
  schedule->WStartDate(next);
  schedule->WNextDate(r.AvoidWeekends ? BringForward(next) : next);
  return next != 0;
}

void RecurringPass::MakeCopy(tDate due) {
  ClearReconciliationFlags(*lines);
  Str255 enteredBy;
  trans->REnteredBy(enteredBy);
  trans->Duplicate();
  trans->WEnterDate(now);
  trans->WEnteredBy(enteredBy);
  trans->WRecurring(true);

  Str255 type, ourRef, contra;
  trans->RType(type);
  const uint16_t shortType = trans->RShortType();
  trans->ROurRef(ourRef);
  trans->RContra(contra);
  if (TakesSeriesNumber(shortType) && NumberService::SameRefNumPrefix(shortType, ourRef, contra)) {
    Str255 next;
    if (numbers.Take(shortType, next, contra))
      trans->WOurRef(next);
    else
      ConsoleOutput("[ERROR] a recurring transaction kept the reference %s: its series has no next number",
                    PToStd(ourRef).c_str());
  }

  trans->WTransDate(due);
  Str255 nameCode;
  trans->RDebtorCreditor(nameCode);
  CName* name = nameCode[0] != 0 ? static_cast<CName*>(names.Find(nameCode)) : nullptr;
  double customerDiscount = 0;
  if (shortType == kDI || shortType == kCI) {
    type[0] = 3;
    type[3] = 'I';
    trans->WType(type);
    int16_t terms = 0;
    if (name) terms = shortType == kDI ? name->RDebtorTerms() : name->RCreditorTerms();
    trans->WDueDate(CalcDueDate(due, terms));
    if (shortType == kDI && name) customerDiscount = name->RDiscount();
    trans->WPeriod(gPeriods.FindPeriod(due, true));
  } else if (shortType != kPO && shortType != kQU && shortType != kSO) {
    trans->WPeriod(gPeriods.FindPeriod(due, true));
  }

  if (schedule->RReverse()) {
    if (shortType != kJN) {
      trans->WGross(-trans->RGross());
      trans->WGSTAmount(-trans->RGSTAmount());
    }
    for (int32_t i = lines->GetNumItems(); i >= 1; --i) static_cast<CDetail*>(lines->NthRecord(i))->Reverse(shortType);
    if (shortType == kJN) {
      Str255 description;
      std::string text = PToStd(trans->RNameAndDesc(description)) + " (reversal)";
      trans->WLongDescription(text.data(), int16_t(text.size()));
    }
  }

  RemoveSystemDetailLines(*trans, *lines);
  PriceLines(shortType, name, customerDiscount);
  if (shortType != kSO && shortType != kPO) TransAddSystemLines(*trans, *lines, nullptr, 0);
}

void RecurringPass::PriceLines(uint16_t type, CName* name, double customerDiscount) {
  Str255 letter = {0};
  if (name) name->RPriceCode(letter);
  const char namePriceCode = letter[0] != 0 ? char(letter[1]) : 'A';
  const char transPriceCode = trans->RPriceCode();
  const tDate date = trans->RTransDate();
  const double promptDiscount = trans->GetFloat(kTransPromptPaymentDisc);
  double gross = 0, tax = 0;
  bool reachedFirst = true;
  for (int32_t i = lines->GetNumItems(); i >= 1; --i) {
    auto* line = static_cast<CDetail*>(lines->NthRecord(i));
    Str255 code;
    line->RStockCode(code);
    if (code[0] == 0) {
      reachedFirst = false;
      break;
    }
    auto* product = static_cast<CProduct*>(products.Find(code));
    if (product == nullptr) continue;
    const double quantity = line->RStockQty();
    bool inclusive = false;
    const double price = product->RUnitPrice(namePriceCode, kPriceCharged, quantity, &inclusive, true);
    if (settings.checkPrices && std::fabs(line->RStockPrice() - price) >= kPriceTolerance) ++changedPrices;
    if (settings.updatePrices) line->CalcPricing(type, *product, transPriceCode, true, quantity);
    line->WCostPrice(product->RCostPrice());
    if (type == kDI || type == kCR) line->SetFlags(fDetail_uprice_inclusive, inclusive ? fDetail_uprice_inclusive : 0);
    if (settings.updatePrices) {
      line->CalcDiscount(type, *product, type == kDI ? customerDiscount : 0, transPriceCode);
      line->CalcExtension(type);
      if (line->TestFlags(fDetail_uprice_inclusive))
        line->CalcTaxFromGross(type, date);
      else
        line->CalcTaxFromNet(type, date, trans, promptDiscount);
      gross += line->RGross();
      tax += line->RTax();
    }
    if (settings.updateDescriptions) {
      const std::string description = product->RLongDesc();
      StoreDetailDescription(*trans, *lines, int16_t(i), description.data(), int32_t(description.size()));
    }
    if (type == kPO) line->WStockQty(0);
  }
  if (reachedFirst && settings.updatePrices) {
    trans->WGSTAmount(tax);
    trans->WGross(gross);
  }
}

void RecurringPass::WriteCopy(bool recurring) {
  trans->WRecurring(recurring);
  trans->Write();
  CheckWritten();
  const uint32_t sequence = transactions->SequenceNumber();
  lines->WriteSubRecords(sequence);
  CheckWritten();
  schedule->WReference(int32_t(sequence));
}

void RecurringPass::CheckWritten() const {
  if (gRecordWriteFailures != writeFailures) throw Exception(ioErr, "a record could not be written");
}

void RecalcFromStartup(tDate today, bool onlyMarked) {
  if (gIFS == nullptr) return;
  CSelection* messages = CSelection::New(kMessageFile, "recalc");
  RecalcMessages(messages, today, onlyMarked);
  messages->Dispose();
}

void MakeStartupMessage(const std::string& text, bool keep, int16_t kind) {
  Str255 message;
  StdToP(text.substr(0, 255), message);
  MakeImmediateMessage(message, keep, kind);
}

// The currency drift reminder: a kept product notice, once per text.
bool MakeDriftReminder(const std::string& text) {
  if (gIFS == nullptr || ShortOfSpace() || DocIsReadOnly()) return false;
  Str255 wanted;
  StdToP(text.substr(0, 255), wanted);
  CSelection* messages = CSelection::New(kMessageFile, "drift");
  messages->Search(kSearchNew, CMessage::kType, kRelEqual, int(kProductNotice));
  auto* message = new CMessage;
  message->IRecord(messages);
  bool known = false;
  for (messages->FirstRecord(); !messages->EndSelection() && !known; messages->NextRecord()) {
    message->Read();
    Str255 text;
    message->RMessage(text);
    known = std::memcmp(text, wanted, size_t(wanted[0]) + 1) == 0;
  }
  message->Dispose();
  messages->Dispose();
  if (known) return false;
  MakeImmediateMessage(wanted, true, kProductNotice);
  return true;
}

// The period opening's pass: forced, reported, and the messages of the day shown when it
// made any.
int32_t PeriodOpeningPass() {
  const int32_t outcome = CreateRecurringTrans(0, true);
  PostRecurringMessage(outcome);
  if (outcome != 0) DoMessagesOfTheDay(false);
  return outcome;
}

}  // namespace

int32_t UnsavedScheduleRef() {
  // Below the saved texts' -1, and moving down each time: a key a crashed session left in
  // the document is passed over.
  static int32_t last = -1'000'000;
  CSelection* messages = CSelection::New(kMessageFile, "unsavedschedule");
  int32_t ref = last;
  do {
    ref = ref > INT32_MIN + 1 ? ref - 1 : -1'000'001;
    messages->Search(kSearchNew, CMessage::kRef, kRelEqual, ref);
  } while (messages->RecordsInSelection() > 0);
  messages->Dispose();
  last = ref;
  return ref;
}

tRecurringSettings RecurringSettings() {
  tRecurringSettings settings;
  settings.checkPrices = gGlobals.Byte(4, kCheckPricesByte) != 0;
  settings.updatePrices = gGlobals.Byte(4, kUpdatePricesByte) != 0;
  settings.updateDescriptions = gGlobals.Byte(4, kUpdateDescriptionsByte) != 0;
  return settings;
}

void SetRecurringSettings(const tRecurringSettings& settings) {
  gGlobals.SetByte(4, kCheckPricesByte, settings.checkPrices ? 1 : 0);
  gGlobals.SetByte(4, kUpdatePricesByte, settings.updatePrices ? 1 : 0);
  gGlobals.SetByte(4, kUpdateDescriptionsByte, settings.updateDescriptions ? 1 : 0);
}

int32_t CreateRecurringTrans(int32_t sequence, bool force) {
  if (gIFS == nullptr || gTransactions == nullptr || UserIsReadOnly() || DocIsReadOnly()) return 0;
  if (!force && DocumentIsRemote()) return 0;
  int64_t made = 0;
  int32_t notMade = 0, notFound = 0;
  // A pass holds at most about 5,000 copies in its database transaction; passes follow one
  // another, each kept before the next begins, until nothing due is left.
  for (bool more = true; more;) {
    StAbortableTransaction transaction(kRecurringPassKind);
    // The pass is restored whole or not at all: its records need no transaction each.
    StChangeRun run;
    RecurringPass pass(sequence);
    try {
      pass.Run();
      transaction.Commit();
    } catch (const std::exception& failure) {
      // Nothing of the pass is kept; what was due stays due.
      pass.Settle();
      transaction.Abort();
      ConsoleOutput("[ERROR] recurring transactions were not created: %s", failure.what());
      break;
    }
    made += pass.Made();
    notFound += pass.NotFound();
    // Each pass counts again the schedules it leaves for a later period: the last one's
    // count is the whole.
    notMade = pass.NotMade();
    more = pass.Capped();
  }
  if (notFound > 0) StdAlert(3, kTemplateNotFoundAlert);
  gTransactions->ClearSelection();
  return PassOutcome(made, notMade);
}

void InstallRecurrenceHooks() {
  gStartupHooks.recalcMessages = RecalcFromStartup;
  gStartupHooks.makeImmediateMessage = MakeStartupMessage;
  gStartupHooks.createRecurringTrans = [] { return CreateRecurringTrans(0, false); };
  gStartupHooks.messagesDueToday = MessagesDueCount;
  gPostingHooks.makeImmediateMessage = MakeDriftReminder;
  gRecordQueryHooks.createRecurringTransactions = PeriodOpeningPass;
}
