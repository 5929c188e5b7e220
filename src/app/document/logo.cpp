// The logo's blobs and switches. The blobs travel with the document's blob list, which the
// save writes with the rest of the document in one replacement; the switches are journalled
// with the operation that stored the logo.
#include "app/document/logo.h"

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "foundation/files/xdatafile.h"
#include "model/records/recordqueries.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kHaveLogoOffset = 2, kPrintAddressOffset = 7;  // section 4
constexpr tDBTransaction kLogoOperation = kTransChangePreferences;

CXDataFile* DocumentSettings() {
  return DocumentIsOpen() ? SharedSettingsBlobStorage() : nullptr;
}

}  // namespace

Handle LoadLogo(OSType* kind) {
  if (kind) *kind = 0;
  CXDataFile* storage = DocumentSettings();
  if (!storage) return nullptr;
  for (OSType type : {kLogoPDFType, kLogoRasterType}) {
    Handle stored = storage->GetObject(type, kLogoBlobId);
    if (!stored || GetHandleSize(stored) <= 0) continue;
    Handle copy = stored;
    if (HandToHand(&copy) != noErr) return nullptr;
    if (kind) *kind = type;
    return copy;
  }
  return nullptr;
}

bool StoreLogo(Handle data, OSType type, bool haveLogo, bool printAddress) {
  CXDataFile* storage = DocumentSettings();
  if (!storage) return false;
  if (data && type != kLogoPDFType && type != kLogoRasterType) return false;
  if (data && GetHandleSize(data) >= kLogoTooBig) return false;
  Handle copy = data;
  if (data && HandToHand(&copy) != noErr) return false;
  const int32_t session = CSession::SessionBeginTransaction(kLogoOperation);
  for (OSType old : {kLogoStaleType, kLogoPictType, kLogoPDFType, kLogoRasterType})
    storage->DeleteObject(old, kLogoBlobId);
  if (copy) storage->PutObject(type, kLogoBlobId, copy);
  gGlobals.SetByte(4, kHaveLogoOffset, haveLogo ? 1 : 0);
  gGlobals.SetByte(4, kPrintAddressOffset, printAddress ? 1 : 0);
  CSession::WriteGlobals(kDocGlobalsArea);
  CSession::SessionEndTransaction(session);
  return true;
}

bool LogoIsPrinted() { return gGlobals.Byte(4, kHaveLogoOffset) != 0; }
bool AddressIsPrinted() { return gGlobals.Byte(4, kPrintAddressOffset) != 0; }
