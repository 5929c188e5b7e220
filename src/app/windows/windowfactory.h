// Makes a record form or a list pane from its class number: list windows, enquiries and
// drill-down know only the number. The classes belong to the subsystems that build them,
// which register a maker for their number here. A number that names no class, or whose
// class has no maker yet, makes nothing: it is logged and the caller checks for null.
#pragma once

#include <cstdint>
#include <functional>

class CObject;

// A new, not yet initialised object of one class (zero-filled, as every CObject).
using tClassMaker = std::function<CObject*()>;

// Whether the number names a class (a record form or a list pane).
bool KnownClassNumber(int16_t number);
// Whether the number names a record form (the rest are list panes).
bool FormClassNumber(int16_t number);

// False, logged, for a number that names no class.
bool RegisterClassMaker(int16_t number, tClassMaker maker);
// Forgets every maker (tests).
void ClearClassMakers();

// The new object of that class, which the caller initialises and later disposes; null
// (logged) for a number without a class or without a maker.
CObject* new_by_enum(int16_t number);
// Whether a maker is registered for the number (nothing is logged).
bool HasClassMaker(int16_t number);

// Dialogs made by their form number, for a window of a lower subsystem that opens one of a
// higher (a list's Get Info): the subsystem that builds the dialog registers its maker.
void RegisterFormMaker(int16_t formNumber, tClassMaker maker);
// The new, not yet initialised form of that number; null (logged) when none is registered.
CObject* new_by_form(int16_t formNumber);
