// The font registry of documents and devices, and the substitution of one platform's font
// families for the other's.
#include "render/fontregistry.h"

#include "foundation/bytes/bloblist.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"

namespace {

constexpr OSType kFontListType = MakeFourCC("STR#");
constexpr int16_t kFontListId = 128;
// GetFontIndex returns an int16_t, so item 32768 would come out as a negative index, which
// FontName takes for the default font.
constexpr int32_t kMostFonts = 32767;  // what an index and a stored string list hold

// One name and the uses counted for it.
class CFontName : public CObject {
 public:
  Str255 name;
  int32_t usage;
};

// Each row: the macOS family and its pattern, the Windows family and its pattern; "@" at the
// end of a pattern matches any rest.
struct Substitution {
  const char* macName;
  const char* macPattern;
  const char* windowsName;
  const char* windowsPattern;
};
// SubstituteFont takes the first row that matches, so the order decides: "Lucida Grande" becomes
// "Lucida Sans" because that row comes before the Unicode one.
constexpr Substitution kSubstitutions[] = {
    {"Helvetica", "Helvetica@", "Arial", "Arial@"},
    {"Times", "Times@", "Times New Roman", "Times@"},
    {"Courier", "Courier@", "Courier New", "Courier@"},
    {"Palatino", "Palatino@", "Palatino Linotype", "Palatino@"},
    {"Lucida Grande", "Lucida Grande@", "Lucida Sans", "Lucida Sans@"},
    {"Lucida Grande", "Lucida Grande@", "Lucida Sans Unicode", "Lucida Sans Unicode@"},
    {"Monaco", "Monaco@", "Lucida Console", "Lucida Console@"},
    {"Georgia", "Georgia@", "Georgia", "Georgia"},
};

bool IsSystemFont(ConstStringPtr name) { return name[0] > 0 && FindSystemFont(PToStd(name)) >= 0; }

}  // namespace

void CFontRegistry::IFontRegistry() {
  IList();
  changed = false;
}

void CFontRegistry::Dispose() {
  DisposeItems();
  CXList::Dispose();
}

// Doesn't look for the name first, so duplicates are possible here; GetFontIndex is the way in
// that avoids them.
void CFontRegistry::AddString(ConstStringPtr name) {
  auto* item = new CFontName;
  CopyPString(name, item->name);
  item->usage = 0;
  Append(item);
}

void CFontRegistry::GetString(int32_t n, StringPtr name) const {
  auto* item = static_cast<CFontName*>(NthItem(n));
  if (item)
    CopyPString(item->name, name);
  else
    name[0] = 0;
}

int32_t CFontRegistry::UsageCount(int32_t n) const {
  auto* item = static_cast<CFontName*>(NthItem(n));
  return item ? item->usage : 0;
}

OSErr CFontRegistry::ReadFontList(CBlobList* blobs) {
  // The old names go even when blobs is null, which leaves the registry empty.
  DisposeItems();
  if (blobs) BlobStringListToStringList(blobs->GetObject(kFontListType, kFontListId), this);
  changed = false;
  return noErr;
}

OSErr CFontRegistry::ReadFontList(CDataFile* file) {
  auto* document = dynamic_cast<CXDataFile*>(file);
  // Any other kind of file keeps the present names, and the answer is still noErr.
  if (!document || !document->IsBlobFile()) return noErr;
  DisposeItems();
  BlobStringListToStringList(document->GetObject(kFontListType, kFontListId), this);
  changed = false;
  return noErr;
}

OSErr CFontRegistry::WriteFontList(CDataFile* file) {
  auto* document = dynamic_cast<CXDataFile*>(file);
  if (!document || !document->IsBlobFile()) return -1;
  Handle list = nullptr;
  StringListToBlobStringList(this, &list);
  if (!list) return memFullErr;
  document->PutObject(kFontListType, kFontListId, list);
  return noErr;
}

int16_t CFontRegistry::GetFontIndex(ConstStringPtr name) {
  // Searched from the end, so of two equal names the later one gives its index.
  for (int32_t n = Count(); n >= 1; --n)
    if (MatchPStrings(static_cast<CFontName*>(NthItem(n))->name, name) == 0) return int16_t(n);
  if (Count() >= kMostFonts) {
    ConsoleOutput("[ERROR] font list full: %s drawn in the default font", PToStd(name).c_str());
    // Index 0 makes FontName answer the default font.
    return 0;
  }
  AddString(name);
  return int16_t(Count());
}

// Tries the stored name, then the family of a face so named, and last the substitution table. An
// index past the end gives an empty name, which falls through these steps to "Helvetica".
void CFontRegistry::FontName(int16_t index, StringPtr name) {
  char defaultName[256];
  GetDefaultFont(defaultName);
  if (index <= 0) return CopyCtoPstr(defaultName, name, 255);
  GetString(index, name);
  if (IsSystemFont(name)) return;
  // A face's full or PostScript name, or another letter case, leads to its family.
  if (std::string family = SystemFamilyForName(PToStd(name)); !family.empty())
    StdToP(family, name);
  if (IsSystemFont(name)) return;
  // The name is treated as a Windows one: a missing "Arial Narrow" matches "Arial@" and becomes
  // "Helvetica". This result isn't looked up again, so Index2FontNum can still answer -1.
  SubstituteFont(name, 1);
  if (name[0] == 0) CopyCtoPstr(defaultName, name, 255);
}

std::string CFontRegistry::FontName(int16_t index) {
  Str255 name;
  FontName(index, name);
  return PToStd(name);
}

int32_t CFontRegistry::Index2FontNum(int16_t index) {
  return FindSystemFont(FontName(index));
}

int16_t CFontRegistry::FontNum2Index(int32_t position) {
  const std::vector<SystemFontName>& fonts = SystemFontNames();
  Str255 name;
  // The sign is tested before the cast to size_t, which would turn -1 into a huge position.
  StdToP(position >= 0 && size_t(position) < fonts.size() ? fonts[size_t(position)].name
                                                          : "Helvetica",
         name);
  return GetFontIndex(name);
}

void CFontRegistry::ClearUsageCount() {
  for (int32_t n = 1; n <= Count(); ++n) static_cast<CFontName*>(NthItem(n))->usage = 0;
}

int32_t CFontRegistry::IncrementUsage(int16_t index) {
  // With three names, index 5 counts for name 1. In an empty list index 1 is also past the end,
  // and "Arial" is added below so that there is an item to count.
  if (index > Count()) index = 1;
  if (index >= 1) {
    if (Count() == 0) {
      Str255 arial;
      StdToP("Arial", arial);
      AddString(arial);
    }
    ++static_cast<CFontName*>(NthItem(index))->usage;
  }
  // An index of 0 or less counts nothing but still gets the default font's position.
  return Index2FontNum(index);
}

// Call ClearUsageCount and then IncrementUsage for each font in use before this, since an added
// name starts at 0 and would be dropped. Of three names with the second unused, the third becomes
// index 2, so indexes held elsewhere must be renewed.
void CFontRegistry::RemoveUnused() {
  // Going backwards, a removal moves only items already visited.
  for (int32_t n = Count(); n >= 1; --n) {
    auto* item = static_cast<CFontName*>(NthItem(n));
    if (item->usage != 0) continue;
    Remove(item);
    item->Dispose();
  }
}

// Overwrites the name in place, so the buffer must have room for a full Str255. A name that
// matches no row is replaced too.
void CFontRegistry::SubstituteFont(StringPtr name, int16_t platform) {
  for (const Substitution& row : kSubstitutions) {
    const char* pattern = platform ? row.windowsPattern : row.macPattern;
    if (CompPCStrings(name, pattern) == 0)
      return CopyCtoPstr(platform ? row.macName : row.windowsName, name, 255);
  }
  CopyCtoPstr(platform ? "Helvetica" : "Arial", name, 255);
}

// The initialiser runs once, on the first call; later calls share the same object, so no caller
// may dispose of it.
CFontRegistry* GlobalFontRegistry() {
  static CFontRegistry* registry = [] {
    auto* made = new CFontRegistry;
    made->IFontRegistry();
    return made;
  }();
  return registry;
}
