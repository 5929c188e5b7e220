// The record domains of foreach: the records of a selection of one table, read one by one
// into a record object whose fields the loop body names as variable.field. Records exist
// only while a document is open.
#include "parser/compiler/loops.h"
#include "parser/parser.h"

namespace {

constexpr int16_t kErrNoDocument = 20;

}  // namespace

CLoopControl* MakeSelectionLoop(CParser* parser, tToken, tValue*) {
  // No document can be open before the database's selections exist.
  parser->Error(kErrNoDocument);
  return nullptr;
}
