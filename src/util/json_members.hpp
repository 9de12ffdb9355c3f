// JSON read straight from its text, without building it: for lines written by our own encoder
// (compact, keys without escapes), which a large list reads by the hundred thousand. Anything
// else is left to the general parser.
#pragma once
#include <string_view>
#include <vector>

namespace vostek::json {

struct MemberText {
  std::string_view key;    // without its quotes
  std::string_view value;  // the value as written
};

// The members of `text` in written order, when it is one JSON object written as the encoder
// writes (no space between tokens, its escapes and its forms of numbers), every key is free of
// escapes, every string is UTF-8 and nothing nests deeper than the general parser allows. False
// otherwise (members then holds nothing useful): parse it the general way.
bool ReadCompactMembers(std::string_view text, std::vector<MemberText>& members);

// Orders members by key (bytes ascending; members of one key keep their order).
void SortMembers(std::vector<MemberText>& members);

// Appends a value that ReadCompactMembers accepted with the keys of every object within it in
// ascending byte order, which is what parsing it and writing it sorted gives; false when an object
// holds a key twice (the general parser decides which one stands). depth: the value's own depth.
bool AppendWithSortedKeys(std::string& out, std::string_view value, int depth = 2);

}  // namespace vostek::json
