// The audit log, message, payment, auto-allocation and login record classes.
#include "model/servicerecords.h"

#include "database/fsselection.h"
#include "foundation/pstring.h"
#include "schema/schema.h"

CLogRec::CLogRec() : CRecord(kLogFile) {}

tDate CMessage::defaultStart = 0;

CMessage::CMessage() : CRecord(kMessageFile) {}

void CMessage::New() {
  CRecord::New();
  // The default serves one new message only: it is cleared below, so the next one starts without
  // it unless it is set again.
  if (defaultStart == 0) return;
  WStartDate(defaultStart);
  defaultStart = 0;
}

CPayment::CPayment() : CRecord(kPaymentsFile) {}

void CPayment::WGSTCycle(int16_t cycle) {
  // -32768 has no positive twin in 16 bits: it stays the largest cycle there is.
  SetShort(kGSTCycle, cycle == INT16_MIN ? INT16_MAX : int16_t(cycle < 0 ? -cycle : cycle));
}

CSplit::CSplit() : CRecord(kAutoSplitFile) {}

CLogin::CLogin() : CRecord(kLoginFile) {}

void CLogin::Duplicate() {
  CRecord::Duplicate();
  for (int16_t field : {kInitials, kName, kPassword, kEmail}) SetText(field, std::string_view());
  // The other flags are kept, so the copy of a role is still a role: 0x8003 becomes 0x0002.
  SetShort(kFlags, int16_t(GetShort(kFlags) & ~(kAdministrator | 0x0001)));
}

int16_t CLogin::RSecurityLevel() const {
  return IsAdministrator() ? int16_t(5) : GetShort(kSecurityLevel);
}

bool CLogin::IsDeletable() {
  if (IsAdministrator()) return false;
  if ((GetShort(kFlags) & kIsRole) == 0) return true;
  Str255 initials;
  GetText(kInitials, initials);
  // With no file system or no initials there is nothing to search by, so the role counts as not
  // taken. Otherwise it is taken when some login's role field equals these initials.
  if (gIFS == nullptr || initials[0] == 0) return true;
  CSelection* logins = CSelection::New(kLoginFile, "");
  logins->Search(kSearchNew, kRole, kRelEqual, initials);
  const bool taken = !logins->Empty();
  logins->Dispose();
  return !taken;
}
