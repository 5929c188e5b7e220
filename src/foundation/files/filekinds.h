// The file kinds the program knows: each kind's four-character type, description, name
// extensions and flags, the look-ups between types and extensions, and the helpers that
// find, add, replace and remove the extension of a name. Pure text work; nothing here
// touches the disk.
//
// The extension of a name is the text after its last '.', provided at most 10 bytes follow
// that dot, the dot does not begin the name, and no blank, '/' or '\' follows it. A name
// ending in a dot has an empty extension. A known extension is one FindOSType finds.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// Flags of a file kind.
enum : uint16_t {
  kFileKindMultiple = 1,  // several may be chosen at once; accepted by an extension look-up
  kFileKindOpenOne = 8,   // of the files chosen at once only one of this kind is opened
};

// The type of an extension (ASCII case ignored; an empty text is row 8's), or 0.
OSType FindOSType(const char* extension);
// The extension of a type, "" when the table lacks the type.
const char* FindTypeExtension(OSType type);
// The flags of a type, 0 when the table lacks it.
uint16_t FindTypeFlags(OSType type);
// The row of a type, or -1. Any out-pointer may be null; the short extension is given only
// when it differs from the extension (else null). A type in several rows answers its first.
int16_t FindTypeFilter(OSType type, const char** description, const char** extension,
                       const char** shortExtension);

// Gives a NUL-terminated name the extension of a type, adding or replacing it; true when the
// name changed, and then *extensionOut (when not null) is that extension. The buffer must
// hold 11 bytes more than the name and its NUL (a dot and the longest extension).
bool EnforceExtension(char* name, OSType type, const char** extensionOut);
// Cuts a known extension and its dot off a P-string name.
void RemoveExtension(StringPtr name);
// Offsets in a NUL-terminated path of the name (after the last '/' or '\', else 0) and of
// the extension's first byte (0 when there is none). Either pointer may be null.
void GetFileAndExtensionOffset(const char* path, int16_t* nameOffset, int16_t* extensionOffset);
// True when the NUL-terminated texts are equal ignoring ASCII case (null reads as empty).
bool strcmp_nocase(const char* a, const char* b);

// A title from a UTF-8 P-string file name: the name in the system encoding ("report" when
// it cannot be converted) without its known extension. out may be name.
void CopyTextFromFileName(ConstStringPtr name, StringPtr out);
// The leaf of a colon-separated path without a known extension of at most 5 bytes after the
// leaf's first '.'. leaf may be path.
void ExtractLeafNameNoExtension(ConstStringPtr path, StringPtr leaf);
