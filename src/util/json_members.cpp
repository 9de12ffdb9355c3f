#include "util/json_members.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/json.hpp"
#include "util/utf8.hpp"

namespace vostek::json {
namespace {

// As deep as the general parser goes by default.
constexpr int kMaxDepth = 32;

// Members in ascending byte order of their keys.
constexpr auto kByKey = [](const auto& a, const auto& b) { return a.key < b.key; };

// What a byte inside a string asks for.
enum ByteKind : unsigned char { kPlain, kQuote, kBackslash, kMultiByte, kRefused };

constexpr std::array<unsigned char, 256> ByteKinds() {
  std::array<unsigned char, 256> kinds{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '<' || c == '>' || c == '&') kinds[c] = kRefused;
    else if (c == '"') kinds[c] = kQuote;
    else if (c == '\\') kinds[c] = kBackslash;
    else if (c >= 0x80) kinds[c] = kMultiByte;
    else kinds[c] = kPlain;
  }
  return kinds;
}
constexpr std::array<unsigned char, 256> kByteKinds = ByteKinds();

class CompactReader {
 public:
  explicit CompactReader(std::string_view text) : t_(text) {}

  bool AtEnd() const { return i_ == t_.size(); }
  std::size_t Position() const { return i_; }

  bool Take(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  // A string; `plain` is set when it holds no escape. out: its text without the quotes.
  bool String(std::string_view& out, bool& plain) {
    if (!Take('"')) return false;
    const std::size_t start = i_;
    plain = true;
    while (i_ < t_.size()) {
      // Eight bytes at a time while none of them asks for anything: texts are mostly plain.
      while (t_.size() - i_ >= 8 && !AnyOfInterest(t_.data() + i_)) i_ += 8;
      const unsigned char c = static_cast<unsigned char>(t_[i_]);
      switch (kByteKinds[c]) {
        case kPlain: ++i_; continue;
        case kQuote:
          out = t_.substr(start, i_ - start);
          ++i_;
          return true;
        case kBackslash:
          plain = false;
          if (++i_ == t_.size() || !EncodersEscape()) return false;
          continue;
        case kMultiByte: {
          // Valid UTF-8, and not a character the encoder escapes.
          unsigned cp = 0;
          const std::size_t n = text::Utf8SequenceLength(t_, i_, cp);
          if (n == 0 || cp == 0x2028 || cp == 0x2029) return false;
          i_ += n;
          continue;
        }
        default: return false;  // a control byte, or text the encoder escapes
      }
    }
    return false;
  }

  bool Value(int depth) {
    if (i_ == t_.size()) return false;
    switch (t_[i_]) {
      case '"': {
        std::string_view s;
        bool plain;
        return String(s, plain);
      }
      case '{': return Object(depth + 1, nullptr);
      case '[': return Array(depth + 1, nullptr);
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }

  // An object whose keys hold no escape; its members go to `members` when given.
  bool Object(int depth, std::vector<MemberText>* members) {
    if (depth > kMaxDepth || !Take('{')) return false;
    if (Take('}')) return true;
    for (;;) {
      std::string_view key;
      bool plain;
      if (!String(key, plain) || !plain || !Take(':')) return false;
      const std::size_t at = i_;
      if (!Value(depth)) return false;
      if (members) members->push_back({key, t_.substr(at, i_ - at)});
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  // An array; its elements go to `elements` when given.
  bool Array(int depth, std::vector<std::string_view>* elements) {
    if (depth > kMaxDepth || !Take('[')) return false;
    if (Take(']')) return true;
    for (;;) {
      const std::size_t at = i_;
      if (!Value(depth)) return false;
      if (elements) elements->push_back(t_.substr(at, i_ - at));
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Whether eight bytes hold one that is not kPlain (a byte-wise test on one 64-bit word; it may
  // also say so for a plain byte behind one that is not, which only sends those bytes the slow way).
  static bool AnyOfInterest(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    auto byteIs = [&](unsigned char b) { return zeroByte(x ^ (kOnes * b)); };
    const std::uint64_t below20 = (x - kOnes * 0x20) & ~x & kHighs;
    return (below20 | byteIs('"') | byteIs('\\') | byteIs('<') | byteIs('>') | byteIs('&') | (x & kHighs)) != 0;
  }

  // An escape (after its backslash) in the form the encoder writes it, so that the text read as
  // it stands is the text that parsing and writing it again would give.
  bool EncodersEscape() {
    const char e = t_[i_++];
    if (e == '"' || e == '\\' || e == 'n' || e == 'r' || e == 't') return true;
    if (e != 'u' || t_.size() - i_ < 4) return false;
    unsigned cp = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      const char h = t_[i_];
      if (h >= '0' && h <= '9') cp = cp * 16 + static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') cp = cp * 16 + static_cast<unsigned>(h - 'a' + 10);
      else return false;
    }
    return (cp < 0x20 && cp != '\n' && cp != '\r' && cp != '\t') || cp == '<' || cp == '>' || cp == '&' ||
           cp == 0x2028 || cp == 0x2029;
  }

  bool Word(std::string_view w) {
    if (t_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  bool Digits() {
    const std::size_t start = i_;
    while (i_ < t_.size() && IsDigit(t_[i_])) ++i_;
    return i_ > start;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, written as the encoder writes that number.
  bool Number() {
    const std::size_t start = i_;
    if (!NumberGrammar()) return false;
    const std::string_view n = t_.substr(start, i_ - start);
    const char* first = n.data();
    const char* last = n.data() + n.size();
    if (n.find_first_of(".eE") == std::string_view::npos) {
      if (n.substr(0, 2) == "-0") return false;  // read as the integer 0
      std::int64_t i;
      std::uint64_t u;
      return std::from_chars(first, last, i).ptr == last || std::from_chars(first, last, u).ptr == last;
    }
    double d;
    if (std::from_chars(first, last, d).ptr != last) return false;
    std::string again;
    AppendNumber(again, d);
    return again == n;
  }

  bool NumberGrammar() {
    Take('-');
    if (Take('0')) {
      if (i_ < t_.size() && IsDigit(t_[i_])) return false;
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

bool ReadCompactMembers(std::string_view text, std::vector<MemberText>& members) {
  members.clear();
  CompactReader r(text);
  return r.Object(1, &members) && r.AtEnd();
}

void SortMembers(std::vector<MemberText>& members) {
  std::stable_sort(members.begin(), members.end(), kByKey);
}

namespace {

// Writes a value the reader stands at into out, each object's keys in ascending order, reading it
// once: an object is written as it comes, and only one whose keys came out of order is written
// again, sorted, from a copy.
class SortedWriter {
 public:
  SortedWriter(std::string_view value, std::string& out) : r_(value), t_(value), out_(out) {}

  bool Write(int depth) {
    const std::size_t at = r_.Position();
    if (at == t_.size()) return false;
    if (t_[at] == '{') return Object(depth);
    if (t_[at] == '[') return Array(depth);
    if (!r_.Value(depth)) return false;
    out_.append(t_.data() + at, r_.Position() - at);
    return true;
  }

  bool AtEnd() const { return r_.AtEnd(); }

 private:
  struct Written {
    std::string_view key;
    std::size_t from, to;  // the member's "key":value in out_
  };

  bool Array(int depth) {
    if (depth > kMaxDepth || !r_.Take('[')) return false;
    out_ += '[';
    if (r_.Take(']')) return out_ += ']', true;
    for (;;) {
      if (!Write(depth + 1)) return false;
      if (r_.Take(']')) return out_ += ']', true;
      if (!r_.Take(',')) return false;
      out_ += ',';
    }
  }

  bool Object(int depth) {
    if (depth > kMaxDepth || !r_.Take('{')) return false;
    out_ += '{';
    if (r_.Take('}')) return out_ += '}', true;
    const std::size_t start = out_.size();
    std::vector<Written> members;
    bool ascending = true;
    for (;;) {
      std::string_view key;
      bool plain;
      if (!r_.String(key, plain) || !plain || !r_.Take(':')) return false;
      if (!members.empty()) {
        if (members.back().key == key) return false;  // a key twice: the general parser decides
        ascending = ascending && members.back().key < key;
      }
      const std::size_t from = out_.size();
      out_ += '"';
      out_ += key;
      out_ += "\":";
      if (!Write(depth + 1)) return false;
      members.push_back({key, from, out_.size()});
      if (r_.Take('}')) break;
      if (!r_.Take(',')) return false;
      out_ += ',';
    }
    if (!ascending) {
      std::stable_sort(members.begin(), members.end(), kByKey);
      for (std::size_t i = 1; i < members.size(); ++i)
        if (members[i - 1].key == members[i].key) return false;
      const std::string written = out_.substr(start);
      out_.resize(start);
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out_ += ',';
        out_.append(written, members[i].from - start, members[i].to - members[i].from);
      }
    }
    out_ += '}';
    return true;
  }

  CompactReader r_;
  std::string_view t_;
  std::string& out_;
};

}  // namespace

bool AppendWithSortedKeys(std::string& out, std::string_view value, int depth) {
  // Most values hold no object: they stand as they are.
  if (value.find('{') == std::string_view::npos) {
    out += value;
    return true;
  }
  SortedWriter w(value, out);
  return w.Write(depth) && w.AtEnd();
}

}  // namespace vostek::json
