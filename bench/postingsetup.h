// The schema, the session's and the posting engine's hooks, installed once per bench process.
#pragma once

#include "app/document/sessionstate.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

inline void InstallPostingOnce() {
  static const bool installed = [] {
    ischema(gSchema8);
    InstallSessionHooks();
    InstallPostingHooks();
    return true;
  }();
  (void)installed;
}
