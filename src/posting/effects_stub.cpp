// Placeholders for the stock, job and name effects until they are built: they refuse
// nothing and change nothing.
#include "posting/postingcontext.h"

namespace posting {

std::string CheckStockEffects(PostingContext&) { return {}; }
std::string CheckJobEffects(PostingContext&) { return {}; }
std::string CheckNameEffects(PostingContext&) { return {}; }
void PostStockEffects(PostingContext&, CDetail&) {}
void PostJobEffects(PostingContext&, CDetail&) {}
void PostNameEffects(PostingContext&) {}

}  // namespace posting
