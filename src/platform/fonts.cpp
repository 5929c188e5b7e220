// The installed fonts through fontconfig's current configuration (the user's, or the one
// FONTCONFIG_FILE names), read afresh on every call so that a font installed meanwhile shows.
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace platform {

namespace {

std::string PatternString(FcPattern* pattern, const char* object, int n) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// A face's full name: the first English one that differs from its PostScript name (some
// formats list the PostScript name among the full names), else the first, else family and
// style.
std::string DisplayName(FcPattern* pattern, const std::string& postScriptName) {
  std::string first;
  for (int n = 0;; ++n) {
    std::string name = PatternString(pattern, FC_FULLNAME, n);
    if (name.empty()) break;
    std::string language = PatternString(pattern, FC_FULLNAMELANG, n);
    if (first.empty()) first = name;
    if (name != postScriptName && (language.empty() || language.rfind("en", 0) == 0))
      return name;
  }
  if (!first.empty()) return first;
  std::string family = PatternString(pattern, FC_FAMILY, 0);
  std::string style = PatternString(pattern, FC_STYLE, 0);
  return style.empty() || family.empty() ? family : family + " " + style;
}

std::string FoldCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

std::vector<InstalledFont> InstalledFonts() {
  std::vector<InstalledFont> fonts;
  if (!FcInit()) return fonts;
  FcPattern* any = FcPatternCreate();
  FcObjectSet* wanted = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FULLNAMELANG,
                                         FC_FAMILY, FC_STYLE, nullptr);
  FcFontSet* set = any && wanted ? FcFontList(nullptr, any, wanted) : nullptr;
  // Keyed by the PostScript name, so a face listed once per file format is kept once.
  std::map<std::string, std::string> byName;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* pattern = set->fonts[i];
    std::string postScriptName = PatternString(pattern, FC_POSTSCRIPT_NAME, 0);
    std::string displayName = DisplayName(pattern, postScriptName);
    if (postScriptName.empty()) postScriptName = displayName;
    if (postScriptName.empty()) continue;
    auto [at, added] = byName.emplace(postScriptName, displayName);
    // The same face in two files may be described a little differently: keep the least.
    if (!added && displayName < at->second) at->second = displayName;
  }
  if (set) FcFontSetDestroy(set);
  if (wanted) FcObjectSetDestroy(wanted);
  if (any) FcPatternDestroy(any);
  for (auto& [postScriptName, displayName] : byName) fonts.push_back({postScriptName, displayName});
  std::stable_sort(fonts.begin(), fonts.end(), [](const InstalledFont& a, const InstalledFont& b) {
    return FoldCase(a.postScriptName) < FoldCase(b.postScriptName);
  });
  return fonts;
}

}  // namespace platform
