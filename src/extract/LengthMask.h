#pragma once

#include <cstdint>
#include <initializer_list>

namespace qv {

// Which candidates a caller wants, by digit count: bit n (0 to 20) selects the
// candidates of exactly n digits; bit kLongerBit selects every candidate of more
// than kMaxRowDigits digits. Rows use only bits 5 to 20 (the length boxes); the
// other bits let a caller see every candidate.
using LengthMask = std::uint32_t;

inline constexpr unsigned kMinRowDigits = 5;
inline constexpr unsigned kMaxRowDigits = 20;
inline constexpr unsigned kLongerBit = kMaxRowDigits + 1;
inline constexpr LengthMask kEveryCandidate = (LengthMask { 1 } << (kLongerBit + 1)) - 1;
inline constexpr LengthMask kEveryRowLength
    = ((LengthMask { 1 } << (kMaxRowDigits + 1)) - 1) & ~((LengthMask { 1 } << kMinRowDigits) - 1);

constexpr LengthMask lengthMaskOf(std::initializer_list<unsigned> lengths)
{
    LengthMask mask = 0;
    for (const unsigned n : lengths)
        mask |= LengthMask { 1 } << (n > kMaxRowDigits ? kLongerBit : n);
    return mask;
}

constexpr bool wantsLength(LengthMask mask, std::uint64_t digitCount)
{
    const unsigned bit = digitCount > kMaxRowDigits ? kLongerBit : static_cast<unsigned>(digitCount);
    return ((mask >> bit) & 1U) != 0;
}

} // namespace qv
