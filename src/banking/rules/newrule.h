// New Rule from a statement line: a rule prepared from the line's texts and the way its
// group is split or allocated, opened in the rule window for the user to finish.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CSplit;
class CStatementLine;

// The more telling of two texts for a rule to match: the one whose non-blank characters are
// letters the most (the C library's letter class); a text without one loses, b wins ties.
const std::string& BestKeyValue(const std::string& a, const std::string& b);

// Fills the cleared rule from the line at `current` of the grid's lines: the match text
// (`selected`, the text selected in the cell editor left of column 6, else the better of
// the line's memo and payee) as a contained text; for an allocated line its name's invoices,
// else the first line of its group's account and share of the amount and the second line's
// account. False, the rule untouched, when there is no such line.
bool MakeRuleFromLine(const std::vector<CStatementLine*>& lines, size_t current, const std::string& selected,
                      CSplit* rule);

// The import window's New Rule: with the privilege "Auto Allocations", the rule window opens
// modally on a new rule prepared from the line. True when a rule was saved.
bool NewRuleFromLine(const std::vector<CStatementLine*>& lines, size_t current, const std::string& selected);
