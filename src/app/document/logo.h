// The company logo, kept in the document's shared settings blobs under id 150: PDF data as
// ".PDF", raster image data (PNG, JPEG) as "GRAF". Reports and forms load it from here;
// the logo window stores it. The two switches that go with it, print the logo and print
// the address, live in the document globals.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

inline constexpr int16_t kLogoBlobId = 150;
inline constexpr OSType kLogoPDFType = MakeFourCC(".PDF");
inline constexpr OSType kLogoRasterType = MakeFourCC("GRAF");
// Never written: nothing here reads it back.
inline constexpr OSType kLogoPictType = MakeFourCC("PICT");
inline constexpr OSType kLogoStaleType = MakeFourCC(".EMF");
// A logo must be smaller than this.
inline constexpr int32_t kLogoTooBig = 799901;

// A copy of the document's logo, which the caller disposes, and its blob type in kind;
// null (kind 0) when the document has none.
Handle LoadLogo(OSType* kind);

// The logo (null: none) stored in one operation: every earlier logo blob deleted, the data
// copied under its type (".PDF" or "GRAF"), and the two switches set in the journalled
// globals. False, nothing changed, for another type, for data of kLogoTooBig bytes or
// more, or without a document.
bool StoreLogo(Handle data, OSType type, bool haveLogo, bool printAddress);

// The switches as stored.
bool LogoIsPrinted();
bool AddressIsPrinted();
