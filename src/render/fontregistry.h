// CFontRegistry: the font names of one document or device, referred to by a small index so
// that a document stores each name once (index 1 is the first name; 0 or less means the
// default report font). It turns indexes into names this computer has, substituting a
// similar family for one made on another platform, and counts uses so that a document can
// drop the names it no longer uses before it is saved. Stored as string list 'STR#' 128.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CBlobList;
class CDataFile;

class CFontRegistry : public CXList {
 public:
  void IFontRegistry();
  void Dispose() override;  // the names, then the list
  // Appends the name with a usage count of 0.
  virtual void AddString(ConstStringPtr name);

  int32_t Count() const { return GetNumItems(); }
  // The stored name of item n from 1; empty outside the list.
  void GetString(int32_t n, StringPtr name) const;
  int32_t UsageCount(int32_t n) const;  // 0 outside the list

  // A blob file's names replace the items (none when it holds no list); always 0.
  OSErr ReadFontList(CDataFile* file);
  OSErr ReadFontList(CBlobList* blobs);
  // -1 when the file is no blob file.
  OSErr WriteFontList(CDataFile* file);

  // The index of the last item equal to the name (letter case ignored), appended when none.
  int16_t GetFontIndex(ConstStringPtr name);
  // The family this computer should draw the index with.
  void FontName(int16_t index, StringPtr name);
  std::string FontName(int16_t index);
  // FontName's result as a position in the system font names; -1 when not there.
  int32_t Index2FontNum(int16_t index);
  // The index of the system font at the position ("Helvetica" for none), appended when
  // missing.
  int16_t FontNum2Index(int32_t position);

  void ClearUsageCount();
  // Counts a use of the index (an index past the end counts the first name) and answers the
  // system font position of the name used.
  int32_t IncrementUsage(int16_t index);
  void RemoveUnused();  // later indexes move down

  // The other platform's counterpart of the name: platform non-zero takes a Windows name to
  // its macOS family ("Helvetica" when none matches), 0 the reverse ("Arial").
  static void SubstituteFont(StringPtr name, int16_t platform);

  bool changed = false;  // cleared when the names are read from a blob list
};

// The process-wide registry of the user interface, made empty on first use.
CFontRegistry* GlobalFontRegistry();

// The fonts of this computer, one entry per family, ordered by name with letter case
// ignored. A family is what the canvas draws with, so its name is the font name; the
// display name is the name shown for it.
struct SystemFontName {
  std::string name;
  std::string displayName;
};
void InstantiateSystemFontNamesList();
const std::vector<SystemFontName>& SystemFontNames();
// The position of the family named (letter case ignored), -1 when none.
int32_t FindSystemFont(const std::string& name);
// The family of an installed face named by its family, full name or PostScript name;
// empty when no face has that name.
std::string SystemFamilyForName(const std::string& name);

// The report device's default font: the system family at 10 points until the report engine
// sets one.
void GetDefaultFont(char* name);  // at most 255 bytes and the terminator
int16_t GetDefaultFontSize();
void SetDefaultReportFont(const std::string& name, int16_t size);
