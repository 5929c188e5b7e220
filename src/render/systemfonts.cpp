// The fonts of this computer as fontconfig lists them, gathered once: the families the
// canvas draws with, and every name an installed face goes by (family, full name, PostScript
// name) leading to its family, so that a document naming a face by one of its other names
// finds the family.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/views/canvas.h"
#include "render/fontregistry.h"

namespace {

std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

struct SystemFonts {
  std::vector<SystemFontName> families;
  std::unordered_map<std::string, int32_t> positionOfFamily;  // by folded family
  std::unordered_map<std::string, std::string> familyOfName;  // by folded face name
};

// Every value of a string property of the face.
std::vector<std::string> Strings(FcPattern* face, const char* property) {
  std::vector<std::string> values;
  FcChar8* value = nullptr;
  for (int n = 0; FcPatternGetString(face, property, n, &value) == FcResultMatch; ++n)
    values.emplace_back(reinterpret_cast<const char*>(value));
  return values;
}

SystemFonts* Gather() {
  auto* fonts = new SystemFonts;
  if (!FcInit()) return fonts;
  FcPattern* any = FcPatternCreate();
  FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, nullptr);
  FcFontSet* faces = FcFontList(nullptr, any, properties);
  std::unordered_map<std::string, std::string> families;  // folded: as first met
  if (faces) {
    for (int i = 0; i < faces->nfont; ++i) {
      std::vector<std::string> names = Strings(faces->fonts[i], FC_FAMILY);
      if (names.empty() || names.front().empty()) continue;
      const std::string& family = families.try_emplace(Folded(names.front()), names.front())
                                      .first->second;
      for (const char* property : {FC_FULLNAME, FC_POSTSCRIPT_NAME})
        for (std::string& name : Strings(faces->fonts[i], property)) names.push_back(name);
      for (const std::string& name : names)
        if (!name.empty()) fonts->familyOfName.try_emplace(Folded(name), family);
    }
    FcFontSetDestroy(faces);
  }
  FcObjectSetDestroy(properties);
  FcPatternDestroy(any);
  for (const auto& [folded, family] : families) fonts->families.push_back({family, family});
  std::sort(fonts->families.begin(), fonts->families.end(),
            [](const SystemFontName& a, const SystemFontName& b) {
              return Folded(a.name) < Folded(b.name);
            });
  for (size_t n = 0; n < fonts->families.size(); ++n)
    fonts->positionOfFamily.emplace(Folded(fonts->families[n].name), int32_t(n));
  return fonts;
}

const SystemFonts& Fonts() {
  static const SystemFonts* fonts = Gather();  // for the life of the process
  return *fonts;
}

std::string gReportFontName;  // empty: the system family
int16_t gReportFontSize = 10;

}  // namespace

void InstantiateSystemFontNamesList() { Fonts(); }

const std::vector<SystemFontName>& SystemFontNames() { return Fonts().families; }

int32_t FindSystemFont(const std::string& name) {
  const auto& positions = Fonts().positionOfFamily;
  auto found = positions.find(Folded(name));
  return found == positions.end() ? -1 : found->second;
}

std::string SystemFamilyForName(const std::string& name) {
  const auto& families = Fonts().familyOfName;
  auto found = families.find(Folded(name));
  return found == families.end() ? std::string() : found->second;
}

void GetDefaultFont(char* name) {
  const std::string& font = gReportFontName.empty() ? std::string(gSystemFontName) : gReportFontName;
  size_t length = std::min<size_t>(font.size(), 255);
  std::memcpy(name, font.data(), length);
  name[length] = 0;
}

int16_t GetDefaultFontSize() { return gReportFontSize; }

void SetDefaultReportFont(const std::string& name, int16_t size) {
  gReportFontName = name;
  gReportFontSize = size > 0 ? size : 10;
}
