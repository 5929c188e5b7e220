// The printf engine. One walk over the format serves both engines: the bounded form,
// which writes into a sized buffer by room rules or, given no buffer, measures the whole
// output, and the unbounded form, which writes everything. The C library formats the
// numbers one conversion at a time; the family adds P-strings and money amounts.
#include "foundation/text/printf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/core/fail.h"
#include "foundation/text/moneytext.h"

namespace {

// The room of a bounded call that has no limit; it stays the same however much is written.
constexpr int64_t kUnlimitedRoom = 10'000'000;

// Money conversions with '&' print nothing for amounts smaller than this.
constexpr double kTinyAmount = 0.00001;

// Floating text needs room above 25 bytes and is cut to its first 24.
constexpr int64_t kFloatRoom = 25;
constexpr size_t kFloatCut = 24;

// How a piece of text claims room in the bounded form.
enum class Fit : uint8_t {
  whole,       // room above minRoom, and the whole text with a byte left for the NUL
  floating,    // room above kFloatRoom; the first kFloatCut bytes
  cutText,     // the whole text when shorter than the room, else its first room - 1 bytes
  cutPString,  // its first min(length, room) bytes, counted the same
  oneByte,     // room of at least 1 byte
};

// What a conversion takes from the argument list.
enum class Arg : uint8_t {
  percent,
  character,
  int32,
  uint32,
  int64,
  uint64,
  real,
  text,
  pstring,
  money,
  moneyWithCode,
};

enum Engines : uint8_t { kBounded = 1, kUnbounded = 2, kBoth = kBounded | kUnbounded };

struct Conversion {
  const char* key;  // the characters after '%'
  uint8_t engines;  // the engines that accept it
  Arg arg;
  Fit fit;
  int8_t minRoom;
  bool skipTiny;        // no text for an amount below kTinyAmount
  const char* cFormat;  // handed to the C library, or null when the text is used as is
};

constexpr Conversion kConversions[] = {
    {"%", kBoth, Arg::percent, Fit::whole, 1, false, nullptr},
    {"c", kBoth, Arg::character, Fit::oneByte, 0, false, nullptr},
    {"d", kBoth, Arg::int32, Fit::whole, 20, false, "%d"},
    {"u", kBoth, Arg::uint32, Fit::whole, 20, false, "%u"},
    {"x", kBoth, Arg::uint32, Fit::whole, 20, false, "%x"},
    {"X", kUnbounded, Arg::uint32, Fit::whole, 20, false, "%X"},
    {"s", kBoth, Arg::text, Fit::cutText, 0, false, nullptr},
    {"#s", kBoth, Arg::pstring, Fit::cutPString, 0, false, nullptr},
    {"$", kBoth, Arg::money, Fit::whole, 0, false, nullptr},
    {"&", kBoth, Arg::money, Fit::whole, 0, true, nullptr},
    {"#$", kBoth, Arg::moneyWithCode, Fit::whole, 0, false, nullptr},
    {"#&", kBoth, Arg::moneyWithCode, Fit::whole, 0, true, nullptr},
    {"f", kBoth, Arg::real, Fit::floating, 0, false, "%f"},
    {"g", kBounded, Arg::real, Fit::floating, 0, false, "%g"},
};

// Pass-through specifications: what may begin one, what may sit inside one, and the
// letters that end one in each engine.
struct PassThroughGrammar {
  const char* starters;
  const char* endings;
};
constexpr PassThroughGrammar kBoundedPassThrough{"0123456789lLe", "fgedxXu"};
constexpr PassThroughGrammar kUnboundedPassThrough{"0123456789lL", "fdxXus"};
constexpr const char* kSpecInterior = "0123456789.-+ #lL";
constexpr size_t kMaxSpec = 32;

const Conversion* FindConversion(const char* at, uint8_t engine) {
  for (const Conversion& row : kConversions) {
    if (row.key[0] == at[0] && (row.key[1] == '\0' || row.key[1] == at[1]))
      return (row.engines & engine) ? &row : nullptr;
  }
  return nullptr;
}

bool IsOneOf(char c, const char* set) {
  return c != '\0' && std::strchr(set, c) != nullptr;
}

// A pass-through specification rebuilt for the C library: its length letters are dropped
// and "ll" is put back only for a 64-bit integer, so the C library reads exactly the
// argument the family took.
struct PassThrough {
  Conversion row;
  char cFormat[kMaxSpec + 4];  // "ll", the ending letter and the NUL
  size_t consumed = 0;         // characters of the format, '%' included
};

// Parses the specification at at (its '%'); false when it is malformed.
bool ParsePassThrough(const char* at, const PassThroughGrammar& grammar, PassThrough& spec) {
  size_t end = 1;
  while (!IsOneOf(at[end], grammar.endings)) {
    if (!IsOneOf(at[end], kSpecInterior) || end >= kMaxSpec) return false;
    ++end;
  }
  char ending = at[end];
  bool wide = std::string_view(at, end).find("ll") != std::string_view::npos;
  size_t n = 0;
  for (size_t i = 0; i < end; ++i) {
    if (at[i] != 'l' && at[i] != 'L') spec.cFormat[n++] = at[i];
  }
  bool integer = IsOneOf(ending, "dxXu");
  if (integer && wide) {
    spec.cFormat[n++] = 'l';
    spec.cFormat[n++] = 'l';
  }
  spec.cFormat[n++] = ending;
  spec.cFormat[n] = '\0';
  spec.consumed = end + 1;

  spec.row = {"", kBoth, Arg::real, Fit::floating, 0, false, spec.cFormat};
  if (ending == 's') {
    spec.row.arg = Arg::text;
    spec.row.fit = Fit::whole;
  } else if (integer) {
    spec.row.arg =
        ending == 'd' ? (wide ? Arg::int64 : Arg::int32) : (wide ? Arg::uint64 : Arg::uint32);
    spec.row.fit = Fit::whole;
    spec.row.minRoom = wide ? 40 : 20;
  }
  return true;
}

// One value formatted by the C library; a wide field spills from the inline buffer.
class CText {
 public:
  template <typename T>
  CText(const char* cFormat, T value) {
    int n = std::snprintf(inline_, sizeof inline_, cFormat, value);
    length_ = n > 0 ? size_t(n) : 0;
    if (length_ >= sizeof inline_) {
      spill_.resize(length_ + 1);
      std::snprintf(spill_.data(), spill_.size(), cFormat, value);
    }
  }
  const char* data() const { return length_ < sizeof inline_ ? inline_ : spill_.data(); }
  size_t size() const { return length_; }

 private:
  char inline_[64];
  std::string spill_;
  size_t length_;
};

// Where the text goes. The bounded form with a buffer writes by the room rules; with no
// buffer it only counts, each conversion at its full length; the unbounded form writes
// everything.
class Output {
 public:
  Output(char* buffer, uint32_t size, uint8_t engine)
      : buffer_(buffer), size_(size), bounded_(engine == kBounded) {}

  bool Stopped() const { return bounded_ && Room() <= 0; }

  void Put(const char* text, size_t length, Fit fit, int minRoom) {
    size_t take = length;
    size_t counted = length;
    if (bounded_) {
      int64_t room = Room();
      int64_t whole = int64_t(length);
      switch (fit) {
        case Fit::whole:
          take = room > minRoom && whole < room ? length : 0;
          break;
        case Fit::floating:
          take = room > kFloatRoom ? std::min(length, kFloatCut) : 0;
          break;
        case Fit::cutText:
          take = whole < room ? length : size_t(std::max<int64_t>(room - 1, 0));
          break;
        case Fit::cutPString:
          take = size_t(std::min(whole, room));
          counted = take;
          break;
        case Fit::oneByte:
          take = room >= 1 ? length : 0;
          break;
      }
    }
    if (buffer_) {
      // memmove: a P-string may be formatted into itself.
      std::memmove(buffer_ + written_, text, take);
      written_ += take;
    } else {
      written_ += bounded_ ? counted : take;
    }
  }

  int32_t Finish() {
    if (buffer_ && (!bounded_ || written_ < size_)) buffer_[written_] = '\0';
    return int32_t(std::min<size_t>(written_, INT32_MAX));
  }

 private:
  int64_t Room() const {
    return size_ == 0 || !buffer_ ? kUnlimitedRoom : int64_t(size_) - int64_t(written_);
  }

  char* buffer_;
  uint32_t size_;
  bool bounded_;
  size_t written_ = 0;  // bytes written or, with no buffer, counted
};

struct ArgList {
  explicit ArgList(va_list source) { va_copy(list, source); }
  ~ArgList() { va_end(list); }
  va_list list;
};

void Convert(const Conversion& row, ArgList& args, Output& out) {
  va_list& ap = args.list;
  auto putText = [&](const char* text, size_t length) {
    out.Put(text, length, row.fit, row.minRoom);
  };
  auto putC = [&](auto value) {
    CText text(row.cFormat, value);
    putText(text.data(), text.size());
  };
  switch (row.arg) {
    case Arg::percent:
      putText("%", 1);
      break;
    case Arg::character: {
      char c = char(va_arg(ap, int));
      putText(&c, 1);
      break;
    }
    case Arg::int32:
      putC(va_arg(ap, int32_t));
      break;
    case Arg::uint32:
      putC(va_arg(ap, uint32_t));
      break;
    case Arg::int64:
      putC(va_arg(ap, long long));
      break;
    case Arg::uint64:
      putC(va_arg(ap, unsigned long long));
      break;
    case Arg::real:
      putC(va_arg(ap, double));
      break;
    case Arg::text: {
      const char* text = va_arg(ap, const char*);
      if (!text) text = "";
      if (row.cFormat)
        putC(text);
      else
        putText(text, std::strlen(text));
      break;
    }
    case Arg::pstring: {
      ConstStringPtr text = va_arg(ap, ConstStringPtr);
      if (text) putText(reinterpret_cast<const char*>(text + 1), text[0]);
      break;
    }
    case Arg::money:
    case Arg::moneyWithCode: {
      double amount = va_arg(ap, double);
      ConstStringPtr code = row.arg == Arg::moneyWithCode ? va_arg(ap, ConstStringPtr) : nullptr;
      if (row.skipTiny && std::fabs(amount) < kTinyAmount) break;
      if (row.arg == Arg::money) {
        std::string text = FormatAmountText(amount, 129);
        putText(text.data(), text.size());
      } else {
        Str255 text;
        FormatCurrencySymbolic(amount, code, text);
        putText(reinterpret_cast<const char*>(text + 1), text[0]);
      }
      break;
    }
  }
}

// The walk shared by both engines.
int32_t WalkFormat(Output out, uint8_t engine, const char* format, va_list source) {
  const PassThroughGrammar& grammar =
      engine == kBounded ? kBoundedPassThrough : kUnboundedPassThrough;
  ArgList args(source);
  const char* at = format;
  while (*at != '\0' && !out.Stopped()) {
    if (*at != '%') {
      const char* run = at;
      while (*at != '\0' && *at != '%') ++at;
      out.Put(run, size_t(at - run), Fit::cutText, 0);
      continue;
    }
    ++at;
    if (const Conversion* row = FindConversion(at, engine)) {
      Convert(*row, args, out);
      at += std::strlen(row->key);
    } else if (at[0] == '#' && at[1] != '\0') {
      at += 2;  // "%#" and any other character print nothing
    } else if (IsOneOf(at[0], grammar.starters)) {
      PassThrough spec;
      if (!ParsePassThrough(at - 1, grammar, spec)) QS_FAIL("my_sprintf");
      Convert(spec.row, args, out);
      at += spec.consumed - 1;
    } else {
      QS_FAIL("my_sprintf");
    }
  }
  return out.Finish();
}

// The bounded engine itself: the output may fill all size bytes, with no NUL, which a
// P-string destination wants.
int32_t FormatBounded(char* buffer, uint32_t size, const char* format, va_list args) {
  return WalkFormat(Output(buffer, size, kBounded), kBounded, format, args);
}

}  // namespace

int32_t my_vsnprintf(char* buffer, uint32_t size, const char* format, va_list args) {
  if (buffer && size == 0) return 0;
  int32_t length = FormatBounded(buffer, size, format, args);
  // Callers read the buffer as C text: the last byte goes back to the NUL.
  if (buffer && uint32_t(length) == size) buffer[--length] = '\0';
  return length;
}

int32_t my_snprintf(char* buffer, uint32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t length = my_vsnprintf(buffer, size, format, args);
  va_end(args);
  return length;
}

int32_t my_vsprintf(char* buffer, const char* format, va_list args) {
  return WalkFormat(Output(buffer, 0, kUnbounded), kUnbounded, format, args);
}

int32_t my_sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t length = my_vsprintf(buffer, format, args);
  va_end(args);
  return length;
}

int32_t psprintf(StringPtr dest, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t length = FormatBounded(reinterpret_cast<char*>(dest + 1), 255, format, args);
  va_end(args);
  dest[0] = static_cast<unsigned char>(length);
  return length;
}

int32_t my_fprintf(FILE* stream, const char* format, ...) {
  char text[1000];
  va_list args;
  va_start(args, format);
  int32_t length = my_vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (stream) std::fputs(text, stream);
  return length;
}

StringPtr InsertQuoted(const char* format, StringPtr dest, ConstStringPtr text) {
  Str255 quoted;
  psprintf(quoted, "%c%#s%c", '"', text, '"');
  psprintf(dest, format, quoted);
  return dest;
}
