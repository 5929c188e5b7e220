// Regular expressions on Boost.Regex: its matcher keeps its backtracking state on the
// heap and gives up past a complexity bound, so a hostile pattern ends in an error
// rather than a stack overflow or a hang. Scripts and lists apply the same few
// patterns over and over, so compiled patterns are kept in a small shared cache.
#include "foundation/text/regex.h"

#include <boost/regex.hpp>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

using CompiledRegex = std::shared_ptr<const boost::regex>;

// Least-recently-used cache of compiled patterns. Entries are shared, so one evicted
// while another thread is matching with it stays alive until that match ends.
class RegexCache {
 public:
  CompiledRegex Get(const std::string& pattern) {
    {
      std::lock_guard lock(mutex_);
      if (auto found = index_.find(pattern); found != index_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
      }
    }
    // Compile outside the lock; a pattern compiled twice by a race costs only time.
    auto compiled = std::make_shared<const boost::regex>(pattern, boost::regex::ECMAScript);
    std::lock_guard lock(mutex_);
    if (index_.find(pattern) == index_.end()) {
      order_.emplace_front(pattern, compiled);
      index_.emplace(pattern, order_.begin());
      if (order_.size() > kCapacity) {
        index_.erase(order_.back().first);
        order_.pop_back();
      }
    }
    return compiled;
  }

 private:
  static constexpr size_t kCapacity = 32;
  using Entry = std::pair<std::string, CompiledRegex>;
  std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

CompiledRegex Compile(const std::string& pattern) {
  static RegexCache cache;
  return cache.Get(pattern);
}

// Runs one regex operation, turning Boost's errors (bad pattern, complexity or memory
// bound exceeded) into our one error type.
template <class Operation>
auto Guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::runtime_error& error) {  // boost::regex_error among them
    throw RegexError(error.what());
  }
}

}  // namespace

bool Regex_Match(const std::string& text, const std::string& pattern) {
  return Guarded([&] { return boost::regex_match(text, *Compile(pattern)); });
}

int32_t Regex_Search(const std::string& text, const std::string& pattern) {
  return Guarded([&] {
    boost::smatch match;
    if (!boost::regex_search(text, match, *Compile(pattern))) return int32_t(-1);
    return int32_t(match.position());
  });
}

std::string Regex_Replace(const std::string& text, const std::string& pattern,
                          const std::string& replacement) {
  return Guarded([&] {
    return boost::regex_replace(text, *Compile(pattern), replacement, boost::format_default);
  });
}
