#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace i18n::phonenumbers {
class PhoneNumber;
}

namespace qv::contacts {
class PhoneNormaliser;
}

namespace qv::rewrite {

// Where the number stands in a TEL value: [begin, end) from its first digit
// (or a '+' or '(' before it) to its last digit (and a ')' closing a '(' of
// its own). Outside it, kept as written: the spaces around the value, a label
// before the number ("Mobile: "), and an extension, dial suffix or comment
// after it (from the first letter, '#', ',' or ';' that follows a digit:
// "x 12", "ext. 12", "#12", the pauses ",", ";", "p" and "w", "(home)").
struct NumberSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t textEnd = 0; // where the value's text ends, trailing spaces left out
    bool hasDigit = false;
    // A '*' in it, or a '#' before its first digit: a service code (*31#,
    // #21#) or a number dialled after one.
    bool serviceCode = false;
};
NumberSpan numberSpan(std::string_view text);

// What libphonenumber says of numbers in E.164 form (as PhoneNormaliser gives
// them). Read from the library's metadata with patterns compiled per thread
// where the build can (see PhoneNormaliser::shortcutInUse), else from the
// library's public interface: the same answers. Thread-safe.

// The region a number belongs to ("001" for a calling code of no country);
// for a number that is not valid, its calling code's main region.
std::string regionOfNumber(const std::string& e164);

// Whether a valid number belongs to its region alone: not to a calling code
// of no country (+800, +882 ...), nor valid in several regions of its calling
// code (+1 800 toll-free).
bool hasOwnRegion(const std::string& e164);

// Whether a valid number can be dialled from abroad (CanBeInternationallyDialled).
bool diallableFromAbroad(const std::string& e164);

// The library's number of a calling code and a national significant number
// (its leading zeros included), as its parse of that number gives it. False
// when national is not 1 to 17 digits (what the library's 64-bit national
// number holds).
bool makeNumber(std::int32_t callingCode, std::string_view national, i18n::phonenumbers::PhoneNumber& number);

// This thread's reader of numbers written with their country code (no
// default region, validity computed): the card's evidence and the decision
// read the same numbers, the second time from its cache.
contacts::PhoneNormaliser& writtenNumbers();

// A number in E.164 form in international form ("+49 30 1234567"), as
// PhoneNormaliser::format gives it, without reading the text again where the
// metadata allows. Empty when e164 is not a number.
std::string internationalForm(const std::string& e164);

} // namespace qv::rewrite
