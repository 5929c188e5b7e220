// Job costing's product for lines charged to a job without one of their own, also used by
// transaction entry for its tax product.
#pragma once

#include "platform/mactypes.h"

namespace posting {

class PostingContext;

// The code of the product a line without a product is charged to a job as.
inline constexpr const char* kJobMiscCode = "JOB_MISC";

// Makes sure a product with the code (null: JOB_MISC) exists and is not stocked, and gives
// it the sales or cost-of-goods account (either may be null) when it has none. Writes
// nothing when nothing changes. Inside a posting batch, pass its context: a product the
// batch holds is changed there, to be written with the batch.
void EnsureJobMiscExists(ConstStringPtr salesAccount, ConstStringPtr cogsAccount, ConstStringPtr code,
                         PostingContext* ctx = nullptr);

// Whether a job's entries made by sales that are not job invoices stay unprocessed.
bool KeepBillableEntries();

}  // namespace posting
