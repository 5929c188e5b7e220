// The record domains of foreach: the records of a selection of one table, read one by one
// into a record object whose fields the loop body names as variable.field. Records exist
// only while a document is open.
#include "model/docglobals.h"
#include "parser/compiler/loops.h"
#include "parser/parser.h"

namespace {

constexpr int16_t kErrNoDocument = 20;
constexpr int16_t kErrTypeConversion = 17;

}  // namespace

CLoopControl* MakeSelectionLoop(CParser* parser, tToken, tValue* selection) {
  if (gDocGlobals == nullptr) {
    parser->Error(kErrNoDocument);
    return nullptr;
  }
  // Only a selection of the loop's own table can be walked; no value made so far holds one.
  (void)selection;
  parser->Error(kErrTypeConversion);
  return nullptr;
}
