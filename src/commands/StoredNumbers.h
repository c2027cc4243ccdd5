#pragma once

#include <string>
#include <string_view>

namespace qv {

// How the start-up turns stored texts into numbers. Settings values are texts
// that a user or another program may have edited, so each reader states what it
// accepts and how it fails (Failure: 13 "Type mismatch", 6 "Overflow").

// The whole text as a number: blanks around it allowed, an optional sign, then
// digits with an optional fraction and exponent ("12", " -3.5 ", "1e3"), or a
// hexadecimal "&H1F" or octal "&O17" value. Anything else, the empty text
// included, throws Type mismatch; a value too large for a double throws
// Overflow.
double numberFromText(std::string_view text);

// The leading numeric value of a text: blanks, tabs and line feeds are ignored
// wherever they stand, then as much of the rest as reads as a number is taken
// ("1abc" is 1, "1 0" is 10, "abc" and "" are 0). Hexadecimal "&H" and octal
// "&O" values of up to four digits are 16-bit signed ("&HFFFF" is -1), of up
// to eight 32-bit signed. A value too large for a double throws Overflow.
double leadingNumericValue(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour (0.5 is 0,
// 1.5 is 2, 2.5 is 2), as a value stored into a whole-number property is.
// Outside -32768..32767 throws Overflow.
int roundToWhole(double value);

// The decimal text of a number: whole numbers without a fraction or exponent
// ("3", "-12"), others in their shortest exact form.
std::string decimalText(double value);

} // namespace qv
