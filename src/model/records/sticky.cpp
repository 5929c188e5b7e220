// The Stickies record class.
#include "model/records/sticky.h"

#include "schema/schema.h"

CSticky::CSticky() : CRecord(kStickiesFile) {}

// Flags become 1 | 2 = 3, after the base class's own setup.
void CSticky::New() {
  CRecord::New();
  SetShort(kFlagsField, kFirstContext | kSecondContext);
}
