// The root name table of formulas over records (searches, sorts, finds and list rows):
// the built-in functions and constants, made once for the program and chained under each
// formula's own table of field names.
#pragma once

class CNameTable;

// Made on first use; never disposed.
CNameTable* FormulaRoot();
