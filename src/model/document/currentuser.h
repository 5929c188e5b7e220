// Who is working on the open document, as the data model needs it: the initials that
// EnteredBy, PostedBy and approvals carry. The login state belongs to the application
// shell, which fills the hooks when a user logs in; with none installed nobody is logged
// in and the initials are empty.
#pragma once

#include "platform/mactypes.h"

struct CurrentUserHooks {
  // The logged-in user's initials; empty when nobody is logged in.
  void (*initials)(StringPtr out) = nullptr;
};
extern CurrentUserHooks gCurrentUserHooks;

// The logged-in user's initials as an initials field holds them: at most 3 bytes, never
// cut inside a character; empty when nobody is logged in.
void CurrentUserInitials(StringPtr initials);
