// The head office of a branch code, looked up in the open document's names.
#include "receivables/headoffice.h"

#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"

bool GetHeadOffice(StringPtr code, int16_t typeField) {
  if (code[0] < 2) return false;
  const int16_t dot = Position(code, '.', 1);
  if (dot <= 0 || dot >= code[0]) return false;  // no branch: no dot, or the code ends in it
  Str255 office;
  CopyPString(code, office);
  office[0] = uint8_t(dot);
  int16_t type = 0;
  if (!Records().ReadName(office, [&](CName& name) { type = name.GetShort(typeField); }) || type != 2) return false;
  CopyPString(office, code);
  return true;
}
