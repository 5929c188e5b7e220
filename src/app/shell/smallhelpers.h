// Small operations of the shell that other parts call: the names of the colour commands,
// files made from the built-in resources (a temporary copy, the sample company's
// document), the edition's moniker, and two looks at the running processes.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CFileSpec;
class CXDataFile;

// The colour commands 6902 to 6908 of the Colour menu.
inline constexpr int32_t kFirstColourCommand = 6902;
// The platform's answer when no process is found.
inline constexpr OSErr procNotFound = -600;
// The platform's answer for a resource the program lacks.
inline constexpr OSErr resNotFound = -192;

// A running process: here the low half holds its process id.
struct ProcessSerialNumber {
  uint32_t highLongOfPSN = 0;
  uint32_t lowLongOfPSN = 0;
};

// Names the colour commands after colours 1 to 7 of the table (the document's names or the
// defaults; -1: the defaults); nothing without a user interface.
void SetColourMenuColourNames(int16_t table);
// A new temporary file holding the resource, open at its start ('QIFs': a text file of type
// 'QIF ' named .qif; other types '????'); null when the resource or the file cannot be had.
// The caller closes and disposes of it.
CXDataFile* CopyResourceToTempFile(OSType type, int16_t id);
// Writes the sample company's document at the destination, replacing a file there whole;
// noErr, or the error with nothing changed (resNotFound without the resource).
OSErr MakeDovaWidgetsFile(CFileSpec* destination);
// The edition's moniker.
const char* ProdMoniker();

// The file manager comes forward by itself when a file is revealed through the session
// bus's org.freedesktop.FileManager1; without that service there is only a beep.
void MyBringFinderToFront();
// The first of this user's processes, in process-id order, whose name matches the pattern
// (letter case ignored, a trailing '@' matching any rest); procNotFound when none does.
OSErr MyFindProcessByName(ConstStringPtr pattern, ProcessSerialNumber* process);
