// AssociativeList: ordered name/value pairs, the attributes of an imported element and
// the named parameters of a command text. Names may repeat; a look-up takes the first
// match, ignoring ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mactypes.h"

class AssociativeList {
 public:
  void AddValue(std::string_view name, std::string_view value);
  // The value of the first pair whose name matches ignoring case; empty when none.
  std::string GetValue(std::string_view name) const;
  // As GetValue, cut to fit: a P-string of at most 255 bytes, or a text of at most 255
  // bytes and its terminator.
  void GetValue(std::string_view name, StringPtr out) const;
  void GetValue(std::string_view name, char (&out)[256]) const;
  bool HasValue(std::string_view name) const;

  size_t Count() const { return pairs_.size(); }
  const std::pair<std::string, std::string>& At(size_t index) const { return pairs_.at(index); }
  void Clear() { pairs_.clear(); }

 private:
  const std::string* Find(std::string_view name) const;

  std::vector<std::pair<std::string, std::string>> pairs_;
};
