// What the script host's own files share: running handlers with native arguments, names
// cut as the host cuts them, and the deferred disposal of entries removed mid-run.
#pragma once

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "scripthost/helperscript.h"

class CHandler;

namespace scripthost {

// Whether a handler runs now (an entry removed meanwhile is only set aside).
bool Running();
// The arguments of a variadic call, held in place: a dispatch allocates nothing for them.
struct CollectedArguments {
  const Value* at[kMaxInvokeArguments] = {};
  size_t count = 0;
  operator Arguments() const { return {at, count}; }
};
CollectedArguments CollectArguments(int count, va_list list);
// The host functions' parent is the current global table before any lookup or call.
void SetIntrinsicsParent();
CHandler* HandlerNamed(CNativeScript* script, ConstStringPtr name);
// The handler run with the arguments converted; the result preset to the number 1.
tValue RunWithArguments(CHandler* handler, CNameTable* table, Arguments arguments);
void CutName(ConstStringPtr name, int limit, StringPtr out);
void WithdrawPublished(CNativeScript* script);
void DisposeIdentifiers(CNameTable* table);

}  // namespace scripthost
