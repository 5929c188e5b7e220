// The functions the script host gives the scripting language, as rows of two registries:
// the host functions, reached only from compiled scripts (gScriptIntrinsics), and the
// built-ins of the root table, reached from every expression. A row that needs a user
// interface is registered, in command-line mode, as a function that raises a run-time
// error; InstallMenuCommand as one that does nothing, so that a script setting up its
// commands still loads.
//
// A new function is one row of its table in intrinsics.cpp: name, implementation, flags
// (kIntrinsicVolatile, kIntrinsicUnsafe, kIntrinsicNeedsUI of parser/intrinsics/registry.h).
#pragma once

#include <span>

#include "parser/intrinsics/registry.h"

class CNameTable;

// The rows, in registration order.
std::span<const tIntrinsic> ScriptHostFunctions();
std::span<const tIntrinsic> ScriptHostBuiltIns();

// Fills the host-function table of compiled scripts.
void InsertQSScriptIntrinsics(CNameTable* table);
// Registers host-function rows: in command-line mode a row that needs a user interface
// raises a run-time error, and InstallMenuCommand does nothing.
void InsertHostFunctionRows(CNameTable* table, std::span<const tIntrinsic> rows);
// Registers the built-ins in the root table, and in every root InsertIntrinsics makes
// from now on (the formulas over records), their flags known to the folding test.
void InsertScriptHostBuiltIns(CNameTable* root);

// The script host's functions registered in the application's tables as soon as MakeParser
// has made them (at once when it has: whether there are windows is known by then), and the
// log command's opener.
void InstallScriptHostFunctions();
