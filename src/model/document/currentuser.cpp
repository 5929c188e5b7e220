// The logged-in user's initials through the shell's login hooks.
#include "model/document/currentuser.h"

#include "foundation/text/textencoding.h"

CurrentUserHooks gCurrentUserHooks;

namespace {
constexpr uint8_t kInitialsLength = 3;  // EnteredBy, PostedBy and the approvals hold 4 bytes
}  // namespace

void CurrentUserInitials(StringPtr initials) {
  initials[0] = 0;
  if (gCurrentUserHooks.initials == nullptr) return;
  Str255 given = {0};
  gCurrentUserHooks.initials(given);
  if (given[0] > kInitialsLength) {
    given[0] = kInitialsLength;
    UTF8TruncatePartialPstr(given);
  }
  for (int i = 0; i <= given[0]; ++i) initials[i] = given[i];
}
