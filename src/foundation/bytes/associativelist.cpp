// Ordered name/value pairs looked up by name, ignoring case.
#include "foundation/bytes/associativelist.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends pairs without looking for an existing name and answers look-ups by scanning from the
// front, so an earlier pair hides a later one of the same name. Only A to Z are folded; other
// bytes must match exactly. The getters and HasValue share Find, whose pointer leads into the
// stored pairs and may dangle once a pair is added.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

void AssociativeList::AddValue(std::string_view name, std::string_view value) {
  pairs_.emplace_back(std::string(name), std::string(value));
}

const std::string* AssociativeList::Find(std::string_view name) const {
  for (const auto& pair : pairs_)
    if (SameIgnoringCase(pair.first, name)) return &pair.second;
  return nullptr;
}

std::string AssociativeList::GetValue(std::string_view name) const {
  const std::string* value = Find(name);
  return value ? *value : std::string();
}

void AssociativeList::GetValue(std::string_view name, StringPtr out) const {
  const std::string* value = Find(name);
  // A missing name and an empty value both give length 0. A 300-byte value is cut to 255.
  size_t length = value ? std::min<size_t>(value->size(), 255) : 0;
  if (length) std::memcpy(out + 1, value->data(), length);
  out[0] = uint8_t(length);
}

void AssociativeList::GetValue(std::string_view name, char (&out)[256]) const {
  const std::string* value = Find(name);
  size_t length = value ? std::min<size_t>(value->size(), 255) : 0;
  if (length) std::memcpy(out, value->data(), length);
  out[length] = 0;
}

bool AssociativeList::HasValue(std::string_view name) const {
  return Find(name) != nullptr;
}
