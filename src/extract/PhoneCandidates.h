#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// True for the sixteen phone characters "1234567890.-(){}".
constexpr bool isPhoneCharacter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || c == U'.' || c == U'-' || c == U'(' || c == U')' || c == U'{' || c == U'}';
}

// Cuts a text (UTF-8) into candidate numbers, in order of appearance.
//
// Every space (U+0020 only) is removed first, wherever it stands; then every
// maximal run of phone characters becomes one candidate: the run with its
// separators ".-(){}" deleted. A run of separators alone gives an empty
// candidate. Any other character, including a tab, a line break, "+", a
// non-ASCII digit or an invalid byte, ends a run. The empty text gives an
// empty list.
//
// This is the plain reference form for one whole text; PhoneScanner gives the
// same candidates for a text fed in pieces of any size.
std::vector<std::string> PhoneCandidates(std::string_view text);

} // namespace qv
