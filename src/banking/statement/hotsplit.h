// Apply Rule: the allocation rule that fits the statement grid's current line, found among
// the document's rules and applied to the line's group, with a coach tip saying which rule
// it was or that none fitted. The statement import window runs it for its Apply Rule
// command; the grid's ApplySplit does the dividing. A line an importer script adds while
// the statement loads has its rule applied before the grid has it.
#pragma once

#include <string>

class CList;
class CQIFList;
class CSplit;
class CStatementLine;

// The coach tips of Apply Rule.
inline constexpr const char* kAppliedRuleTip = "Applied rule for %s";
inline constexpr const char* kNoRuleTip = "No matching auto-allocation rule was found.";

// Finds the rule for the current line's texts, type and absolute amount with the bank
// account as the rules' Contra, applies it and shows the tip; whether a rule was applied.
bool ApplyHotSplit(CQIFList& grid, const std::string& bankAccount);

// The rule of a line an importer script adds while the statement loads, applied before the
// grid has the line: its invoices paid, its account set or its parts appended to the lines
// being loaded (the line among them).
void ApplyRuleWhileLoading(CSplit* rule, CStatementLine* line, CList* loading);
