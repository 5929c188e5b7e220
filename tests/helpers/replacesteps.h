// The names the crash helpers give the steps of a file's replacement on their command
// lines ("beforerename:1").
#pragma once

#include "foundation/files/xdatafile.h"

namespace qs_test {

inline const char* ReplaceStepName(ReplaceStep step) {
  switch (step) {
    case ReplaceStep::kChunkWritten:
      return "chunk";
    case ReplaceStep::kBeforeFlush:
      return "beforeflush";
    case ReplaceStep::kAfterFlush:
      return "afterflush";
    case ReplaceStep::kBeforeRename:
      return "beforerename";
    case ReplaceStep::kAfterRename:
      return "afterrename";
  }
  return "";
}

}  // namespace qs_test
