// The start-up wiring of the expression language: installs the hooks through which the
// query built-ins and script loops reach formula search and record fields, which live in
// modules above them, and through which selections write rows of text.
#pragma once

// Sets every hook; idempotent, called as the library starts and whenever the root names
// are made.
void InstallExpressionHooks();
