#pragma once

#include <bitset>
#include <string_view>

namespace qv::contacts {

using ByteSet = std::bitset<256>;

ByteSet allBytes();

// The bytes a match of a regular expression, anchored at the start of the
// input, can begin with. Understands a small subset (literal digits, classes
// of digits and ranges, groups, alternation, a '+' quantifier); for anything
// else, or an expression that could match the empty string, every byte.
ByteSet firstBytes(std::string_view re);

} // namespace qv::contacts
