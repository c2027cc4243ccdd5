#include "commands/StoredNumbers.h"

#include "foundation/Failure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace qv {

namespace {

[[noreturn]] void typeMismatch()
{
    throw Failure(Errc::TypeMismatch);
}

[[noreturn]] void overflow()
{
    throw Failure(Errc::Overflow);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above any base, so a character that is not a digit ends the radix loop.
    return 99;
}

// Reads a "&H" / "&O" value at text[0..]; `used` is how many characters it took
// (0 when the text does not start with one). Up to four digits wrap to 16 bits,
// up to eight to 32, as the platform's literals do.
double radixValue(std::string_view text, std::size_t& used)
{
    used = 0;
    if (text.size() < 2 || text[0] != '&')
        return 0;
    int base = 0;
    if (text[1] == 'H' || text[1] == 'h')
        base = 16;
    else if (text[1] == 'O' || text[1] == 'o')
        base = 8;
    else
        return 0;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    std::size_t i = 2;
    // A digit outside the base ends the run: "&O19" stops at '9', with used 3.
    for (; i < text.size() && digitValue(text[i]) < base; ++i, ++digits) {
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digitValue(text[i]));
        // A value past 32 bits throws an overflow instead of wrapping.
        if (value > 0xFFFFFFFFull)
            overflow();
    }
    // used counts the "&H" as well, so "&H" alone gives used 2 and value 0.
    used = i;
    const int bits = base == 16 ? 4 : 3;
    // Up to four hex or five octal digits that fit 16 bits read as signed 16-bit: "&HFFFF" is -1,
    // but "&H0FFFF" is 65535.
    if (digits * static_cast<std::size_t>(bits) <= 16 && value <= 0xFFFF)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// The longest prefix of text that reads as sign, digits, fraction, exponent;
// returns its length (0 when it holds no digit). "d" marks an exponent too.
std::size_t decimalPrefix(std::string_view text, std::string& normalised)
{
    normalised.clear();
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        normalised.push_back(text[i++]);
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
        normalised.push_back(text[i]);
    if (i < text.size() && text[i] == '.') {
        normalised.push_back(text[i++]);
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
            normalised.push_back(text[i]);
    }
    // A sign or point without a digit is not a number, so "-." returns 0.
    if (digits == 0)
        return 0;
    // An exponent counts only when it has a digit, so "2e" reads as "2" and returns 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        // A "d" exponent is written as "e" for from_chars.
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent.push_back(text[j++]);
        const std::size_t firstDigit = j;
        for (; j < text.size() && isDigit(text[j]); ++j)
            exponent.push_back(text[j]);
        if (j > firstDigit) {
            normalised += exponent;
            i = j;
        }
    }
    return i;
}

// Reads what decimalPrefix() normalised, the same in every locale (strtod
// would take the decimal separator from LC_NUMERIC: "2,5" in German). Beyond
// the range of a double it overflows; below it, it is 0.
double toDouble(const std::string& normalised)
{
    std::string_view text = normalised;
    // from_chars rejects a leading '+', so both signs are stripped here and applied to the result.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: the decimal exponent of the first
        // significant digit tells which.
        const std::size_t e = text.find('e');
        const std::string_view mantissa = text.substr(0, e);
        long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view digits = text.substr(e + 1);
            const bool down = !digits.empty() && digits.front() == '-';
            if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
                digits.remove_prefix(1);
            for (const char c : digits)
                exponent = std::min(exponent * 10 + (c - '0'), 100000L);
            if (down)
                exponent = -exponent;
        }
        // point is the position of the mantissa's decimal point, or its end when there is none.
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        const std::size_t first = mantissa.find_first_of("123456789");
        // magnitude is the power of ten of the first significant digit plus one: "123.4" gives 3
        // and "0.005" gives -2; an all-zero mantissa gives a large negative value.
        const long magnitude = first == std::string_view::npos ? -100000L
            : first < point                                    ? static_cast<long>(point - first)
                                                               : -static_cast<long>(first - point - 1);
        // "5e400" gives 1 + 400 > 0 and overflows; "5e-400" gives 1 - 400 and returns zero with
        // its sign.
        if (magnitude + exponent > 0)
            overflow();
        return negative ? -0.0 : 0.0;
    }
    // Any text left unread is a type mismatch.
    if (error != std::errc() || end != text.data() + text.size())
        typeMismatch();
    return negative ? -value : value;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

double numberFromText(std::string_view text)
{
    // Only spaces and tabs are trimmed, at both ends.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::size_t used = 0;
    const double radix = radixValue(text, used);
    // A radix literal counts only with a digit and only when it fills the whole text: "&H1F" gives
    // 31, while "&H1FZ" falls through to the decimal read and mismatches.
    if (used > 2 && used == text.size())
        return radix;
    std::string normalised;
    // An empty text gives a prefix of 0, equal to its size, so it needs its own check.
    if (decimalPrefix(text, normalised) != text.size() || text.empty())
        typeMismatch();
    return toDouble(normalised);
}

double leadingNumericValue(std::string_view text)
{
    std::string packed;
    packed.reserve(text.size());
    for (char c : text) {
        // Spaces, tabs and newlines are dropped everywhere, so "1 2" reads as 12.
        if (c != ' ' && c != '\t' && c != '\n')
            packed.push_back(c);
    }
    std::size_t used = 0;
    const double radix = radixValue(packed, used);
    // Any "&H" or "&O" start wins, even without digits, which gives 0.
    if (used > 0)
        return radix;
    std::string normalised;
    // A text without a leading number gives 0, not an error: "abc" is 0 and "12abc" is 12.
    if (decimalPrefix(packed, normalised) == 0)
        return 0;
    return toDouble(normalised);
}

int roundToWhole(double value)
{
    // NaN compares false against both limits, so it is caught first.
    if (std::isnan(value))
        overflow();
    const double rounded = std::nearbyint(value); // the default rounding: halves to even
    // Results must fit the signed 16-bit range: 2.5 rounds to 2, and 32767.5 rounds to 32768 and
    // overflows.
    if (rounded < -32768.0 || rounded > 32767.0)
        overflow();
    return static_cast<int>(rounded);
}

std::string decimalText(double value)
{
    // Whole values below 1e15 print without a fraction or exponent, so 3.0 gives "3".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    // Other values take to_chars' shortest round-trip form, which ignores the locale: 0.1 gives
    // "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace qv
