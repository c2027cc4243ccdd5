/*
 * Covers the numeric helpers used for stored settings. numberFromText reads a whole text or throws
 * a Failure coded TypeMismatch or Overflow. leadingNumericValue takes whatever leading part reads
 * as a number and, in the table, throws just for values past the double range. roundToWhole rounds
 * halves to even inside -32768 to 32767, and decimalText writes a number back. The same tables are
 * then rerun under a locale whose decimal separator is a comma.
 */
#include "commands/StoredNumbers.h"

#include "TempDir.h"
#include "foundation/Failure.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace qv {
namespace {

struct TextCase {
    const char* name;
    const char* text;
    double value;
    // An empty error_code converts to false, which marks a row that must read without failure.
    std::error_code failure; // none, or the code of the Failure
};

// The radix prefixes &H and &O read as hexadecimal and octal, so "&H1F" is 31 and "&O17" is 15,
// while "0x10", inf and nan are refused. "1e-999" quietly becomes 0, but "1000e306", which is
// 1e309, overflows.
const TextCase kWholeTexts[] = { TextCase { "Zero", "0", 0, {} }, TextCase { "Whole", "41", 41, {} },
    TextCase { "BlanksAndTabsAround", " \t41 ", 41, {} }, TextCase { "Signs", "-3", -3, {} },
    TextCase { "Plus", "+3", 3, {} }, TextCase { "Fraction", "2.5", 2.5, {} },
    TextCase { "LeadingPoint", ".5", 0.5, {} }, TextCase { "Exponent", "1e3", 1000, {} },
    TextCase { "Hexadecimal", "&H1F", 31, {} }, TextCase { "Octal", "&O17", 15, {} },
    TextCase { "Empty", "", 0, Errc::TypeMismatch }, TextCase { "OnlyBlanks", "  ", 0, Errc::TypeMismatch },
    TextCase { "Letters", "abc", 0, Errc::TypeMismatch }, TextCase { "TrailingLetters", "3x", 0, Errc::TypeMismatch },
    TextCase { "BlankInside", "1 0", 0, Errc::TypeMismatch }, TextCase { "LoneSign", "-", 0, Errc::TypeMismatch },
    TextCase { "LonePoint", ".", 0, Errc::TypeMismatch }, TextCase { "CPrefixHex", "0x10", 0, Errc::TypeMismatch },
    TextCase { "Infinity", "inf", 0, Errc::TypeMismatch }, TextCase { "NotANumber", "nan", 0, Errc::TypeMismatch },
    TextCase { "RadixWithoutDigits", "&H", 0, Errc::TypeMismatch },
    TextCase { "LineFeed", "1\n", 0, Errc::TypeMismatch }, TextCase { "BeyondDouble", "1e999", 0, Errc::Overflow },
    TextCase { "TrailingPoint", "5.", 5, {} }, TextCase { "Tiny", "1e-999", 0, {} },
    TextCase { "BeyondDoubleNegative", "-1e999", 0, Errc::Overflow }, TextCase { "TinyFraction", "-0.001e-400", 0, {} },
    TextCase { "JustBeyondDouble", "1000e306", 0, Errc::Overflow } };

class NumberFromText : public ::testing::TestWithParam<TextCase> { };

TEST_P(NumberFromText, ReadsTheWholeTextOrFails)
{
    const TextCase& c = GetParam();
    if (!c.failure) {
        EXPECT_EQ(numberFromText(c.text), c.value);
        return;
    }
    // A Failure with a different code fails the check; an exception of any other type escapes the
    // test body and fails it too.
    try {
        numberFromText(c.text);
        ADD_FAILURE() << "no failure for " << c.text;
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), c.failure);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberFromText, ::testing::ValuesIn(kWholeTexts),
    [](const auto& row) { return std::string(row.param.name); });

// Blanks, tabs and line feeds are skipped even inside the number, so " 1 0\t\n" is 10, but a
// carriage return ends it, and D marks an exponent like E. "&HFFFF" is -1 because four hex digits
// wrap as a signed 16-bit value, while "&H10000" reads as 65536.
const TextCase kLeadingTexts[]
    = { TextCase { "Empty", "", 0, {} }, TextCase { "Letters", "abc", 0, {} }, TextCase { "One", "1", 1, {} },
          TextCase { "NumberThenLetters", "1abc", 1, {} }, TextCase { "BlanksAnywhere", " 1 0\t\n", 10, {} },
          TextCase { "Negative", "-1", -1, {} }, TextCase { "Fraction", "0.5", 0.5, {} },
          TextCase { "ExponentWithD", "1d2", 100, {} }, TextCase { "ExponentWithoutDigits", "1e", 1, {} },
          TextCase { "SecondPointStops", "1.2.3", 1.2, {} }, TextCase { "SignThenLetters", "-x", 0, {} },
          TextCase { "Hexadecimal", "&H1", 1, {} }, TextCase { "HexadecimalWrapsAt16Bits", "&HFFFF", -1, {} },
          TextCase { "HexadecimalOf32Bits", "&H10000", 65536, {} }, TextCase { "RadixWithoutDigits", "&H", 0, {} },
          TextCase { "CarriageReturnStops", "1\r2", 1, {} }, TextCase { "BeyondDouble", "1e999", 0, Errc::Overflow } };

class LeadingNumericValue : public ::testing::TestWithParam<TextCase> { };

TEST_P(LeadingNumericValue, TakesWhatReadsAsANumber)
{
    const TextCase& c = GetParam();
    if (!c.failure)
        EXPECT_EQ(leadingNumericValue(c.text), c.value);
    else
        EXPECT_THROW(leadingNumericValue(c.text), Failure);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeadingNumericValue, ::testing::ValuesIn(kLeadingTexts),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RoundToWhole, HalvesGoToTheEvenNeighbour)
{
    const std::pair<double, int> cases[] = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { -0.5, 0 }, { -1.5, -2 }, { 0.49, 0 },
        { 0.51, 1 }, { 32767.0, 32767 }, { -32768.0, -32768 }, { 32767.4, 32767 } };
    for (const auto& [value, whole] : cases)
        EXPECT_EQ(roundToWhole(value), whole) << value;
}

TEST(RoundToWhole, OutsideTheWholeNumberRangeOverflows)
{
    // 32767.5 rounds to the even 32768 and -32768.6 to -32769, both one past the range; NaN
    // overflows as well.
    for (double value : { 32767.5, 32768.0, -32768.6, 1e300, std::nan("") }) {
        try {
            roundToWhole(value);
            ADD_FAILURE() << value;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), Errc::Overflow) << value;
        }
    }
}

TEST(DecimalText, WholeNumbersHaveNoFraction)
{
    // Negative zero loses its sign, and 1e20 is written in exponent form.
    const std::pair<double, const char*> cases[] = { { 1, "1" }, { 0, "0" }, { -0.0, "0" }, { -12, "-12" },
        { 2147483648.0, "2147483648" }, { 1.5, "1.5" }, { 1e20, "1e+20" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(decimalText(value), text) << value;
}

// A locale whose decimal separator is a comma: German, from the system, or
// compiled from the system's locale sources into `scratch` (LOCPATH points
// there). Empty when neither can be had.
std::string germanNumbers(const test::TempDir& scratch)
{
    // A locale found here stays set for LC_NUMERIC across the whole process until the test sets
    // "C" again at its end.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" }) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            return name;
    }
    // localedef compiles the locale into the scratch folder with its output discarded; a failing
    // command gives the empty name.
    const std::string made = (scratch.path() / "de_DE.UTF-8").string();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    ::setenv("LOCPATH", scratch.path().c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : "";
}

// Numbers read from the settings file read the same whatever the user's
// locale: in German, where "2,5" is two and a half, "2.5" still is too, and
// numbers are written back with a point.
TEST(StoredNumbersInGerman, ReadAndWriteAsInEveryLocale)
{
    test::TempDir scratch;
    const std::string german = germanNumbers(scratch);
    if (german.empty())
        GTEST_SKIP() << "no German locale here, and none could be made (localedef and the package locales)";
    // Makes sure the switch took effect, so the tables below really run with a comma as the
    // decimal separator.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",") << german;
    for (const TextCase& c : kWholeTexts) {
        if (!c.failure) {
            EXPECT_EQ(numberFromText(c.text), c.value) << c.name;
        } else {
            EXPECT_THROW(numberFromText(c.text), Failure) << c.name;
        }
    }
    // Rows that expect a failure are not rerun here.
    for (const TextCase& c : kLeadingTexts) {
        if (!c.failure) {
            EXPECT_EQ(leadingNumericValue(c.text), c.value) << c.name;
        }
    }
    EXPECT_EQ(decimalText(2.5), "2.5");
    // Restores the C numeric locale so later tests in the process read numbers with a point.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
} // namespace qv
