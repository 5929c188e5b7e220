// Job and job-sheet records: defaults of new and copied records, the field checks that
// keep processed entries fixed, the deletion rules, and the status change that posting
// makes on a job.
#include "model/business/jobs.h"

#include <algorithm>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/document/currentuser.h"
#include "model/document/docsettings.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"

namespace {

// Gives new and copied job and job-entry records their starting values, judges proposed edits and
// deletions, and moves a job's status on by its code. IRecord binds a record, then New or
// Duplicate lays its values over what CRecord did. TestMutability only judges a proposed text,
// while the W methods store without asking it, so code calling them directly must keep the rules
// itself. Defaults come from DocSettings(), and look-ups in other records go through Records().
constexpr int16_t kJobStringSpaceTable = 21;
constexpr int16_t kJobSheetStringSpaceTable = 20;

bool IsZeroPrice(double price) {
  return price == 0;
}

// A price may change while the other is 0 or both have the same sign.
bool PricesAgree(double proposed, double other) {
  // Zero is taken out first because the sign test counts it as not positive: otherwise 0 against 8
  // would be refused. So -5 against 8 is refused and -5 against -8 passes.
  return IsZeroPrice(proposed) || IsZeroPrice(other) || (proposed > 0) == (other > 0);
}

}  // namespace

// --- CJob ---

CJob::CJob() : CRecord(kJobFile) {}

void CJob::IRecord(CSelection* boundTo) {
  CRecord::IRecord(boundTo);
  if (useStringspace && boundTo)
    AttachStringSpaceSelection(NewStringSpaceSelection(kJobStringSpaceTable));
}

void CJob::New() {
  CRecord::New();
  const tDocSettings& settings = DocSettings();
  SetText(kWIPAccount, settings.defaultWIPAccount);
  // Only the stored figure is set here; RMarkup ignores it while kDefaultMarkupFlag is set.
  WMarkup(settings.defaultMarkup);
  WStatus(kJobQuoted);
  if (settings.newJobsFlagged) SetFlags(kNewJobFlag, kNewJobFlag);
  WStartDate(CurrentDate());
}

void CJob::Duplicate() {
  CRecord::Duplicate();
  WBilled(0);
  WStatus(kJobQuoted);
}

bool CJob::TestMutability(int16_t field, StringPtr proposed) {
  switch (field) {
    case kStatus: {
      // The length byte rules out longer texts before Str2Type packs the two letters.
      if (proposed[0] > 2) return false;
      uint16_t status = Str2Type(proposed);
      return status == kJobCompleted || status == kJobActive || status == kJobQuoted;
    }
    case kColour:
      return IsGoodColourName(proposed, kJobFile);
    default:
      return CRecord::TestMutability(field, proposed);
  }
}

bool CJob::IsDeletable() {
  const uint16_t status = RStatus();
  // A quoted job can go at once, as can every job when extended job costing is off. Otherwise an
  // active job is refused, and a completed one must have no pending entries.
  if (status == kJobQuoted || !DocSettings().extendedJobCosting) return true;
  if (status != kJobCompleted) return false;
  Str255 code;
  RCode(code);
  return !Records().JobHasPendingEntries(code);
}

bool CJob::IsBusy() {
  Str255 code;
  RCode(code);
  // The hook may be unset, and then no job counts as busy.
  return gCodeUsedInOpenRecord != nullptr && gCodeUsedInOpenRecord(kJobFile, code);
}

void CJob::WLongComment(const std::string& text) {
  // The length is capped before it is narrowed: narrowed first, 70,000 would wrap to 4,464.
  WLongField(kComment, text.data(),
             int16_t(std::min<std::size_t>(text.size(), kLongFieldMaxText + 3)));
}

void CJob::RWIPAccount(StringPtr code) const {
  GetText(kWIPAccount, code);
  // The field itself stays empty, so the job follows later changes of the document's default.
  if (code[0] == 0) CopyPString(DocSettings().defaultWIPAccount, code);
}

void CJob::RCategory(int16_t n, StringPtr text) const {
  text[0] = 0;
  if (n >= 1 && n <= 4) GetText(int16_t(kCategory1 + n - 1), text);
}

void CJob::WCategory(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) SetText(int16_t(kCategory1 + n - 1), text);
}

void CJob::RUser(int16_t n, StringPtr text) {
  text[0] = 0;
  if (n >= 1 && n <= 4) Fetch(int16_t(kCustom1 + n - 1), text);
  // The second four do not follow on from the first: n = 4 is field 38, but n = 5 is field 40.
  if (n >= 5 && n <= 8) Fetch(int16_t(n + 35), text);
}

void CJob::WUser(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) Stash(int16_t(kCustom1 + n - 1), text);
  if (n >= 5 && n <= 8) Stash(int16_t(n + 35), text);
}

double CJob::RMarkup() const {
  return TestFlags(kDefaultMarkupFlag) ? DocSettings().defaultMarkup : GetDouble(kMarkup);
}

void CJob::RPriceCode(StringPtr letter) const {
  Str255 client;
  RClient(client);
  // Emptied first because the callback does not run when no name is found, and the test for "A"
  // below reads it.
  letter[0] = 0;
  Records().ReadName(client,
                     [letter](CName& name) { name.GetText(CName::kProductPricing, letter); });
  if (letter[0] == 0) StdToP("A", letter);
}

void ChangeJobStatus(ConstStringPtr code, uint16_t status, bool keepCompleted) {
  Records().UpdateJob(code, [status, keepCompleted](CJob& job) {
    if (job.RStatus() == kJobCompleted && status == kJobActive && keepCompleted) return false;
    // An end date already present is kept, so completing a job again does not move it.
    if (status == kJobCompleted && job.REndDate() == 0) job.WEndDate(CurrentDate());
    job.WStatus(status);
    return true;
  });
}

// --- CJobEntry ---

CJobEntry::CJobEntry() : CRecord(kJobSheetFile) {}

void CJobEntry::IRecord(CSelection* boundTo) {
  CRecord::IRecord(boundTo);
  if (useStringspace && boundTo)
    AttachStringSpaceSelection(NewStringSpaceSelection(kJobSheetStringSpaceTable));
}

void CJobEntry::StampEntered() {
  SetDate(kDateEntered, CurrentDate());
  Str255 initials;
  CurrentUserInitials(initials);
  SetText(kEnteredBy, initials);
}

void CJobEntry::New() {
  CRecord::New();
  StampEntered();
  WDate(CurrentDate());
  SetTwoLetter(kStatus, kEntryPending);
  SetDouble(kQty, 1);
}

void CJobEntry::Duplicate() {
  CRecord::Duplicate();
  SetLong(kDestTransSeq, 0);
  SetLong(kSourceTransSeq, 0);
  // Left processed, the copy would refuse changes to its date and prices and could not be deleted.
  if (RStatus() == kEntryProcessed) SetTwoLetter(kStatus, kEntryPending);
  StampEntered();
  SetLong(kBatch, 0);
  SetText(kSerialNumber, std::string_view());
}

bool CJobEntry::TestMutability(int16_t field, StringPtr proposed) {
  const bool processed = RStatus() == kEntryProcessed;
  switch (field) {
    case kDate:
      return !processed && proposed[0] != 0 && StringToDate(proposed) != 0;
    case kUnits:
    case kActivityCode:
      // The proposed text is rewritten in place, so the caller must store what it holds after the
      // call. A processed entry still accepts this.
      CleanText(proposed);
      UpperStringUTF8(proposed);
      return true;
    case kCostPrice:
      // The proposal is compared with the other price as stored. To turn 5 and 8 into -5 and -8,
      // set the cost to 0, the sell price to -8, then the cost to -5.
      return !processed && PricesAgree(NumberFormatter().PtoF(proposed), RSellPrice());
    case kSellPrice:
      return !processed && PricesAgree(NumberFormatter().PtoF(proposed), RCostPrice());
    case kColour:
      return IsGoodColourName(proposed, kJobSheetFile);
    case kStatus:
      // The one change let through is pending to processed; proposing the present status again is
      // refused too.
      return RStatus() == kEntryPending && proposed[0] <= 2 &&
             Str2Type(proposed) == kEntryProcessed;
    case kAnalysis:
      return true;
    default:
      return CRecord::TestMutability(field, proposed);
  }
}

void CJobEntry::RDescription(StringPtr text) {
  RLongPField(ImageView(), kMemo, 255, text);
}

void CJobEntry::WDescription(ConstStringPtr text) {
  WLongPField(ImageBuffer(), kMemo, text, 255);
}

void CJobEntry::RComment(StringPtr text) {
  RLongPField(ImageView(), kComments, 255, text);
}

void CJobEntry::WComment(ConstStringPtr text) {
  WLongPField(ImageBuffer(), kComments, text, 255);
}

void CJobEntry::WLongDescription(const std::string& text) {
  WLongField(kMemo, text.data(),
             int16_t(std::min<std::size_t>(text.size(), kLongFieldMaxText + 3)));
}

// Setting kStatus by SetTwoLetter skips the time stamp, so posting code should come through here.
void CJobEntry::WStatus(uint16_t status) {
  SetTwoLetter(kStatus, status);
  if (status == kEntryProcessed) SetStamp(kTimeProcessed, CurrentDateTime());
}
